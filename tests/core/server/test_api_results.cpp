// Replies turned into results, and the communicator's outcomes, over real HTTP
// on 127.0.0.1 against the fake API server.
#include "support/ServerFixture.h"

#include "core/logging/Log.h"
#include "core/server/CCreateActivityRequest.h"
#include "core/server/CCreateImageRequest.h"
#include "core/server/CCreateProjectRequest.h"
#include "core/server/CDeleteProjectRequest.h"
#include "core/server/CEditProjectRequest.h"
#include "core/server/CGetProjectListRequest.h"
#include "core/server/CGetUserRequest.h"
#include "core/server/CLoginRequest.h"
#include "core/server/CLogoutRequest.h"
#include "core/server/CPingRequest.h"
#include "core/server/CRequestResendPolicy.h"
#include "core/server/CUpdateActivityTrackingDataRequest.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QThread>
#include <atomic>

using namespace PN::Test;
using namespace PN::Server::Request;

namespace {

// Used for a scripted 401 as well as for the backend's own refusal of a login: the text follows
// from the status, not from the body.
const QString kNotAuthorized = QStringLiteral("You are not authorized (probably your session expired)");

// A request whose verb no transport knows.
class CBadVerbRequest : public CPingRequest
{
public:
    // In all other respects this is a normal ping, so the verb alone decides that nothing is sent.
    Verb verb() const override { return Verb(6); }
};

// Resends each request once, then lets it finish.
class COnceResendPolicy : public CRequestResendPolicy
{
public:
    // The flag is optional and not owned; when given, it must outlive the policy, since the
    // destructor writes to it.
    explicit COnceResendPolicy(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~COnceResendPolicy() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    // Returning true keeps the request for another round, returning false lets it finish with this
    // result. With two replies of 500, the first finds the id unknown and resends, the second
    // finds it in the list and the request ends as failed.
    bool processResult(CAbstractApiRequest* request, const SApiRequestResult* result,
                       CAbstractApiServerCommunicator* communicator) override
    {
        if (result->success || m_resent.contains(request->requestId()))
            return false;
        // Remembered by id, which works because the same request object, with the same id, is sent
        // again.
        m_resent.append(request->requestId());
        // Queued, so the request goes out again only after the communicator has finished handling
        // the current reply. The raw pointer is used later, so the request has to stay alive until
        // then, which is what returning true asks for.
        QMetaObject::invokeMethod(communicator, [communicator, request] { communicator->sendRequest(request, 5000); },
                                  Qt::QueuedConnection);
        return true;
    }

private:
    bool* m_destroyed;
    QList<quint32> m_resent;
};

// A file that cannot be opened reads as empty, so a test that polls the log just tries again until
// the file is there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The tests share one server, one communicator and one log file. A test that replaces the resend
// policy or the base URL has to restore it, and log lines are looked up by request id where other
// tests could have written similar ones.
class TestApiResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void statusBecomesOutcome_data();
    void statusBecomesOutcome();
    void timeOutIsANetworkFailure();
    void droppedConnectionIsANetworkFailure();
    void loginAndUserInfo();
    void loginRefused();
    void projectListParsing_data();
    void projectListParsing();
    void projectRequestsAgainstTheServer();
    void activityAndImageRequests();
    void notAuthorizedIsAnnouncedFirst();
    void refusalOfAnEarlierSessionIsNotAnnounced();
    void unprocessableReplyIsLoggedWithoutToken();
    void requestsInFlightMatchTheirReplies();
    void clearGivesEveryPendingRequestItsOutcome();
    void unknownVerbSendsNothing();
    void resendPolicyKeepsTheRequest();
    void untrustedCertificateFails();
    void requestFromAnotherThread();

private:
    std::unique_ptr<ServerFixture> m_fixture;
    // The file lies in the fixture's directory, so the path is known only after the fixture has
    // been made.
    QString m_logPath;
};

void TestApiResults::initTestCase()
{
    m_fixture = std::make_unique<ServerFixture>();
    m_logPath = m_fixture->dir.filePath(QStringLiteral("test.log"));
    setLogFile(m_logPath);
}

// Drops recorded requests and leftover replies before each test and each table row. A reply given
// with setReply() stays in force until this point, while one given with queueReply() is used up by
// a single request. The token is reset so that a session from the previous test does not carry
// over.
void TestApiResults::init()
{
    m_fixture->server.clearRequests();
    m_fixture->server.clearAllReplies();
    m_fixture->tokenSource->token = QStringLiteral("none");
}

// The table of how status and body together decide the outcome. An empty error text with success
// false means that the text comes from the network reply, so only its presence can be checked.
void TestApiResults::statusBecomesOutcome_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("error");   // empty: the reply's own error text

    QTest::newRow("200 json") << 200 << QByteArray("{\"a\":1}") << true << QString();
    QTest::newRow("201") << 201 << QByteArray("{}") << true << QString();
    // An empty body is accepted with 204, although it would not parse as JSON.
    QTest::newRow("204 empty") << 204 << QByteArray() << true << QString();
    // The JSON does not have to be an object; for a ping an array is as good.
    QTest::newRow("206 array") << 206 << QByteArray("[1,2]") << true << QString();
    // Status 200 is not enough: a body that is not JSON, or JSON cut off in the middle as in the
    // next row, turns it into a failure.
    QTest::newRow("200 html") << 200 << QByteArray("<html>oops</html>") << false
                              << QStringLiteral("Couldn't parse JSON successful response");
    QTest::newRow("200 truncated json") << 200 << QByteArray("{\"projects\": [") << false
                                        << QStringLiteral("Couldn't parse JSON successful response");
    QTest::newRow("401") << 401 << QByteArray("{}") << false << kNotAuthorized;
    QTest::newRow("403") << 403 << QByteArray("{}") << false << QStringLiteral("Requested action forbidden");
    // The body is not JSON either, but the status decides first, so the error is about the payload
    // and not about parsing.
    QTest::newRow("422") << 422 << QByteArray("not json") << false << QStringLiteral("Request payload is not valid");
    QTest::newRow("500") << 500 << QByteArray() << false << QStringLiteral("Request failed due to server error");
    // A 2xx status that still counts as a failure: of that range, this table accepts just 200,
    // 201, 204 and 206.
    QTest::newRow("207") << 207 << QByteArray("{}") << false << QString();
    QTest::newRow("404") << 404 << QByteArray("{}") << false << QString();
    QTest::newRow("429") << 429 << QByteArray() << false << QString();
    QTest::newRow("502") << 502 << QByteArray("<html/>") << false << QString();
}

// Checks the same outcome in two places, in the result object and in the requestFailed signal,
// which must agree on text and status code.
void TestApiResults::statusBecomesOutcome()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(QString, error);

    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(status, body));
    QSignalSpy failed(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFailed);
    const ResultPtr result = m_fixture->run(new CPingRequest);
    QVERIFY(result);
    QCOMPARE(result->success, success);
    QCOMPARE(result->responseCode, status);
    // The body is kept unchanged even when the request failed or the body could not be parsed.
    QCOMPARE(result->replyData, body);
    QCOMPARE(result->requestType, Ping);
    // The result has the request's own type on failure as well, so a receiver can cast it without
    // looking at the success flag first.
    QVERIFY(dynamic_cast<const SPingResult*>(result.get()));
    if (success) {
        QVERIFY(result->errorDescription.isEmpty());
        QCOMPARE(failed.count(), 0);
        return;
    }
    if (error.isEmpty()) {
        QVERIFY(!result->errorDescription.isEmpty());
        // Parts of the fixed texts from the table. None may appear here, because these statuses
        // have no text of their own.
        for (const char* fixed : {"Request failed", "not authorized", "forbidden", "not valid", "Couldn't parse"})
            QVERIFY(!result->errorDescription.contains(QLatin1String(fixed)));
    } else {
        QCOMPARE(result->errorDescription, error);
    }
    // One failure gives one signal, with the request type, the error text and the status code in
    // that order.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).value<RequestType>(), Ping);
    QCOMPARE(failed.first().at(1).toString(), result->errorDescription);
    QCOMPARE(failed.first().at(2).toInt(), status);
}

// The server takes the request and stays silent, so only the limit of 300 ms passed to run() can
// end it.
void TestApiResults::timeOutIsANetworkFailure()
{
    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::noAnswer());
    const ResultPtr result = m_fixture->run(new CPingRequest, 300);
    QVERIFY(result);
    QVERIFY(!result->success);
    // Code 0 means that no HTTP status was received at all; the other network failures below
    // report the same.
    QCOMPARE(result->responseCode, 0);
    // Ended by its own time-out, not by the server or a default limit.
    QCOMPARE(result->errorDescription, QStringLiteral("Request timed out after 300 ms"));
    // The server still holds the unanswered connection; it is closed here so that it does not stay
    // open during the next tests.
    m_fixture->server.closeHeldConnections();
}

void TestApiResults::droppedConnectionIsANetworkFailure()
{
    m_fixture->server.setReply("POST", QStringLiteral("/sessions"), SScriptedReply::dropConnection());
    const auto result = m_fixture->runAs<SLoginResult>(new CLoginRequest(QStringLiteral("a@b.c"), QStringLiteral("x")));
    QVERIFY(result);
    QVERIFY(!result->success);
    QCOMPARE(result->responseCode, 0);
    // The wording comes from the network layer, so only its presence is checked.
    QVERIFY(!result->errorDescription.isEmpty());
    // This field is for text from the server's reply, and there was none.
    QVERIFY(result->message.isEmpty());
}

// Follows one session from sign-in to sign-out against the backend, with two broken replies in
// between. The email and password contain "+", "&" and a space, so the login succeeds only if they
// arrive unchanged.
void TestApiResults::loginAndUserInfo()
{
    const int userId = m_fixture->backend.addUser(QStringLiteral("ann+work@pendulo.example"), QStringLiteral("pa+ss &word"),
                                                  QStringLiteral("Ann"));
    const auto login = m_fixture->runAs<SLoginResult>(
        new CLoginRequest(QStringLiteral("ann+work@pendulo.example"), QStringLiteral("pa+ss &word")));
    QVERIFY(login);
    QVERIFY(login->success);
    // The token is compared with what the backend holds for this user, not just checked for being
    // non-empty.
    QVERIFY(m_fixture->backend.users().value(userId).tokens.contains(login->accessToken));
    QCOMPARE(login->userInfo.id, userId);
    QCOMPARE(login->userInfo.email, QStringLiteral("ann+work@pendulo.example"));
    QCOMPARE(login->userInfo.name, QStringLiteral("Ann"));
    QCOMPARE(login->userInfo.avatarUrl, QUrl(m_fixture->backend.users().value(userId).avatarUrl));

    // Nothing passes the new token on by itself: the test puts it into the source, and the
    // following requests are signed with it.
    m_fixture->tokenSource->token = login->accessToken;
    const auto user = m_fixture->runAs<SGetUserResult>(new CGetUserRequest);
    QVERIFY(user && user->success);
    // Login and user info describe the user in the same record, so both replies have to give equal
    // values.
    QCOMPARE(user->userInfo, login->userInfo);
    QVERIFY(user->message.isEmpty());

    // A reply {} or an id sent as a string is no record: the request failed,
    // with the reason in the log, and nothing of the reply is kept.
    LogCapture log;
    m_fixture->server.queueReply("POST", QStringLiteral("/sessions"), SScriptedReply::respond(200, "{}"));
    const auto empty = m_fixture->runAs<SLoginResult>(new CLoginRequest(QStringLiteral("x"), QStringLiteral("y")));
    QVERIFY(empty && !empty->success);
    // The HTTP exchange did succeed, so the code stays 200 while success is false. Callers have to
    // look at the flag, not at the code.
    QCOMPARE(empty->responseCode, 200);
    QCOMPARE(empty->errorDescription, QStringLiteral("Invalid reply from the server: no usable \"access_token\" text"));
    QVERIFY(empty->accessToken.isEmpty());
    QCOMPARE(empty->userInfo.id, 0);
    // The id is the text "12" instead of the number 12, and the reply also has a message, to show
    // that one bad field discards the whole reply.
    m_fixture->server.queueReply("GET", QStringLiteral("/users/me"),
                                 SScriptedReply::respond(200, R"({"user":{"id":"12","email":"e@x"},"message":"Hi"})"));
    const auto stringId = m_fixture->runAs<SGetUserResult>(new CGetUserRequest);
    QVERIFY(stringId && !stringId->success);
    // A default record is expected: the valid email from the same reply must not be taken over
    // either.
    QCOMPARE(stringId->userInfo, PN::Api::SUserInfo());
    QVERIFY(stringId->message.isEmpty());
    // Exactly one line, found by the id of this request, naming the field that was wrong.
    QCOMPARE(log.count(QStringLiteral("Invalid reply to the User info request (request id: %1, HTTP code: 200): "
                                      "\"user\".\"id\" is not a positive whole number")
                           .arg(stringId->requestId)),
             1);

    const auto logout = m_fixture->run(new CLogoutRequest);
    QVERIFY(logout && logout->success);
    QVERIFY(dynamic_cast<const SLogoutResult*>(logout.get()));
    // Signing out has to end the session on the server, not only produce a successful result.
    QVERIFY(!m_fixture->backend.users().value(userId).tokens.contains(login->accessToken));
}

void TestApiResults::loginRefused()
{
    // Connected before the request is sent, so the announcement cannot be missed.
    QSignalSpy notAuthorized(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::httpNotAuthorizedReceived);
    const auto result = m_fixture->runAs<SLoginResult>(new CLoginRequest(QStringLiteral("nobody"), QStringLiteral("x")));
    QVERIFY(result);
    QVERIFY(!result->success);
    QCOMPARE(result->responseCode, 401);
    QCOMPARE(result->errorDescription, kNotAuthorized);
    // The two texts have different origins: the description is fixed for status 401, the message
    // comes from the body of the reply.
    QCOMPARE(result->message, QStringLiteral("Invalid email or password"));
    // A refused login is announced like any other 401, although a login carries no token. The
    // receiver can tell it apart by the request type.
    QCOMPARE(notAuthorized.count(), 1);
    QCOMPARE(notAuthorized.first().at(0).value<RequestType>(), Login);
}

void TestApiResults::projectListParsing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<PN::Api::SProject>>("expected");   // createdAt: valid when given in the body

    // Builds the record that the bodies below describe with owner 3 and the same creation time, so
    // a row only has to state what differs.
    auto project = [](int id, const QString& name) {
        PN::Api::SProject p;
        p.id = id;
        p.name = name;
        p.ownerId = 3;
        p.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
        return p;
    };
    // Counts the entries that are dropped as invalid. Pending projects are dropped too, but they
    // are valid and do not count here.
    QTest::addColumn<int>("skipped");   // -1: the whole reply is refused

    // A missing array and an array of the wrong type refuse the reply, while an empty array is a
    // normal answer with no projects.
    QTest::newRow("no projects key") << QByteArray("{}") << QList<PN::Api::SProject>() << -1;
    QTest::newRow("projects not an array") << QByteArray(R"({"projects":{"id":1}})") << QList<PN::Api::SProject>() << -1;
    QTest::newRow("empty array") << QByteArray(R"({"projects":[]})") << QList<PN::Api::SProject>() << 0;

    PN::Api::SProject plain = project(1, QStringLiteral("Plain"));
    PN::Api::SProject strict = project(2, QStringLiteral("Strict"));
    strict.enforced = strict.screenshots = strict.keyboard = strict.mouse = true;
    strict.screenshotsInterval = 10;
    // The third project gives its time as 04:04:05+01:00, the same instant as 03:04:05Z.
    // "pending":false keeps a project, true drops it.
    QTest::newRow("pending dropped, requirements read")
        << QByteArray(R"({"projects":[
              {"id":1,"name":"Plain","owner_id":3,"created_at":"2024-01-02T03:04:05Z"},
              {"id":9,"name":"Pending","owner_id":3,"created_at":"2024-01-02T03:04:05Z","pending":true},
              {"id":2,"name":"Strict","owner_id":3,"created_at":"2024-01-02T04:04:05+01:00","pending":false,
               "tracking_requirements":{"screenshots":true,"screenshots_interval":10,"keyboard":true,"mouse":true,
                                        "manual_time_entry":true}}]})")
        << QList<PN::Api::SProject>{plain, strict} << 0;

    PN::Api::SProject keyboardOnly = project(4, QStringLiteral("K"));
    // A requirements object that does not mention manual entry is expected to turn it off and to
    // mark the project as enforced, even though its only field is false.
    keyboardOnly.manualTimeEntry = false;
    keyboardOnly.enforced = true;
    PN::Api::SProject noShots = project(5, QStringLiteral("S"));
    // Screenshots are off, so the interval of 10 in the body is ignored, and with manual entry
    // allowed nothing is left to enforce.
    noShots.manualTimeEntry = true;
    // The number 1 is not the boolean true, so the project does not count as pending. Its empty
    // requirements object changes nothing from the defaults.
    PN::Api::SProject pendingNumber = project(6, QStringLiteral("P"));
    QTest::newRow("requirement edge cases")
        << QByteArray(R"({"projects":[
              {"id":4,"name":"K","owner_id":3,"created_at":"2024-01-02T03:04:05Z","tracking_requirements":{"keyboard":false}},
              {"id":5,"name":"S","owner_id":3,"created_at":"2024-01-02T03:04:05Z",
               "tracking_requirements":{"screenshots":false,"screenshots_interval":10,"manual_time_entry":true}},
              {"id":6,"name":"P","owner_id":3,"created_at":"2024-01-02T03:04:05Z","pending":1,"tracking_requirements":{}}]})")
        << QList<PN::Api::SProject>{keyboardOnly, noShots, pendingNumber} << 0;

    PN::Api::SProject noDate = project(7, QStringLiteral("D"));
    // An invalid date in the expectation tells projectListParsing() to accept the time of parsing
    // instead of a fixed value.
    noDate.createdAt = QDateTime();
    QTest::newRow("missing created_at") << QByteArray(R"({"projects":[{"id":7,"name":"D","owner_id":3}]})")
                                        << QList<PN::Api::SProject>{noDate} << 0;

    PN::Api::SProject second = project(2, QStringLiteral("Second"));
    // The 13 skipped entries are five that are no objects, one without an id, the ids 0, -1 and
    // 1.5, the text "3", two numbers too large for an int, and the second project with id 1. The
    // value 2147483648 is just one above the largest int. The pending project is left out without
    // being counted.
    QTest::newRow("invalid entries skipped, the first of an id kept")
        << QByteArray(R"({"projects":[
              1, "two", null, true, [],
              {"name":"No id","owner_id":3,"created_at":"2024-01-02T03:04:05Z"},
              {"id":0,"name":"Zero"}, {"id":-1,"name":"Minus one"}, {"id":1.5,"name":"Fraction"},
              {"id":"3","name":"Text"}, {"id":2147483648,"name":"Too large"}, {"id":1e300,"name":"Huge"},
              {"id":1,"name":"Plain","owner_id":3,"created_at":"2024-01-02T03:04:05Z"},
              {"id":1,"name":"Plain again","owner_id":3,"created_at":"2024-01-02T03:04:05Z"},
              {"id":5,"name":"Pending","pending":true},
              {"id":2,"name":"Second","owner_id":3,"created_at":"2024-01-02T03:04:05Z"}]})")
        << QList<PN::Api::SProject>{plain, second} << 13;
}

void TestApiResults::projectListParsing()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<PN::Api::SProject>, expected);

    QFETCH(int, skipped);

    m_fixture->server.setReply("GET", QStringLiteral("/projects"), SScriptedReply::respond(200, body));
    // One second earlier than now, as a margin for the comparison with the time of parsing.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The capture has to start before the request, since the lines are written while the reply is
    // parsed.
    LogCapture log;
    const auto result = m_fixture->runAs<SGetProjectListResult>(new CGetProjectListRequest);
    QVERIFY(result);
    const QStringList skipLines =
        log.texts().filter(QRegularExpression(QStringLiteral("^Project list reply \\(request id: \\d+\\): \\d+ invalid")));
    // A refused reply leaves no projects and gives one log line with the reason, so there is
    // nothing to compare entry by entry.
    if (skipped < 0) {
        QVERIFY(!result->success);
        QCOMPARE(log.count(QStringLiteral("Invalid reply to the Project list request (request id: %1, HTTP code: 200): "
                                          "no \"projects\" array")
                               .arg(result->requestId)),
                 1);
        QVERIFY(result->projects.isEmpty());
        return;
    }
    QVERIFY(result->success);
    // One line for all the skipped entries, naming how many.
    QCOMPARE(skipLines.size(), skipped > 0 ? 1 : 0);
    if (skipped > 0)
        QVERIFY2(skipLines.first().contains(QStringLiteral(": %1 invalid entries skipped").arg(skipped)),
                 qPrintable(skipLines.first()));
    // Compared before the loop, which reads both lists by the same index.
    QCOMPARE(result->projects.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // A copy, so that a date filled in by the parser can be cleared once it is checked and the
        // rest of the record compared as a whole.
        PN::Api::SProject parsed = result->projects.at(i);
        if (!expected.at(i).createdAt.isValid()) {
            // Missing date: the time of parsing.
            QVERIFY(parsed.createdAt >= before && parsed.createdAt <= QDateTime::currentDateTime());
            parsed.createdAt = QDateTime();
        }
        QVERIFY2(parsed == expected.at(i), qPrintable(parsed.name));
    }
}

// Takes one project through create, rename, list and delete, and compares the results with what
// the backend stores.
void TestApiResults::projectRequestsAgainstTheServer()
{
    const int userId = m_fixture->backend.addUser(QStringLiteral("owner@pendulo.example"), QStringLiteral("pw"));
    // The backend hands out the token directly, so this test does not depend on the login request.
    m_fixture->tokenSource->token = m_fixture->backend.issueToken(userId);

    PN::Api::SProject draft;
    draft.name = QStringLiteral("R&D + QA");
    const auto created = m_fixture->runAs<SCreateProjectResult>(new CCreateProjectRequest(draft));
    QVERIFY(created && created->success);
    QCOMPARE(created->responseCode, 201);
    const int id = created->project.id;
    QVERIFY(m_fixture->backend.projects().contains(id));
    QCOMPARE(created->project.name, QStringLiteral("R&D + QA"));
    // The draft names no owner; the server takes it from the user the token belongs to.
    QCOMPARE(created->project.ownerId, userId);
    QVERIFY(created->project.createdAt.isValid());
    QCOMPARE(m_fixture->backend.projects().value(id).name, QStringLiteral("R&D + QA"));

    draft.name = QStringLiteral("   ");
    // A name of spaces is sent as it is and refused by the server.
    const auto refused = m_fixture->runAs<SCreateProjectResult>(new CCreateProjectRequest(draft));
    QVERIFY(refused && !refused->success);
    QCOMPARE(refused->responseCode, 422);
    // The refused result still carries the name that was asked for, so the receiver knows which
    // project could not be created.
    QCOMPARE(refused->project.name, QStringLiteral("   "));

    const auto edited = m_fixture->runAs<SEditProjectResult>(new CEditProjectRequest(id, QStringLiteral("  Renamed 100%  ")));
    QVERIFY(edited && edited->success);
    // The new name is the trimmed one, the same text that was sent, and not the text given to the
    // constructor.
    QCOMPARE(edited->project.name, QStringLiteral("Renamed 100%"));
    QCOMPARE(edited->project.id, id);

    const auto list = m_fixture->runAs<SGetProjectListResult>(new CGetProjectListRequest);
    QVERIFY(list && list->success);
    // Exactly one project: the refused one must not have been stored.
    QCOMPARE(list->projects.size(), 1);
    QCOMPARE(list->projects.first().name, QStringLiteral("Renamed 100%"));

    const auto deleted = m_fixture->runAs<SDeleteProjectResult>(new CDeleteProjectRequest(id));
    QVERIFY(deleted && deleted->success);
    QCOMPARE(deleted->projectId, id);
    QVERIFY(!m_fixture->backend.projects().contains(id));
    const auto missing = m_fixture->runAs<SDeleteProjectResult>(new CDeleteProjectRequest(id));
    QVERIFY(missing && !missing->success);
    QCOMPARE(missing->responseCode, 404);
    // The id comes from the request, so it is known even when the server answers that there is no
    // such project.
    QCOMPARE(missing->projectId, id);
}

// Creates a manual activity, provokes three different refusals, then updates the stored activity
// and attaches an image to it.
void TestApiResults::activityAndImageRequests()
{
    const int userId = m_fixture->backend.addUser(QStringLiteral("worker@pendulo.example"), QStringLiteral("pw"));
    const int projectId = m_fixture->backend.addProject(QStringLiteral("Work"), userId);
    m_fixture->tokenSource->token = m_fixture->backend.issueToken(userId);

    PN::Api::SActivity activity;
    activity.projectId = projectId;
    activity.startTime = QDateTime(QDate(2024, 5, 6), QTime(10, 0), Qt::UTC);
    activity.endTime = activity.startTime.addSecs(600);
    activity.description = QStringLiteral("Reviews & fixes");
    activity.offlineType = 1;
    activity.seconds = 600;
    const auto created = m_fixture->runAs<SCreateActivityResult>(new CCreateActivityRequest(activity));
    QVERIFY(created && created->success);
    QVERIFY(created->apiId > 0);
    QVERIFY(created->isManual);
    QCOMPARE(m_fixture->backend.activities().value(created->apiId).projectId, projectId);

    // The same activity again: the server names the one it has.
    const auto duplicate = m_fixture->runAs<SCreateActivityResult>(new CCreateActivityRequest(activity));
    QVERIFY(duplicate && !duplicate->success);
    QCOMPARE(duplicate->responseCode, 422);
    // The id of the activity already on the server is kept apart from apiId, which stays 0, so a
    // refused duplicate cannot be mistaken for a new activity.
    QCOMPARE(duplicate->existingId, created->apiId);
    QCOMPARE(duplicate->apiId, 0);

    // The reply is queued for the route with its placeholder, not for a path with a real id. It is
    // used once, after which the backend answers again.
    m_fixture->server.queueReply("POST", QStringLiteral("/projects/:project_id/activities"), SScriptedReply::respond(422, "<html/>"));
    const auto notJson = m_fixture->runAs<SCreateActivityResult>(new CCreateActivityRequest(activity));
    QVERIFY(notJson && !notJson->success);
    // A 422 whose body is not JSON names no activity, so the id stays 0 instead of being left
    // undefined.
    QCOMPARE(notJson->existingId, 0);

    PN::Api::SActivity unknownProject = activity;
    unknownProject.projectId = 999999;
    const auto gone = m_fixture->runAs<SCreateActivityResult>(new CCreateActivityRequest(unknownProject));
    QVERIFY(gone && !gone->success);
    QCOMPARE(gone->responseCode, 404);

    // An update finds its activity by apiId, so the id from the creation has to be filled in
    // first.
    activity.apiId = created->apiId;
    activity.endTime = activity.startTime.addSecs(900);
    activity.description = QStringLiteral("Reviews, fixes");
    const auto updated = m_fixture->run(new CUpdateActivityTrackingDataRequest(activity, false));
    QVERIFY(updated && updated->success);
    QVERIFY(dynamic_cast<const SUpdateActivityTrackingDataResult*>(updated.get()));
    const SFakeActivity stored = m_fixture->backend.activities().value(created->apiId);
    // The refused creations and the update must add up to a single update of this one activity.
    QCOMPARE(stored.updateCount, 1);
    // The start at 10:00 plus 900 seconds gives 10:15, sent in UTC and therefore with a "Z".
    QCOMPARE(FakeApiBackend::field(stored.lastUpdate, QStringLiteral("end_time")), QStringLiteral("2024-05-06T10:15:00Z"));
    QCOMPARE(FakeApiBackend::field(stored.lastUpdate, QStringLiteral("description")), QStringLiteral("Reviews, fixes"));

    const auto image = m_fixture->run(new CCreateImageRequest(created->apiId, projectId,
                                                              QUrl(QStringLiteral("https://s3.pendulo.example/a.jpg")), 0,
                                                              false, false, activity.startTime, QDateTime()));
    QVERIFY(image && image->success);
    QCOMPARE(image->responseCode, 201);
    QCOMPARE(image->requestType, CreateImage);
    QCOMPARE(m_fixture->backend.images().size(), 1);
    QCOMPARE(m_fixture->backend.images().first().activityId, created->apiId);
    // An image is created with PUT, although the answer is 201.
    QCOMPARE(m_fixture->server.lastRequest().verb, QByteArray("PUT"));
}

// Writes the three signals into one list as they arrive, since separate spies would show how often
// each came but not in which order.
void TestApiResults::notAuthorizedIsAnnouncedFirst()
{
    QStringList order;
    auto* communicator = m_fixture->communicator.get();
    connect(communicator, &CAbstractApiServerCommunicator::httpNotAuthorizedReceived, this,
            [&order](RequestType type) { order.append(QStringLiteral("401:%1").arg(type)); });
    connect(communicator, &CAbstractApiServerCommunicator::requestFinished, this,
            [&order](uint, ResultPtr) { order.append(QStringLiteral("finished")); });
    connect(communicator, &CAbstractApiServerCommunicator::requestFailed, this,
            [&order](RequestType, QString, int code) { order.append(QStringLiteral("failed:%1").arg(code)); });
    m_fixture->tokenSource->token = QStringLiteral("expired");
    const ResultPtr result = m_fixture->run(new CGetProjectListRequest);
    // Removes the three handlers by their receiver; they refer to a local list and must not
    // outlive this function.
    disconnect(communicator, nullptr, this, nullptr);
    QVERIFY(result);
    // Listeners learn of the lost session before they get the result, and of the failure last. The
    // number after "401:" is the numeric value of the request type.
    QCOMPARE(order, (QStringList{QStringLiteral("401:6"), QStringLiteral("finished"), QStringLiteral("failed:401")}));
}

// A reply that comes after the token changed (a sign-out and a new sign-in
// meanwhile) refuses the old token, not the current session.
void TestApiResults::refusalOfAnEarlierSessionIsNotAnnounced()
{
    QSignalSpy notAuthorized(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::httpNotAuthorizedReceived);
    QSignalSpy finished(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished);
    LogCapture log;
    m_fixture->tokenSource->token = QStringLiteral("earlier-session");
    auto* request = new CGetProjectListRequest;
    const quint32 id = request->requestId();
    // The request takes up the current token while it is being sent. No reply can be handled
    // before the event loop runs, so changing the token on the next line is certain to come first.
    QCOMPARE(m_fixture->communicator->sendRequest(request), id);
    m_fixture->tokenSource->token = QStringLiteral("current-session");
    QVERIFY(finished.wait(10000));
    // The request itself still ends with its 401; only the announcement to the rest of the program
    // is held back.
    QCOMPARE(finished.first().at(1).value<ResultPtr>()->responseCode, 401);
    QCOMPARE(notAuthorized.count(), 0);
    QCOMPARE(log.count(QStringLiteral("Refusal (HTTP 401) of request %1 sent under an earlier session; ignored").arg(id)), 1);
}

void TestApiResults::unprocessableReplyIsLoggedWithoutToken()
{
    const QString token = QStringLiteral("s3cr3t+t0ken");
    m_fixture->tokenSource->token = token;
    m_fixture->server.setReply("GET", QStringLiteral("/projects"),
                               SScriptedReply::respond(422, R"({"message":"bad"})"));
    auto* request = new CGetProjectListRequest;
    const quint32 id = request->requestId();
    QVERIFY(m_fixture->run(request));
    m_fixture->server.setReply("GET", QStringLiteral("/users/me"), SScriptedReply::respond(404, "{}"));
    QVERIFY(m_fixture->run(new CGetUserRequest));

    // The log file is shared with the other tests, so the entry is found by the id of this
    // request.
    const QString idLine = QStringLiteral("ID: %1").arg(id);
    // Polled, so the test does not depend on how soon a line reaches the file after the result has
    // arrived.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(m_logPath).contains(idLine.toUtf8()), 5000);
    const QString log = QString::fromUtf8(readFile(m_logPath));
    QVERIFY(log.contains(QLatin1String("Server returned error 422 (unprocessable entry) for the following request")));
    QVERIFY(log.contains(QLatin1String("Type: Project list")));
    // The URL of the server ends in a slash, which is cut off so that it is not doubled before the
    // path. The token is replaced by a fixed row of asterisks, which does not show its length.
    QVERIFY(log.contains(QStringLiteral("URL: GET %1/projects?access_token=********&user_agent")
                             .arg(m_fixture->server.url().toString().chopped(1))));
    QVERIFY(log.contains(QLatin1String("HTTP code: 422")));
    // The body {"message":"bad"} is 17 bytes long; the entry gives its size.
    QVERIFY(log.contains(QLatin1String("Body size: 17")));
    // Searches for the part before the "+", which reads the same in plain and in encoded form, so
    // either would be found.
    QVERIFY(!log.contains(QLatin1String("s3cr3t")));
    // Only 422 is logged.
    QVERIFY(!log.contains(QLatin1String("/users/me")));
}

void TestApiResults::requestsInFlightMatchTheirReplies()
{
    // The answer to the first request is delayed by 400 ms, so the second one is answered first.
    // Replies matched by order of sending would then be swapped.
    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(200, R"({"n":1})", {}, 400));
    m_fixture->server.setReply("GET", QStringLiteral("/users/me"), SScriptedReply::respond(403, R"({"n":2})"));
    // Keyed by request id, because the outcomes may arrive in either order.
    QHash<uint, ResultPtr> outcomes;
    connect(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished, this,
            [&outcomes](uint id, ResultPtr result) { outcomes.insert(id, result); });
    const uint slow = m_fixture->communicator->sendRequest(new CPingRequest);
    const uint fast = m_fixture->communicator->sendRequest(new CGetUserRequest);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 2, 10000);
    disconnect(m_fixture->communicator.get(), nullptr, this, nullptr);
    QCOMPARE(outcomes.value(slow)->replyData, QByteArray(R"({"n":1})"));
    QVERIFY(outcomes.value(slow)->success);
    QCOMPARE(outcomes.value(fast)->responseCode, 403);
    QCOMPARE(outcomes.value(fast)->requestType, GetUser);
}

void TestApiResults::clearGivesEveryPendingRequestItsOutcome()
{
    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::noAnswer());
    QSignalSpy finished(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished);
    QSignalSpy failed(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFailed);
    QSignalSpy uploadFinished(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::uploadFinished);
    const uint first = m_fixture->communicator->sendRequest(new CPingRequest);
    const uint second = m_fixture->communicator->sendRequest(new CPingRequest);
    // Waits until both requests have reached the server, so that clear() has real unanswered
    // requests to end and not ones that were still to be sent.
    QVERIFY(m_fixture->server.waitForRequests(2));
    m_fixture->communicator->clear();
    // Checked without running the event loop in between: both outcomes are delivered before
    // clear() returns.
    QCOMPARE(finished.count(), 2);
    QCOMPARE(failed.count(), 2);
    // An abandoned request did not finish its upload, so that signal stays out.
    QCOMPARE(uploadFinished.count(), 0);
    // Compared as a set, since the order in which the pending requests are ended is not fixed.
    QSet<uint> ids{finished.at(0).at(0).toUInt(), finished.at(1).at(0).toUInt()};
    QCOMPARE(ids, (QSet<uint>{first, second}));
    QCOMPARE(finished.at(0).at(1).value<ResultPtr>()->responseCode, 0);
    // Nothing more arrives for the abandoned replies.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 2);
    m_fixture->server.closeHeldConnections();
}

void TestApiResults::unknownVerbSendsNothing()
{
    QSignalSpy started(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::uploadStarted);
    QSignalSpy finished(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished);
    // The return value 0 stands for "not sent". It cannot be confused with a request, since ids
    // start at 1.
    QCOMPARE(m_fixture->communicator->sendRequest(new CBadVerbRequest), 0u);
    // Gives a signal or a request that came late the time to show up before the counts are
    // checked.
    QTest::qWait(100);
    QCOMPARE(started.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(m_fixture->server.requestCount(), 0);
}

void TestApiResults::resendPolicyKeepsTheRequest()
{
    bool firstDestroyed = false;
    // The communicator owns its policy. Setting the second one has to destroy the first, which
    // reports that through the flag.
    m_fixture->communicator->setRequestResendPolicy(new COnceResendPolicy(&firstDestroyed));
    m_fixture->communicator->setRequestResendPolicy(new COnceResendPolicy);
    QVERIFY(firstDestroyed);

    // Two replies, one for the first attempt and one for the resend, so the request fails both
    // times.
    m_fixture->server.queueReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(500));
    m_fixture->server.queueReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(500));
    QSignalSpy queued(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestQueuedForResending);
    auto* request = new CPingRequest;
    const uint id = request->requestId();
    const ResultPtr result = m_fixture->run(request);
    QVERIFY(result);
    // The first failure shows up only as this signal, with the unchanged id; run() returns with
    // the outcome of the second attempt.
    QCOMPARE(queued.count(), 1);
    QCOMPARE(queued.first().at(0).toUInt(), id);
    QCOMPARE(result->responseCode, 500);
    QCOMPARE(m_fixture->server.requestCount(), 2);
    // Puts the plain policy back, because the communicator is shared and failures in the tests
    // that follow would otherwise be resent once.
    m_fixture->communicator->setRequestResendPolicy(new CRequestResendPolicy);
}

void TestApiResults::untrustedCertificateFails()
{
    // A TLS server on loopback whose self-signed certificate nothing trusts.
    const QString key = m_fixture->dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_fixture->dir.filePath(QStringLiteral("cert.pem"));
    const int rc = QProcess::execute(QStringLiteral("openssl"),
                                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                      QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                      QStringLiteral("subjectAltName=IP:127.0.0.1")});
    QCOMPARE(rc, 0);
    QSslServer tls;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QFile keyFile(key), certFile(cert);
    QVERIFY(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
    config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    config.setLocalCertificate(QSslCertificate(&certFile));
    tls.setSslConfiguration(config);
    // Collects what arrives after decryption. A single byte would mean that the client went on in
    // spite of the certificate.
    QByteArray plainReceived;
    connect(&tls, &QSslServer::pendingConnectionAvailable, this, [&tls, &plainReceived] {
        // One signal can stand for several waiting connections, so the queue is emptied
        // completely.
        while (QTcpSocket* socket = tls.nextPendingConnection())
            connect(socket, &QIODevice::readyRead, socket, [socket, &plainReceived] { plainReceived += socket->readAll(); });
    });
    // No port is given, so the system picks a free one, which is read back for the base URL.
    QVERIFY(tls.listen(QHostAddress::LocalHost));

    const QString previous = m_fixture->communicator->baseUrl();
    m_fixture->communicator->setBaseUrl(QStringLiteral("https://127.0.0.1:%1").arg(tls.serverPort()));
    QSignalSpy failed(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFailed);
    const ResultPtr result = m_fixture->run(new CPingRequest, 5000);
    // Restored before the checks, because a failing one leaves the function at once and the later
    // tests would then talk to the wrong server.
    m_fixture->communicator->setBaseUrl(previous);
    QVERIFY(result);
    QVERIFY(!result->success);
    QCOMPARE(result->responseCode, 0);
    QVERIFY(!result->errorDescription.isEmpty());
    QCOMPARE(failed.count(), 1);
    // No request ever reached the server in the clear.
    QVERIFY(plainReceived.isEmpty());
}

void TestApiResults::requestFromAnotherThread()
{
    // As the activity dispatcher does it: the request is made on its own thread,
    // handed over by a queued call by name, and the result comes back queued.
    QThread worker;
    worker.start();
    QObject receiver;
    // Moving the receiver makes the connection below a queued one: the signal is sent on the main
    // thread and the handler runs on the worker.
    receiver.moveToThread(&worker);
    // Written on the worker and read on the main thread, or the other way round, hence atomic.
    std::atomic<uint> sentId{0};
    std::atomic<bool> resultOnWorker{false};
    std::atomic<int> responseCode{-1};
    connect(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished, &receiver,
            [&](uint id, ResultPtr result) {
                // The signal is sent for every request of the shared communicator; only the one
                // made here counts.
                if (id != sentId)
                    return;
                resultOnWorker = QThread::currentThread() == receiver.thread();
                responseCode = result->responseCode;
            });
    QMetaObject::invokeMethod(&receiver, [&] {
        auto* request = new CPingRequest;
        // Stored before the request is handed over. Afterwards the main thread may process and
        // finish it at any moment, so the pointer is not used here again, and the result must find
        // the id already set.
        sentId = request->requestId();
        // A call by name is resolved at run time, so the method has to be known to the meta-object
        // system and the argument type has to be spelled exactly as it is declared there.
        QMetaObject::invokeMethod(m_fixture->communicator.get(), "sendRequest", Qt::QueuedConnection,
                                  Q_ARG(CAbstractApiRequest*, request));
    });
    // The handler writes the response code last, so once 200 is visible here, the flag checked
    // next has been set too.
    QTRY_COMPARE_WITH_TIMEOUT(responseCode.load(), 200, 10000);
    QVERIFY(resultOnWorker);
    // The worker has to stop before this function ends: a QThread must not be destroyed while it
    // runs, and the receiver may be destroyed from here only when its own thread is finished.
    worker.quit();
    QVERIFY(worker.wait(5000));
}

QTEST_GUILESS_MAIN(TestApiResults)
#include "test_api_results.moc"
