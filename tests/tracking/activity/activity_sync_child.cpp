// A process that stores activities and syncs them with the API server, for
// the kill test: it prints "stored <n>" once activity n is committed to the
// database file. Given no activities to store, it syncs until nothing is left
// unsynced, prints "drained" and ends.
//
//   activity_sync_child <database dir> <server URL> <token> <email> <project> <first> <count>
#include "ActivityTestFixture.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace PN::Test;

int main(int argc, char** argv)
{
    // The user session draws its default avatar: a GUI application, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8) {
        std::fprintf(stderr, "usage: activity_sync_child dir url token email project first count\n");
        return 2;
    }
    const QString dir = args[1];
    const QString email = args[4];
    const int projectId = args[5].toInt();
    const int first = args[6].toInt();
    const int count = args[7].toInt();

    // The same wiring as the tests, on the given database directory.
    ActivityTestFixture f(dir);
    f.communicator->setBaseUrl(args[2]);
    f.tokenSource->token = args[3];
    f.availability->setAvailable(true);
    PN::Api::SUserInfo info;
    info.email = email;
    emit f.user->userInfoChanged(info);
    f.storage->prepare(email);

    const QDateTime base(QDate(2024, 4, 1), QTime(8, 0));
    int next = first;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (next >= first + count) {
            writer.stop();
            return;
        }
        PN::Api::SActivity a;
        a.projectId = projectId;
        a.startTime = base.addSecs(qint64(next) * 60);
        a.endTime = a.startTime.addSecs(45);
        a.description = QStringLiteral("kill-%1").arg(next);
        a.keyboardHits = next % 3 == 0 ? next : -1;
        a.active = false;
        // The worker is on this thread: the row is in the file when add returns.
        f.storage->add(email, 1000 + next, a);
        std::printf("stored %d\n", next);
        std::fflush(stdout);
        ++next;
    });
    QTimer syncer;
    QObject::connect(&syncer, &QTimer::timeout, [&] {
        f.dispatcher->sync();
        // A run with activities to store waits for its kill; a run without drains and ends.
        if (count == 0 && f.storage->loadUnsynced(email).empty()) {
            std::printf("drained\n");
            std::fflush(stdout);
            app.quit();
        }
    });
    writer.start(7);
    syncer.start(40);
    return app.exec();
}
