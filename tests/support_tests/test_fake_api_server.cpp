// The fake API server's recording and scripting, seen by a real
// QNetworkAccessManager over loopback.
#include "support/FakeApiServer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace PN::Test;

namespace {

// What the client saw of one exchange. send() copies it out of the QNetworkReply, so a test can
// still compare it after the reply has been handed over for deletion.
struct SClientResult
{
    // False when the reply was still running at the end of send()'s wait. The other fields then
    // hold whatever the reply had at that moment.
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when no HTTP status arrived, because the missing attribute is an invalid QVariant
    // and toInt() turns that into 0. The time-out and dropped-connection tests compare with this
    // 0.
    int status = 0;
    QByteArray body;
    // Finds a name in any case, but only because send() stores the keys in lower case:
    // header("X-Extra") looks under "x-extra". A header that did not arrive gives an empty array.
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    // Keys must be lower case, see header(). There is one value per name, so of a name listed
    // twice the later value stays.
    QHash<QByteArray, QByteArray> headers;
    // Runs from just before the request is sent to the end of the wait, so it includes connecting.
    // The tests use it as a lower bound and set no upper one, which keeps a slow machine from
    // failing them.
    qint64 elapsedMs = 0;
};

} // namespace

// Each test scripts a server of its own, sends requests and then compares both ends: the reply as
// the client got it and the request as the server recorded it. Qt Test calls init() and cleanup()
// around every test function and every data row, so routes, scripts, recorded requests and pooled
// connections do not pass from one to the next.
class TestFakeApiServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsEveryPartOfTheRequest();
    void routesMatchPatterns_data();
    void routesMatchPatterns();
    void mostSpecificRouteAnswers();
    void unknownPathGetsNotFound();
    void scriptedRepliesAreQueuedThenSticky();
    void delayHoldsTheAnswer();
    void noAnswerLeadsToClientTimeout();
    void droppedConnectionIsANetworkError();
    void replyLostAfterTheChangeWasApplied();
    void waitForRequestsIsBounded();

private:
    // Sends one request and keeps the event loop running until the reply finishes or the wait
    // ends. A test that has to look at the server while a request is still open cannot use it and
    // works on m_network directly.
    SClientResult send(const QByteArray& verb, const QString& path, const QByteArray& body = QByteArray(),
                       int transferTimeoutMs = 5000,
                       const QList<QPair<QByteArray, QByteArray>>& headers = {});

    std::unique_ptr<FakeApiServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

void TestFakeApiServer::init()
{
    m_server = std::make_unique<FakeApiServer>();
    // A failed check here makes Qt Test skip the test function, so the tests can rely on a
    // listening server.
    QVERIFY(m_server->start());
    QVERIFY(m_server->port() != 0);
    QCOMPARE(m_server->url().toString(), QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port()));
    m_network = std::make_unique<QNetworkAccessManager>();
}

void TestFakeApiServer::cleanup()
{
    // The client goes first, while the server it is connected to still exists. Replies are
    // children of the manager, so one that a test left behind by returning early from a failed
    // check is deleted here too.
    m_network.reset();
    m_server.reset();
}

SClientResult TestFakeApiServer::send(const QByteArray& verb, const QString& path, const QByteArray& body,
                                      int transferTimeoutMs,
                                      const QList<QPair<QByteArray, QByteArray>>& headers)
{
    // Callers give the path without a leading slash. "projects/42/activities" is recorded by the
    // server as "/projects/42/activities".
    QNetworkRequest request(m_server->url(path));
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QElapsedTimer clock;
    clock.start();
    // One call serves every verb, so GET, PUT, DELETE and POST take the same way through the
    // client. A GET simply has an empty body.
    QNetworkReply* reply = m_network->sendCustomRequest(request, verb, body);
    SClientResult result;
    // The wait is 5 s longer than the transfer time-out, so the client's own time-out ends a
    // silent request first: with 300 ms the wait could last 5300 ms, but the reply should finish
    // after about 300.
    result.finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, transferTimeoutMs + 5000);
    result.elapsedMs = clock.elapsed();
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply ended by its time-out is closed, and reading a closed device gives no data and a
    // warning in the test output.
    if (reply->isOpen())
        result.body = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        result.headers.insert(name.toLower(), value);
    // Has to come after all the reads above. On a reply that is still running, abort() sets the
    // error to OperationCanceledError and would hide the state the test asks about; a finished
    // reply is left as it is.
    reply->abort();
    reply->deleteLater();
    return result;
}

void TestFakeApiServer::recordsEveryPartOfTheRequest()
{
    // The handler answers with what the route captured, so the reply shows that parameters are set
    // before the handler runs: 42 in the path comes back as the JSON string "42".
    m_server->addRoute("POST", QStringLiteral("/projects/:project_id/activities"),
                       [](const SRecordedRequest& request) {
                           return SFakeResponse::json(
                               QJsonObject{{QStringLiteral("project"), request.param(QStringLiteral("project_id"))}},
                               201);
                       });

    // Form encoding at work: %5B and %5D are the square brackets and + is a space. The recorded
    // body must keep these bytes unchanged, while formValue() is asked for the decoded name
    // activity[description] and must give "two words".
    const QByteArray body = "activity%5Bdescription%5D=two+words&activity%5Bkeyboard%5D=12";
    const SClientResult result = send("POST", QStringLiteral("projects/42/activities?page=2&q=a%20b"), body, 5000,
                                      {{"Accept-version", "v1"}, {"Authorization", "Token token=abc"}});
    QVERIFY(result.finished);
    QCOMPARE(result.error, QNetworkReply::NoError);
    QCOMPARE(result.status, 201);
    QCOMPARE(result.body, QByteArray(R"({"project":"42"})"));

    QCOMPARE(m_server->requestCount(), 1);
    const SRecordedRequest recorded = m_server->lastRequest();
    // Indexes count from 0 in the order of arrival; the second request below gets 1.
    QCOMPARE(recorded.index, 0);
    QCOMPARE(recorded.verb, QByteArray("POST"));
    QCOMPARE(recorded.path, QStringLiteral("/projects/42/activities"));
    QCOMPARE(recorded.query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    QCOMPARE(recorded.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("a b"));
    // Sent as "Accept-version" and "Authorization" but asked for in another case, since HTTP
    // header names do not depend on case.
    QCOMPARE(recorded.header("accept-version"), QByteArray("v1"));
    QCOMPARE(recorded.header("AUTHORIZATION"), QByteArray("Token token=abc"));
    QCOMPARE(recorded.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(!recorded.hasHeader("X-Not-Sent"));
    QCOMPARE(recorded.body, body);
    QCOMPARE(recorded.formValue(QStringLiteral("activity[description]")), QStringLiteral("two words"));
    QCOMPARE(recorded.formValue(QStringLiteral("activity[keyboard]")), QStringLiteral("12"));
    QVERIFY(!recorded.hasFormValue(QStringLiteral("activity[mouse]")));
    QCOMPARE(recorded.route, QStringLiteral("/projects/:project_id/activities"));
    QCOMPARE(recorded.param(QStringLiteral("project_id")), QStringLiteral("42"));

    // A request that no route takes is answered with 404 and still recorded, so the count goes to
    // 2.
    QCOMPARE(send("GET", QStringLiteral("ping")).status, 404);
    QCOMPARE(m_server->requestCount(), 2);
    // The filter is a pattern of its own: it says :id where the route says :project_id and must
    // still find the request. In the next check "*" stands for any verb.
    QCOMPARE(m_server->requests("POST", QStringLiteral("/projects/:id/activities")).size(), 1);
    QCOMPARE(m_server->requests("*", QStringLiteral("/ping")).size(), 1);
    QCOMPARE(m_server->requests().at(1).index, 1);
    // Not strictly greater, because two requests can arrive within the same millisecond.
    QVERIFY(m_server->requests().at(1).receivedMs >= m_server->requests().at(0).receivedMs);
    m_server->clearRequests();
    QCOMPARE(m_server->requestCount(), 0);
}

void TestFakeApiServer::routesMatchPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("matches");
    // The value expected for the placeholder "id". It is empty both where the pattern has no such
    // placeholder and where the path does not match.
    QTest::addColumn<QString>("param");

    QTest::newRow("literal") << "/ping" << "/ping" << true << "";
    QTest::newRow("trailing slash") << "/ping" << "/ping/" << true << "";
    QTest::newRow("longer path") << "/ping" << "/ping/x" << false << "";
    // A placeholder needs a segment to take, so "/projects" alone does not match.
    QTest::newRow("shorter path") << "/projects/:id" << "/projects" << false << "";
    QTest::newRow("param") << "/projects/:id" << "/projects/7" << true << "7";
    QTest::newRow("other literal") << "/projects/:id" << "/users/7" << false << "";
    // The star takes all the remaining segments, here a, b and c, and gives no "id".
    QTest::newRow("rest") << "/files/*" << "/files/a/b/c" << true << "";
    QTest::newRow("root") << "/" << "/" << true << "";
    QTest::newRow("root only") << "/" << "/x" << false << "";
}

void TestFakeApiServer::routesMatchPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, path);
    QFETCH(bool, matches);
    QFETCH(QString, param);

    QHash<QString, QString> params;
    QCOMPARE(FakeApiServer::matchPath(pattern, path, &params), matches);
    // value() returns a null string for a missing key, and QString treats null and empty as equal,
    // so the rows with an empty param pass when nothing was captured.
    QCOMPARE(params.value(QStringLiteral("id")), param);
}

void TestFakeApiServer::mostSpecificRouteAnswers()
{
    // The general pattern is added before the literal one and the "*" verb last, so neither the
    // first nor the last route added can explain all three answers: a literal segment wins over a
    // placeholder, and a named verb over "*".
    m_server->addRoute("GET", QStringLiteral("/projects/:id"),
                       [](const SRecordedRequest&) { return SFakeResponse::raw(200, "one"); });
    m_server->addRoute("GET", QStringLiteral("/projects/recent"),
                       [](const SRecordedRequest&) { return SFakeResponse::raw(200, "recent"); });
    m_server->addRoute("*", QStringLiteral("/projects/:id"),
                       [](const SRecordedRequest&) { return SFakeResponse::raw(200, "any verb"); });

    QCOMPARE(send("GET", QStringLiteral("projects/recent")).body, QByteArray("recent"));
    QCOMPARE(send("GET", QStringLiteral("projects/5")).body, QByteArray("one"));
    // No route names DELETE, which leaves the "*" route to answer.
    QCOMPARE(send("DELETE", QStringLiteral("projects/5")).body, QByteArray("any verb"));

    // Adding the same verb and pattern again replaces the handler.
    m_server->addRoute("GET", QStringLiteral("/projects/:id"),
                       [](const SRecordedRequest&) { return SFakeResponse::raw(200, "replaced"); });
    QCOMPARE(send("GET", QStringLiteral("projects/5")).body, QByteArray("replaced"));
    m_server->removeRoute("GET", QStringLiteral("/projects/:id"));
    // Removal takes away just the GET entry. The "*" route with the same pattern is still there
    // and answers, and the replaced handler "one" does not come back.
    QCOMPARE(send("GET", QStringLiteral("projects/5")).body, QByteArray("any verb"));
}

void TestFakeApiServer::unknownPathGetsNotFound()
{
    const SClientResult result = send("GET", QStringLiteral("nothing/here"));
    QVERIFY(result.finished);
    QCOMPARE(result.status, 404);
    // QNetworkReply reports HTTP 404 as this error, so a complete answer can still carry an error
    // code. That is why finished and status are checked separately.
    QCOMPARE(result.error, QNetworkReply::ContentNotFoundError);

    // The fallback takes the place of the built-in 404 for requests that neither a script nor a
    // route answers.
    m_server->setFallbackHandler([](const SRecordedRequest&) { return SFakeResponse::raw(418, "teapot"); });
    QCOMPARE(send("GET", QStringLiteral("nothing/here")).status, 418);
}

void TestFakeApiServer::scriptedRepliesAreQueuedThenSticky()
{
    // Has a status and body of its own, so an answer from the handler where a script was due would
    // show at once.
    m_server->addRoute("GET", QStringLiteral("/users/:id"),
                       [](const SRecordedRequest&) { return SFakeResponse::raw(200, "handler"); });

    // Queued replies are used up one per request, in order, and come before the sticky one
    // although that is set before the first request is sent. The four requests below get 422, 500,
    // 503 and 503.
    m_server->queueReply("GET", QStringLiteral("/users/:id"),
                         SScriptedReply::respond(422, R"({"errors":["bad"]})", {{"X-Extra", "one"}}));
    m_server->queueReply("GET", QStringLiteral("/users/:id"), SScriptedReply::respond(500, "not json"));
    m_server->setReply("GET", QStringLiteral("/users/:id"), SScriptedReply::respond(503, "down"));

    SClientResult result = send("GET", QStringLiteral("users/1"));
    QCOMPARE(result.status, 422);
    QCOMPARE(result.body, QByteArray(R"({"errors":["bad"]})"));
    QCOMPARE(result.header("X-Extra"), QByteArray("one"));
    // The script names no content type, only X-Extra; JSON is what the server adds by itself.
    QCOMPARE(result.header("Content-Type"), QByteArray("application/json"));

    result = send("GET", QStringLiteral("users/1"));
    QCOMPARE(result.status, 500);
    QCOMPARE(result.body, QByteArray("not json"));

    // Two rounds, because a single 503 could also come from a reply that is used up.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(send("GET", QStringLiteral("users/1")).status, 503);

    // A script for another verb or path leaves this route alone.
    m_server->clearReplies("GET", QStringLiteral("/users/:id"));
    // Both scripts come close to GET /users/1 without matching it: one has the right pattern under
    // PUT, the other the right verb for the path /users/me. The 200 from the handler shows that
    // neither is applied.
    m_server->setReply("PUT", QStringLiteral("/users/:id"), SScriptedReply::respond(401));
    m_server->setReply("GET", QStringLiteral("/users/me"), SScriptedReply::respond(401));
    result = send("GET", QStringLiteral("users/1"));
    QCOMPARE(result.status, 200);
    QCOMPARE(result.body, QByteArray("handler"));
    QCOMPARE(send("GET", QStringLiteral("users/me")).status, 401);

    // A script answers a path that has no route at all.
    m_server->clearAllReplies();
    m_server->setReply("GET", QStringLiteral("/settings"),
                       SScriptedReply::respond(SFakeResponse::json(QJsonObject{{QStringLiteral("a"), 1}})));
    QCOMPARE(send("GET", QStringLiteral("settings")).body, QByteArray(R"({"a":1})"));
    // With its script cleared, /users/me falls back to the /users/:id route, which takes "me" as
    // the id.
    QCOMPARE(send("GET", QStringLiteral("users/me")).body, QByteArray("handler"));
}

void TestFakeApiServer::delayHoldsTheAnswer()
{
    // Counts the runs of the handler, which tells a scripted answer from one that the route
    // produced.
    int handled = 0;
    m_server->addRoute("GET", QStringLiteral("/ping"), [&handled](const SRecordedRequest&) {
        ++handled;
        return SFakeResponse::raw(200, "pong");
    });

    m_server->queueReply("GET", QStringLiteral("/ping"), SScriptedReply::respond(202, "late", {}, 400));
    SClientResult result = send("GET", QStringLiteral("ping"));
    QCOMPARE(result.status, 202);
    QCOMPARE(result.body, QByteArray("late"));
    // The bound lies 10 ms under the scripted 400, so rounding in the timer or the clock does not
    // fail the test. A failure prints the measured time.
    QVERIFY2(result.elapsedMs >= 390, QByteArray::number(result.elapsedMs).constData());
    QCOMPARE(handled, 0);

    // A delayed normal answer runs the handler only when it answers.
    m_server->queueReply("GET", QStringLiteral("/ping"), SScriptedReply::handle(400));
    // Sent without send(), which would return only after the answer; the checks below need the
    // time between arrival and answer.
    QNetworkReply* reply = m_network->get(QNetworkRequest(m_server->url(QStringLiteral("ping"))));
    // Waits for a total of 2, because the first request of this test is still in the record.
    QVERIFY(m_server->waitForRequests(2));
    // The request is recorded by now but its delay is still running, so the handler must not have
    // been called. It runs later, before "pong" is sent.
    QCOMPARE(handled, 0);
    QCOMPARE(m_server->openConnectionCount(), 1);
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    QCOMPARE(reply->readAll(), QByteArray("pong"));
    QCOMPARE(handled, 1);
    delete reply;
}

void TestFakeApiServer::noAnswerLeadsToClientTimeout()
{
    m_server->setReply("POST", QStringLiteral("/activities"), SScriptedReply::noAnswer());
    const SClientResult result = send("POST", QStringLiteral("activities"), "a=1", 300);
    QVERIFY(result.finished);
    // Either code is accepted for a reply that was ended by its transfer time-out.
    QVERIFY2(result.error == QNetworkReply::OperationCanceledError || result.error == QNetworkReply::TimeoutError,
             QByteArray::number(int(result.error)).constData());
    QCOMPARE(result.status, 0);
    QVERIFY(result.elapsedMs >= 290);
    QCOMPARE(m_server->requestCount(), 1);
    // The server took in the whole request, body included. Only the answer is missing, which is
    // the case of a client that cannot know whether its change was stored.
    QCOMPARE(m_server->lastRequest().body, QByteArray("a=1"));
    m_server->closeHeldConnections();
    // Checked with no event loop in between, so the closing must have taken effect when the call
    // returns.
    QCOMPARE(m_server->openConnectionCount(), 0);
}

void TestFakeApiServer::droppedConnectionIsANetworkError()
{
    int handled = 0;
    m_server->addRoute("*", QStringLiteral("/images"), [&handled](const SRecordedRequest&) {
        ++handled;
        return SFakeResponse::raw(201, "stored");
    });

    // One queued drop fails the caller's request, the network stack's own resends included.
    m_server->queueReply("POST", QStringLiteral("/images"), SScriptedReply::dropConnection());
    SClientResult result = send("POST", QStringLiteral("images"), "x=1");
    QVERIFY(result.finished);
    QCOMPARE(result.error, QNetworkReply::RemoteHostClosedError);
    QCOMPARE(result.status, 0);
    QCOMPARE(handled, 0);
    // How often the network stack resends on a lost connection is not fixed, so the test accepts
    // any count from one up. The first entry must be the caller's own request, and all later ones
    // must carry the resend mark and the same body.
    QList<SRecordedRequest> recorded = m_server->requests();
    QVERIFY(!recorded.isEmpty());
    QVERIFY(!recorded.first().resendOfDropped);
    for (qsizetype i = 1; i < recorded.size(); ++i) {
        QVERIFY(recorded.at(i).resendOfDropped);
        QCOMPARE(recorded.at(i).body, QByteArray("x=1"));
    }

    // The connection pool recovers: the next request is answered normally.
    result = send("POST", QStringLiteral("images"), "x=2");
    QCOMPARE(result.error, QNetworkReply::NoError);
    QCOMPARE(result.status, 201);
    QCOMPARE(handled, 1);
    QVERIFY(!m_server->lastRequest().resendOfDropped);

    // After a delay, and for every request while set.
    m_server->setReply("PUT", QStringLiteral("/images"), SScriptedReply::dropConnection(200));
    // Two requests, because a drop given to setReply() is not used up by the first. The "*" route
    // would answer PUT with 201 if the script let one through.
    for (const QByteArray& body : {QByteArray("y=1"), QByteArray("y=2")}) {
        result = send("PUT", QStringLiteral("images"), body);
        QVERIFY(result.finished);
        QCOMPARE(result.error, QNetworkReply::RemoteHostClosedError);
        QVERIFY(result.elapsedMs >= 190);
    }
    QCOMPARE(handled, 1);

    // Without covering resends, the stack's immediate resend (of a fresh client) reaches the handler.
    m_network = std::make_unique<QNetworkAccessManager>();
    // Removes the sticky PUT drop.
    m_server->clearAllReplies();
    SScriptedReply bare = SScriptedReply::dropConnection();
    bare.coverClientResends = false;
    m_server->queueReply("POST", QStringLiteral("/images"), bare);
    m_server->clearRequests();
    result = send("POST", QStringLiteral("images"), "x=3");
    QCOMPARE(result.status, 201);
    // The caller's request is dropped and uses up the queued script. The resend then finds the
    // queue empty and gets 201 from the handler, so the client sees success, the record holds 2
    // and handled goes from 1 to 2.
    QCOMPARE(m_server->requestCount(), 2);
    QCOMPARE(handled, 2);
}

void TestFakeApiServer::replyLostAfterTheChangeWasApplied()
{
    // Stands for the server's stored data. It grows whenever the handler runs, whether or not the
    // client hears of it.
    QStringList stored;
    m_server->addRoute("POST", QStringLiteral("/activities"), [&stored](const SRecordedRequest& request) {
        stored.append(request.formValue(QStringLiteral("description")));
        return SFakeResponse::json(QJsonObject{{QStringLiteral("id"), int(stored.size())}}, 201);
    });

    m_server->queueReply("POST", QStringLiteral("/activities"), SScriptedReply::replyLostAfterApplied());
    SClientResult result = send("POST", QStringLiteral("activities"), "description=first");
    QVERIFY(result.finished);
    QCOMPARE(result.error, QNetworkReply::RemoteHostClosedError);
    // The client got an error, yet the entry is there once: the handler ran, and a resend by the
    // network stack did not add it again.
    QCOMPARE(stored, QStringList{QStringLiteral("first")});
    // Empties the record so that waitForRequests(1) below waits for the next request and is not
    // met by this one.
    m_server->clearRequests();

    // With a delay: applied at once, the connection drops later.
    m_server->queueReply("POST", QStringLiteral("/activities"), SScriptedReply::replyLostAfterApplied(300));
    QNetworkRequest request(m_server->url(QStringLiteral("activities")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = m_network->post(request, QByteArray("description=second"));
    QVERIFY(m_server->waitForRequests(1));
    // The entry is stored as soon as the request is recorded, while the client keeps waiting
    // through the 300 ms. With dropConnection() it would not be stored at all.
    QCOMPARE(stored.size(), 2);
    QVERIFY(!reply->isFinished());
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
    delete reply;

    result = send("POST", QStringLiteral("activities"), "description=third");
    QCOMPARE(result.status, 201);
    // The id is the number of entries, so 3 proves that both lost replies had been applied, each
    // exactly once.
    QCOMPARE(result.body, QByteArray(R"({"id":3})"));
    QCOMPARE(stored, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

void TestFakeApiServer::waitForRequestsIsBounded()
{
    // A request that leaves only once the wait's 200 ms are over: the wait
    // answers false without it, and it reaches the server afterwards. A wait
    // that ran on past its time-out would take it in. The request can only be
    // recorded in a pass of the event loop after the one that sends it, and
    // the wait checks its time-out between passes.
    std::unique_ptr<QNetworkReply> late;
    // The manager is the timer's context object, so the timer cannot fire once the manager is
    // gone.
    QTimer::singleShot(1000, m_network.get(), [this, &late] {
        late.reset(m_network->get(QNetworkRequest(m_server->url(QStringLiteral("late")))));
    });
    QVERIFY(!m_server->waitForRequests(1, 200));
    QCOMPARE(m_server->requestCount(), 0);
    // Begins about 800 ms before the request leaves. The 30 s are an upper limit for a slow
    // machine, as the wait ends when the request is recorded.
    QVERIFY(m_server->waitForRequests("GET", QStringLiteral("/late"), 1, 30000));
    // The pointer is tested first because it is null until the timer has fired.
    QVERIFY(QTest::qWaitFor([&late] { return late && late->isFinished(); }, 5000));
    m_server->clearRequests();

    QNetworkReply* reply = m_network->get(QNetworkRequest(m_server->url(QStringLiteral("a"))));
    QVERIFY(m_server->waitForRequests("GET", QStringLiteral("/a"), 1, 5000));
    // The request for /a is already in the record and must not count for /b, so this wait has to
    // run out its 100 ms.
    QVERIFY(!m_server->waitForRequests("GET", QStringLiteral("/b"), 1, 100));
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    delete reply;
}

// Runs with a QCoreApplication, so no display is needed. The include after it brings in the moc
// code for the Q_OBJECT class, which is defined in this source file.
QTEST_GUILESS_MAIN(TestFakeApiServer)
#include "test_fake_api_server.moc"
