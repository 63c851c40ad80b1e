// Requests per second through CApiServerCommunicator to the fake API server,
// beside bare QNetworkAccessManager requests to the same server in the same run.
//   bench_server_communicator [requests per run, default 2000]
#include "core/server/CAbstractAccessTokenSource.h"
#include "core/server/CAccessTokenApiRequestMixin.h"
#include "core/server/CApiServerCommunicator.h"
#include "core/server/CGetProjectListRequest.h"
#include "core/server/CNetworkAccessManager.h"
#include "core/server/CPingRequest.h"
#include "core/server/CUserAgentApiRequestMixin.h"
#include "core/settings/CSettingList.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

namespace {

class CToken : public CAbstractAccessTokenSource
{
public:
    QString accessToken() const override { return token; }
    QString token;
};

// Requests that never finished within a run's two minutes: such a run's rate
// only tells the time limit.
int unfinished = 0;

// Runs `total` requests keeping at most `inFlight` open; `start(done)` sends one
// and calls done() when it has finished. Returns requests per second.
double measure(int total, int inFlight, const std::function<void(std::function<void()>)>& start)
{
    int sent = 0;
    int finished = 0;
    QElapsedTimer timer;
    timer.start();
    std::function<void()> onDone;
    onDone = [&] {
        ++finished;
        if (sent < total) {
            ++sent;
            start(onDone);
        }
    };
    for (; sent < std::min(inFlight, total);) {
        ++sent;
        start(onDone);
    }
    while (finished < total && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    unfinished += total - finished;
    return finished * 1000.0 / std::max<qint64>(1, timer.elapsed());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 2000;

    QTemporaryDir dir;
    auto settings = std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini")));
    auto nam = std::make_shared<CNetworkAccessManager>(CNetworkAccessManager::Deps(settings));
    CApiServerCommunicator communicator{CApiServerCommunicator::Deps(nam)};
    auto token = std::make_shared<CToken>();

    PN::Test::FakeApiServer server;
    if (!server.start())
        return 1;
    PN::Test::FakeApiBackend backend(&server);
    const int userId = backend.addDemoAccount();
    token->token = backend.issueToken(userId);

    communicator.setBaseUrl(server.url().toString());
    communicator.addApiRequestMixin(new CAccessTokenApiRequestMixin(token));
    communicator.addApiRequestMixin(new CUserAgentApiRequestMixin);
    nam->applyProxySettings();

    int failures = 0;
    QHash<uint, std::function<void()>> waiting;
    QObject::connect(&communicator, &CAbstractApiServerCommunicator::requestFinished,
                     [&waiting, &failures](uint id, std::shared_ptr<const PN::Server::Request::SApiRequestResult> result) {
                         if (!result->success)
                             ++failures;
                         if (auto done = waiting.take(id))
                             done();
                     });
    const auto viaCommunicator = [&](auto makeRequest) {
        return [&, makeRequest](std::function<void()> done) {
            CAbstractApiRequest* request = makeRequest();
            waiting.insert(request->requestId(), done);
            communicator.sendRequest(request);
        };
    };

    // The baseline sends what the communicator sends (same URL with its query,
    // same headers), so the difference is the communicator's own cost.
    const auto sameAsCommunicator = [&](CAbstractApiRequest* request) {
        waiting.insert(request->requestId(), [] {});
        communicator.sendRequest(request);
        while (!waiting.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const PN::Test::SRecordedRequest sent = server.lastRequest();
        QUrl url = server.url();
        url.setPath(sent.url.path(QUrl::FullyEncoded), QUrl::StrictMode);
        url.setQuery(sent.url.query(QUrl::FullyEncoded), QUrl::StrictMode);
        QNetworkRequest copy(url);
        for (const auto& [name, value] : sent.headers) {
            if (name.compare("Host", Qt::CaseInsensitive) != 0 && name.compare("Connection", Qt::CaseInsensitive) != 0
                && name.compare("Accept-Encoding", Qt::CaseInsensitive) != 0
                && name.compare("Accept-Language", Qt::CaseInsensitive) != 0)
                copy.setRawHeader(name, value);
        }
        return copy;
    };

    QNetworkAccessManager bare;
    const auto viaBare = [&](const QNetworkRequest& request) {
        return [&, request](std::function<void()> done) {
            QNetworkReply* reply = bare.get(request);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done, &failures] {
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                    ++failures;
                reply->deleteLater();
                done();
            });
        };
    };
    const QNetworkRequest pingRequest = sameAsCommunicator(new CPingRequest);
    const QNetworkRequest projectsRequest = sameAsCommunicator(new CGetProjectListRequest);

    QTextStream out(stdout);
    out << "Requests per second, " << total << " requests per run, fake API server on 127.0.0.1\n";
    out << QStringLiteral("%1 %2 %3\n").arg(QStringLiteral("case"), -40).arg(QStringLiteral("sequential"), 12).arg(QStringLiteral("64 in flight"), 14);
    const auto row = [&](const QString& name, auto starter) {
        measure(std::min(total, 200), 8, starter);   // warm-up
        const double sequential = measure(total, 1, starter);
        const double parallel = measure(total, 64, starter);
        out << QStringLiteral("%1 %2 %3\n").arg(name, -40).arg(sequential, 12, 'f', 0).arg(parallel, 14, 'f', 0);
        out.flush();
    };
    row(QStringLiteral("QNetworkAccessManager GET /ping"), viaBare(pingRequest));
    row(QStringLiteral("CApiServerCommunicator ping"), viaCommunicator([] { return new CPingRequest; }));
    row(QStringLiteral("QNetworkAccessManager GET /projects"), viaBare(projectsRequest));
    row(QStringLiteral("CApiServerCommunicator project list"), viaCommunicator([] { return new CGetProjectListRequest; }));
    if (failures > 0 || unfinished > 0) {
        out << failures << " requests failed and " << unfinished
            << " never finished; the figures above are not valid\n";
        return 1;
    }
    return 0;
}
