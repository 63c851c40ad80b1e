// 10,000 offline activities synced against the loopback fake API server,
// beside bare QNetworkAccessManager sending the same number of creates with 8
// in flight. Prints seconds and rates of both.
#include "ActivityTestFixture.h"
#include "core/logging/Log.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QUrlQuery>

#include <cstdio>

using namespace PN::Test;

namespace {

// 10,000 unless the first argument says otherwise.
int Count = 10000;

// The fake server on a thread of its own, so that it does not share the
// client's event loop.
struct ServerThread
{
    QThread thread;
    // Lives on the thread above, so a functor invoked through it runs there. The server and
    // backend are made, used and deleted that way, never straight from the main thread.
    QObject* context = nullptr;
    FakeApiServer* server = nullptr;
    FakeApiBackend* backend = nullptr;
    QString token;
    int projectA = 0;
    int projectB = 0;

    ServerThread()
    {
        thread.start();
        context = new QObject;
        context->moveToThread(&thread);
        // The blocking call returns only when the functor has finished, so the token and both
        // project ids are set before the constructor ends and can be read later without a lock.
        QMetaObject::invokeMethod(context, [this] {
            server = new FakeApiServer;
            server->start();
            backend = new FakeApiBackend(server);
            const int user = backend->addUser(ActivityTestFixture::UserEmail, QStringLiteral("pw"));
            token = backend->issueToken(user);
            projectA = backend->addProject(QStringLiteral("A"), user);
            backend->addMember(projectA, user);
            projectB = backend->addProject(QStringLiteral("B"), user);
            backend->addMember(projectB, user);
        }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        // Must come before quit(): with the thread's event loop stopped, the blocking call would
        // wait forever. The backend goes first because it was built on the server.
        QMetaObject::invokeMethod(context, [this] {
            delete backend;
            delete server;
            delete context;
        }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    int activityCount()
    {
        int n = 0;
        // The list belongs to the server's thread, so its size is read there. Capturing n by
        // reference is fine because the caller is blocked until the functor has run.
        QMetaObject::invokeMethod(context, [this, &n] { n = int(backend->activities().size()); },
                                  Qt::BlockingQueuedConnection);
        return n;
    }
};

// Starts are 120 s apart and the activities last 100 s, so neighbours never overlap: activity 3
// with offset 0 runs from 00:06:00 to 00:07:40 on 1 January 2024. At 720 starts a day, the default
// 10,000 span about 14 days, well short of the 100 days by which the bare run is shifted.
QDateTime startOf(int i, int offsetDays)
{
    return QDateTime(QDate(2024, 1, 1).addDays(offsetDays), QTime(0, 0)).addSecs(qint64(i) * 120);
}

double dispatcherRun(ServerThread& serverThread)
{
    ActivityTestFixture f;
    f.communicator->setBaseUrl(serverThread.server->url().toString());
    f.tokenSource->token = serverThread.token;
    PN::Api::SUserInfo info;
    info.email = ActivityTestFixture::UserEmail;
    emit f.user->userInfoChanged(info);
    f.storage->prepare(info.email);
    // One transaction around all the adds, made before the clock starts, so filling the storage is
    // not part of the result.
    f.database->runTransaction([&] {
        for (int i = 0; i < Count; ++i) {
            PN::Api::SActivity a;
            a.projectId = serverThread.projectA;
            a.startTime = startOf(i, 0);
            a.endTime = a.startTime.addSecs(100);
            a.description = QStringLiteral("offline %1").arg(i);
            a.offlineType = PN::Api::OfflineActivity;
            a.keyboardHits = -1;
            a.mouseClicks = -1;
            a.active = false;
            // Local ids start at 1, not 0.
            f.storage->add(info.email, i + 1, a);
        }
    });
    f.moveToDatabaseThread();
    int synced = 0;
    QEventLoop loop;
    // With qApp as context the lambda runs on the main thread, whichever thread emits the signal,
    // so synced needs no atomic and quit() reaches the loop that runs there.
    QObject::connect(f.dispatcher.get(), &CAbstractActivityDispatcher::activitySynced, qApp,
                     [&](PN::Api::ActivityId, qulonglong) {
                         if (++synced == Count)
                             loop.quit();
                     });
    // Ends the wait after ten minutes if some confirmations never come; the shortfall is then
    // reported below and the elapsed time is still returned.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    f.availability->setAvailable(true);

    QElapsedTimer timer;
    timer.start();
    // Queued, so that sync runs from the event loop of the dispatcher's own thread and not inside
    // this call.
    QMetaObject::invokeMethod(f.dispatcher.get(), "sync", Qt::QueuedConnection);
    loop.exec();
    const double seconds = double(timer.elapsed()) / 1000.0;
    if (synced < Count)
        std::fprintf(stderr, "only %d of %d confirmed\n", synced, Count);
    return seconds;
}

double bareRun(ServerThread& serverThread)
{
    QNetworkAccessManager nam;
    const QUrl url = QUrl(serverThread.server->url().toString() +
                          QStringLiteral("projects/%1/activities").arg(serverThread.projectB));
    int sent = 0;
    int done = 0;
    QEventLoop loop;
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    // A std::function rather than auto, because the lambda has to call itself by name from the
    // finished handler.
    std::function<void()> sendNext = [&] {
        const int i = sent++;
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("offline_type"), QStringLiteral("2"));
        form.addQueryItem(QStringLiteral("description"), QStringLiteral("bare %1").arg(i));
        form.addQueryItem(QStringLiteral("start_time"), startOf(i, 100).toString(Qt::ISODateWithMs));
        form.addQueryItem(QStringLiteral("end_time"), startOf(i, 100).addSecs(100).toString(Qt::ISODateWithMs));
        form.addQueryItem(QStringLiteral("access_token"), serverThread.token);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply* reply = nam.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            reply->readAll();
            reply->deleteLater();
            if (++done == Count)
                loop.quit();
            // Each finished reply starts at most one new request, which holds the number in flight
            // at the eight started below until the last ones drain. By default that is 8 at the
            // start and 9,992 from here.
            if (sent < Count)
                sendNext();
        });
    };
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 8; ++i)
        sendNext();
    loop.exec();
    return double(timer.elapsed()) / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    // The user session draws its default avatar: a GUI application, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // toInt() gives 0 for text that is not a number, so such an argument leaves the default in
    // place.
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        Count = QByteArray(argv[1]).toInt();
    setLoggingEnabled(false);
    ServerThread serverThread;
    const double dispatcher = dispatcherRun(serverThread);
    const double bare = bareRun(serverThread);
    std::printf("activity sync: %d offline activities confirmed in %.2f s (%.0f/s)\n", Count, dispatcher,
                Count / dispatcher);
    std::printf("bare QNetworkAccessManager, 8 in flight: %d creates in %.2f s (%.0f/s)\n", Count, bare, Count / bare);
    // Both runs handle the same Count, so the ratio of rates is the inverse ratio of times: 4 s
    // bare against 5 s through the dispatcher prints 80 %.
    std::printf("dispatcher rate: %.0f %% of the bare rate; server holds %d activities\n", 100.0 * bare / dispatcher,
                serverThread.activityCount());
    return 0;
}
