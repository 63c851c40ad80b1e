// The dispatcher against the fake API server: every outcome of a reply, the
// in-flight limit, lost replies, failures without an answer, held projects,
// phantom replies, the bounded wait at shut-down and the waits of the final
// requests, each ending on its own call.
#include "ActivityTestFixture.h"
#include "core/server/resending/CHttpCodeRequestResendPolicy.h"
#include "support/CTestUserSession.h"
#include "support/DatabaseThreadHold.h"
#include "support/LogCapture.h"
#include "tracking/activity/FinalRequests.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTest>

using namespace PN::Test;
using PN::Api::SActivity;
using namespace PN::Server::Request;

namespace {

const QString CreateRoute = QStringLiteral("/projects/:project_id/activities");
const QString TrackRoute = QStringLiteral("/activities/:activity_id/track");

SActivity activity(int projectId, int minute = 0, qint64 keys = -1)
{
    SActivity a;
    a.projectId = projectId;
    a.startTime = QDateTime(QDate(2022, 2, 3), QTime(9, minute));
    a.endTime = a.startTime.addSecs(600);
    a.description = QStringLiteral("Task %1").arg(minute);
    a.keyboardHits = keys;
    a.mouseClicks = -1;
    return a;
}


} // namespace

class TestActivityDispatcher : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ActivityTestFixture> m_f;
    int m_finished = 0; // activity results seen by the communicator

    CAbstractActivityStorage::DbActivity stored(PN::Api::ActivityId id)
    {
        for (const auto& row : m_f->storage->loadAll(ActivityTestFixture::UserEmail))
            if (row.id == id)
                return row;
        return {};
    }

    QList<SRecordedRequest> activityRequests()
    {
        QList<SRecordedRequest> list;
        for (const SRecordedRequest& r : m_f->server.requests())
            if (!r.resendOfDropped && (r.path.contains(QLatin1String("/activities"))))
                list.append(r);
        return list;
    }

private slots:
    void init()
    {
        m_f = std::make_unique<ActivityTestFixture>();
        m_finished = 0;
        connect(m_f->communicator.get(), &CAbstractApiServerCommunicator::requestFinished, this,
                [this](uint, ResultPtr result) {
                    if (result->requestType == CreateActivity || result->requestType == UpdateActivityTrackingData)
                        ++m_finished;
                });
        m_f->addServerUserAndProject();
        m_f->availability->setAvailable(true);
        m_f->announceUser();
        m_f->storage->prepare(ActivityTestFixture::UserEmail);
    }

    void cleanup() { m_f.reset(); }

    void syncWithoutUserOrDataOnlyLogs()
    {
        LogCapture log;
        ActivityTestFixture other;
        other.sync();
        QVERIFY(!log.texts().contains(QStringLiteral("Checking for data to send to the server")));
        m_f->sync();
        QCOMPARE(log.count(QStringLiteral("Checking for data to send to the server")), 1);
        QTest::qWait(200);
        QVERIFY(activityRequests().isEmpty());
    }

    // Each reply's effect on the row, the server id and the signals.
    void outcomeTable_data()
    {
        QTest::addColumn<bool>("update");       // the reply answers an update (else a create)
        QTest::addColumn<int>("status");        // 0: the route's own answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("keys");
        QTest::addColumn<int>("apiId");         // expected stored server id; -1: the server's new id
        QTest::addColumn<bool>("stamped");      // lastSynced set to the read state's stamp
        QTest::addColumn<QString>("expectedSignals");   // counts: synced, apiId, unprocessable, projectDeleted
        QTest::addColumn<int>("requests");      // activity requests of the scripted round
        QTest::addColumn<QString>("line");      // start of a log line written

        const auto row = [](const char* name, bool update, int status, const char* body, qint64 keys, int apiId,
                            bool stamped, const char* counts, int requests, const char* line) {
            QTest::newRow(name) << update << status << QByteArray(body) << keys << apiId << stamped
                                << QString::fromLatin1(counts) << requests << QString::fromLatin1(line);
        };
        row("create 201", false, 0, "", -1, -1, true, "1100", 1, "Received API id");
        row("create 201 with counters", false, 0, "", 9, -1, true, "2100", 2, "Activity update request successful");
        // No server id: the create failed, and the activity is sent again later.
        row("create 201 server id 0", false, 201, R"({"activity": {"id": 0}})", -1, 0, false, "0000", 1,
            "Create activity request");
        row("create 422", false, 422, R"({"message": "invalid"})", -1, 0, false, "0010", 1, "Create activity request");
        row("create 422 existing id", false, 422, R"({"activity": {"existing_id": 4242}})", -1, 4242, false, "1100", 1,
            "Duplicate activity detected, rerouting to API id: 4242");
        row("create 404", false, 404, R"({"message": "gone"})", -1, 0, false, "0001", 1, "Create activity request");
        row("create 500", false, 500, "oops", -1, 0, false, "0000", 1, "Create activity request");
        row("update 200", true, 0, "", -1, -1, true, "1000", 1, "Activity update request successful");
        row("update 422", true, 422, R"({"message": "x"})", -1, -1, false, "0000", 1, "Update activity request");
        row("update 404", true, 404, R"({"message": "gone"})", -1, -1, false, "0010", 1, "Update activity request");
        row("update 503", true, 503, "busy", -1, -1, false, "0000", 1, "Update activity request");
    }

    void outcomeTable()
    {
        QFETCH(bool, update);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, keys);
        QFETCH(int, apiId);
        QFETCH(bool, stamped);
        QFETCH(QString, expectedSignals);
        QFETCH(int, requests);
        QFETCH(QString, line);
        const QString email = ActivityTestFixture::UserEmail;
        m_f->storage->add(email, 1, activity(m_f->projectId, 0, keys));

        int serverId = 0;
        if (update) {
            // The server creates it first; then a local change needs an update.
            m_f->sync();
            QTRY_VERIFY_WITH_TIMEOUT(stored(1).activity.apiId != 0 && m_finished == 1, 15000);
            serverId = stored(1).activity.apiId;
            SActivity changed = stored(1).activity;
            changed.description = QStringLiteral("changed");
            m_f->storage->update(email, 1, changed);
            m_f->server.clearRequests();
            m_finished = 0;
        }
        const qint64 syncedBefore = stored(1).lastSynced.toMSecsSinceEpoch();
        const qint64 stampRead = stored(1).lastChanged.toMSecsSinceEpoch();
        if (status != 0)
            m_f->server.queueReply(update ? "PUT" : "POST", update ? TrackRoute : CreateRoute,
                                          SScriptedReply::respond(status, body));

        QSignalSpy synced(m_f->dispatcher.get(), &CAbstractActivityDispatcher::activitySynced);
        QSignalSpy apiIds(m_f->dispatcher.get(), &CAbstractActivityDispatcher::activityApiIdReceived);
        QSignalSpy unprocessable(m_f->dispatcher.get(), &CAbstractActivityDispatcher::activityUnprocessable);
        QSignalSpy projectDeleted(m_f->dispatcher.get(), &CAbstractActivityDispatcher::projectDeleted);
        LogCapture log;
        m_f->sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_finished, requests, 15000);
        QTest::qWait(100);
        QCOMPARE(activityRequests().size(), requests);

        const auto row = stored(1);
        const int expectedApiId = apiId != -1 ? apiId : update ? serverId : m_f->backend.activities().firstKey();
        QCOMPARE(row.activity.apiId, expectedApiId);
        QCOMPARE(row.lastSynced.toMSecsSinceEpoch(), stamped ? stampRead : syncedBefore);
        const QString counts = QStringLiteral("%1%2%3%4")
                                   .arg(synced.size())
                                   .arg(apiIds.size())
                                   .arg(unprocessable.size())
                                   .arg(projectDeleted.size());
        QCOMPARE(counts, expectedSignals);
        if (!synced.isEmpty())
            QCOMPARE(synced.first().at(1).toULongLong(), qulonglong(stampRead));
        if (!apiIds.isEmpty())
            QCOMPARE(apiIds.first().at(1).toInt(), expectedApiId);
        if (!projectDeleted.isEmpty())
            QCOMPARE(projectDeleted.first().at(0).toInt(), m_f->projectId);
        bool seen = false;
        for (const QString& text : log.texts())
            seen = seen || text.startsWith(line);
        QVERIFY2(seen, qPrintable(log.texts().join(u'\n')));
        if (status >= 500)
            QCOMPARE(log.levelOf(log.texts().filter(QStringLiteral("failed with HTTP code %1").arg(status)).value(0)),
                     QxtLogger::WarningLevel);
    }

    // Requests under way never exceed 8; an unchanged activity under way is not sent again.
    void atMostEightInFlight()
    {
        m_f->moveToDatabaseThread();
        const QString email = ActivityTestFixture::UserEmail;
        for (int i = 0; i < 20; ++i)
            m_f->storage->add(email, 100 + i, activity(m_f->projectId, i));
        int inFlight = 0;
        int maxInFlight = 0;
        int sentTotal = 0;
        connect(m_f->communicator.get(), &CAbstractApiServerCommunicator::uploadStarted, this,
                [&](const CAbstractApiRequest*) {
                    ++sentTotal;
                    maxInFlight = qMax(maxInFlight, ++inFlight);
                });
        connect(m_f->communicator.get(), &CAbstractApiServerCommunicator::requestFinished, this,
                [&](uint, ResultPtr) { --inFlight; });
        m_f->server.setReply("POST", CreateRoute, SScriptedReply::handle(4000));

        m_f->sync();
        QTRY_COMPARE_WITH_TIMEOUT(sentTotal, 8, 10000);
        m_f->sync(); // same content under way: nothing new
        QTest::qWait(400);
        QCOMPARE(sentTotal, 8);
        QCOMPARE(inFlight, 8);
        // (the network access manager itself opens at most six connections per host)
        QVERIFY(activityRequests().size() <= 8);

        // The replies let the queued creates go, still eight at a time.
        QTRY_COMPARE_WITH_TIMEOUT(m_f->backend.activities().size(), 20, 60000);
        QDeadlineTimer deadline(60000);
        auto left = m_f->storage->loadUnsynced(email);
        while (!left.empty() && !deadline.hasExpired()) {
            QTest::qWait(50);
            left = m_f->storage->loadUnsynced(email);
        }
        if (!left.empty()) {
            // Which confirmations were lost, should this ever fail again.
            QStringList rows;
            for (const auto& a : left)
                rows.append(QStringLiteral("%1 api %2 synced %3 changed %4")
                                .arg(a.id)
                                .arg(a.activity.apiId)
                                .arg(a.lastSynced.toMSecsSinceEpoch())
                                .arg(a.lastChanged.toMSecsSinceEpoch()));
            QFAIL(qPrintable(rows.join(QStringLiteral("; "))));
        }
        QCOMPARE(activityRequests().size(), 20);
        QVERIFY2(maxInFlight <= 8, qPrintable(QString::number(maxInFlight)));
    }

    // A change while the create is under way is sent as one update with the new server id.
    void changeDuringCreateFollowsAsUpdate()
    {
        const QString email = ActivityTestFixture::UserEmail;
        m_f->storage->add(email, 5, activity(m_f->projectId));
        m_f->server.queueReply("POST", CreateRoute, SScriptedReply::handle(800));
        m_f->sync();
        QVERIFY(m_f->server.waitForRequests(1, 10000));
        SActivity changed = activity(m_f->projectId);
        changed.description = QStringLiteral("new text");
        m_f->storage->update(email, 5, changed);
        m_f->sync();
        m_f->sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_finished, 2, 15000);
        QTest::qWait(200);
        const auto requests = activityRequests();
        QCOMPARE(requests.size(), 2);
        const int serverId = m_f->backend.activities().firstKey();
        QCOMPARE(requests[1].path, QStringLiteral("/activities/%1/track").arg(serverId));
        QCOMPARE(requests[1].formValue(QStringLiteral("description")), QStringLiteral("new text"));
        QVERIFY(m_f->storage->loadUnsynced(email).empty());
    }

    // The server stored the create but the reply was lost: the next sync does not create a second one.
    void lostReplyReroutedToExistingActivity()
    {
        const QString email = ActivityTestFixture::UserEmail;
        m_f->storage->add(email, 7, activity(m_f->projectId, 0, 4));
        m_f->server.queueReply("POST", CreateRoute, SScriptedReply::replyLostAfterApplied());
        LogCapture log;
        m_f->sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, 15000);
        QCOMPARE(m_f->backend.activities().size(), 1);
        QVERIFY(log.texts().filter(QStringLiteral("failed (activity id: 7), retrying")).size() == 1);

        // The next sync comes later than a client's own immediate resend would.
        QTest::qWait(500);
        m_f->sync();
        QTRY_VERIFY_WITH_TIMEOUT(m_f->storage->loadUnsynced(email).empty(), 60000);
        const int serverId = m_f->backend.activities().firstKey();
        QCOMPARE(m_f->backend.activities().size(), 1);
        QCOMPARE(stored(7).activity.apiId, serverId);
        QCOMPARE(log.count(QStringLiteral("Duplicate activity detected, rerouting to API id: %1").arg(serverId)), 1);
        // The counters went with an update to the one activity.
        QCOMPARE(m_f->backend.activities().first().updateCount, 1);
    }

    // A failure without an answer waits for the server's return instead of looping.
    void failureWithoutAnswerWaitsForServer()
    {
        const QString email = ActivityTestFixture::UserEmail;
        m_f->storage->add(email, 8, activity(m_f->projectId));
        m_f->server.setReply("POST", CreateRoute, SScriptedReply::dropConnection());
        m_f->sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, 15000);
        QTest::qWait(1000);
        QCOMPARE(m_finished, 1);
        QCOMPARE(activityRequests().size(), 1);

        m_f->server.clearReplies("POST", CreateRoute);
        m_f->availability->setAvailable(false);
        m_f->availability->setAvailable(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_f->backend.activities().size(), 1, 15000);
        const auto requests = activityRequests();
        QCOMPARE(requests.last().formValue(QStringLiteral("offline_type")), QStringLiteral("2"));
    }

    // Requests that failed without an answer and wait in the resend policy
    // leave their slots to other work, and go again as soon as one request
    // gets through: neither waits out the others' back-off.
    void waitingResendsHoldNoSlot()
    {
        auto session = std::make_shared<CTestUserSession>();
        session->setAuthenticated(true);
        // Ten minutes, a step of the program's back-off, far beyond this test.
        m_f->communicator->setRequestResendPolicy(
            new CHttpCodeRequestResendPolicy(session, m_f->availability, {600000}));
        m_f->moveToDatabaseThread();
        const QString email = ActivityTestFixture::UserEmail;
        QSignalSpy waiting(m_f->communicator.get(), &CAbstractApiServerCommunicator::requestQueuedForResending);
        m_f->server.setReply("POST", CreateRoute, SScriptedReply::dropConnection());
        for (int i = 0; i < 10; ++i)
            m_f->storage->add(email, 200 + i, activity(m_f->projectId, i));
        LogCapture log;
        m_f->sync();
        // All ten were sent and wait, the two beyond the eight slots as well.
        QTRY_COMPARE_WITH_TIMEOUT(waiting.count(), 10, 30000);
        QCOMPARE(m_f->backend.activities().size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(log.texts().filter(QStringLiteral("waits to be sent again")).size(), 10, 5000);

        // The server answers again (later than Qt's own immediate repeat of a
        // dropped request, which the fake server drops as well): an activity
        // started meanwhile goes at once, and its success sends the waiting ones.
        QTest::qWait(500);
        m_f->server.clearReplies("POST", CreateRoute);
        m_f->storage->add(email, 300, activity(m_f->projectId, 30));
        m_f->sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_f->backend.activities().size(), 11, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_f->storage->loadUnsynced(email).empty(), 20000);
        // Each was created once.
        QCOMPARE(m_f->backend.activities().size(), 11);
    }

    // A waiting update that a newer one of the same activity replaces leaves
    // nothing behind that would count as under way.
    void supersededResendLeavesNoEntry()
    {
        auto session = std::make_shared<CTestUserSession>();
        session->setAuthenticated(true);
        m_f->communicator->setRequestResendPolicy(
            new CHttpCodeRequestResendPolicy(session, m_f->availability, {600000}));
        const QString email = ActivityTestFixture::UserEmail;
        m_f->storage->add(email, 40, activity(m_f->projectId));
        m_f->sync();
        QTRY_VERIFY_WITH_TIMEOUT(m_f->storage->loadUnsynced(email).empty(), 15000);

        QSignalSpy waiting(m_f->communicator.get(), &CAbstractApiServerCommunicator::requestQueuedForResending);
        QSignalSpy dropped(m_f->communicator.get(), &CAbstractApiServerCommunicator::requestDropped);
        m_f->server.setReply("PUT", TrackRoute, SScriptedReply::dropConnection());
        SActivity changed = stored(40).activity;
        for (int minute = 1; minute <= 2; ++minute) {
            changed.endTime = changed.endTime.addSecs(60);
            m_f->storage->update(email, 40, changed);
            m_f->sync();
            QTRY_COMPARE_WITH_TIMEOUT(waiting.count(), minute, 15000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, 5000);

        m_f->server.clearReplies("PUT", TrackRoute);
        changed.endTime = changed.endTime.addSecs(60);
        m_f->storage->update(email, 40, changed);
        m_f->sync();
        QTRY_VERIFY_WITH_TIMEOUT(m_f->storage->loadUnsynced(email).empty(), 15000);
        // The newest state went through and replaced the waiting one as well.
        QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 2, 5000);
        QCOMPARE(m_finished, 2);
        LogCapture log;
        m_f->dispatcher->finishRemainingRequests();
        QVERIFY2(log.texts().contains(QStringLiteral("No pending request(s) remaining")),
                 qPrintable(log.texts().join(QLatin1Char('\n'))));
    }

    // Creates queued while the server was not yet known to be available go when it is.
    void queuedBeforeAvailableSentWhenAvailable()
    {
        m_f->availability->setAvailable(false);
        m_f->storage->add(ActivityTestFixture::UserEmail, 9, activity(m_f->projectId));
        m_f->sync();
        QTest::qWait(300);
        QVERIFY(activityRequests().isEmpty());
        m_f->availability->setAvailable(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_f->backend.activities().size(), 1, 15000);
    }

    // 404 on a create: the project's creates wait until the project list was checked.
    void missingProjectHoldsCreates()
    {
        const QString email = ActivityTestFixture::UserEmail;
        m_f->storage->add(email, 1, activity(m_f->projectId, 0));
        m_f->storage->add(email, 2, activity(m_f->projectId, 1));
        m_f->server.setReply("POST", CreateRoute, SScriptedReply::respond(404, R"({"message": "gone"})"));
        QSignalSpy projectDeleted(m_f->dispatcher.get(), &CAbstractActivityDispatcher::projectDeleted);
        m_f->sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_finished, 2, 15000);
        QTest::qWait(300);
        const int sent = activityRequests().size();
        QCOMPARE(sent, 2);
        // The first 404 drops the project's other entry: its reply is a phantom.
        QCOMPARE(projectDeleted.size(), 1);
        m_f->sync();
        QTest::qWait(500);
        QCOMPARE(activityRequests().size(), sent);
        QCOMPARE(m_f->storage->loadAll(email).size(), std::size_t(2)); // nothing deleted here

        m_f->server.clearReplies("POST", CreateRoute);
        m_f->onDispatcherThread([this] { m_f->dispatcher->releaseHeldProjects(); });
        m_f->sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_f->backend.activities().size(), 2, 15000);
    }

    void phantomReplyAfterClear()
    {
        m_f->storage->add(ActivityTestFixture::UserEmail, 3, activity(m_f->projectId));
        m_f->server.queueReply("POST", CreateRoute, SScriptedReply::handle(500));
        QSignalSpy synced(m_f->dispatcher.get(), &CAbstractActivityDispatcher::activitySynced);
        LogCapture log;
        m_f->sync();
        QVERIFY(m_f->server.waitForRequests(1, 10000));
        emit m_f->user->signedOff();
        QTRY_COMPARE_WITH_TIMEOUT(m_finished, 1, 15000);
        const int serverId = m_f->backend.activities().firstKey();
        const QStringList phantom = log.texts().filter(QStringLiteral("Received phantom create activity request"));
        QCOMPARE(phantom.size(), 1);
        QVERIFY(phantom[0].endsWith(
            QStringLiteral("success: YES, response code: 201, apiId: %1, existingId: 0").arg(serverId)));
        QCOMPARE(synced.size(), 0);
        QCOMPARE(stored(3).activity.apiId, 0);
    }

    void requestLogLine()
    {
        m_f->storage->add(ActivityTestFixture::UserEmail, 4, activity(m_f->projectId));
        m_f->server.queueReply("POST", CreateRoute, SScriptedReply::noAnswer());
        LogCapture log;
        m_f->sync();
        const QStringList sent = log.texts().filter(QStringLiteral("Sent create activity request (id: "));
        QCOMPARE(sent.size(), 1);
        const SActivity a = activity(m_f->projectId);
        QVERIFY2(sent[0].contains(QStringLiteral("), activity id: 4, [%1 - %2], activity API id: 0, description: "
                                                 "\"Task 0\", last changed: ")
                                      .arg(a.startTime.toString(Qt::TextDate), a.endTime.toString(Qt::TextDate))),
                 qPrintable(sent[0]));
        QVERIFY(sent[0].endsWith(QStringLiteral(", last synced: never, offline: 0, keys: -1, clicks: -1")));
    }

    // Shut-down: the waiting lines, then "All done": the dispatcher's call
    // returned inside the quit's bound. An unanswered request is given up at
    // the dispatcher's own limit, not before it; a request answered meanwhile
    // ends the wait once its answer was handled.
    void finalRequestsBounded_data()
    {
        QTest::addColumn<int>("pending");   // 0 none, 1 never answered, 2 answered after 1 s
        QTest::newRow("nothing pending") << 0;
        QTest::newRow("request unanswered") << 1;
        QTest::newRow("request answered later") << 2;
    }

    void finalRequestsBounded()
    {
        QFETCH(int, pending);
        m_f->moveToDatabaseThread();
        if (pending != 0) {
            m_f->storage->add(ActivityTestFixture::UserEmail, 6, activity(m_f->projectId));
            m_f->server.setReply("POST", CreateRoute,
                                 pending == 1 ? SScriptedReply::noAnswer() : SScriptedReply::handle(1000));
            m_f->sync();
            QVERIFY(m_f->server.waitForRequests(1, 10000));
        }
        QSignalSpy created(m_f->dispatcher.get(), &CAbstractActivityDispatcher::activityApiIdReceived);
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        PN::Tracking::waitForFinalActivityRequests(m_f->dispatcher.get());
        const qint64 elapsed = timer.elapsed();
        const QString verdict = pending == 1 ? QStringLiteral("Some sent requests remained unconfirmed, but the time is out")
                                             : QStringLiteral("No pending request(s) remaining");
        const QStringList texts = log.texts();
        const qsizetype waiting = texts.indexOf(QStringLiteral("Waiting on final requests to finish..."));
        QVERIFY(waiting >= 0);
        QVERIFY2(texts.indexOf(verdict) > waiting, qPrintable(texts.join(QLatin1Char('\n'))));
        // The dispatcher's call ran once, and the wait ended on its return.
        QCOMPARE(log.count(verdict), 1);
        QVERIFY(texts.indexOf(QStringLiteral("All done")) > texts.indexOf(verdict));
        if (pending == 1) {
            // Given up while the server still held the request unanswered; a
            // precise timer never ends the dispatcher's 3 s early.
            QCOMPARE(m_f->server.openConnectionCount(), 1);
            QVERIFY2(elapsed >= 3000, qPrintable(QString::number(elapsed)));
        }
        if (pending == 2)
            QCOMPARE(created.size(), 1);   // handled before the wait ended
    }

    // Each wait for the final requests ends on its own call's return or its
    // own time-out: not on another wait's call, and never once its context is
    // gone. The database thread is held so that the calls run when the test
    // lets them.
    void finalRequestWaitsAreTheirOwn()
    {
        m_f->moveToDatabaseThread();
        struct SWait
        {
            QObject context;
            bool ended = false;
        };
        const auto start = [this](SWait& wait, PN::Tracking::EFinalRequestsOccasion occasion, int timeoutMs) {
            PN::Tracking::finishFinalActivityRequests(
                m_f->dispatcher.get(), occasion, &wait.context, [&wait] { wait.ended = true; }, timeoutMs);
        };
        using PN::Tracking::EFinalRequestsOccasion;
        LogCapture log;

        // A quit's wait begins while a sign-out's waits: the sign-out's call
        // returns first (it is first in line) and must not end the quit's.
        CDatabaseThreadHold first(*m_f->database);
        QVERIFY(first.waitUntilHeld());
        SWait signOut;
        start(signOut, EFinalRequestsOccasion::SignOut, 20000);
        CDatabaseThreadHold between(*m_f->database);
        SWait quit;
        start(quit, EFinalRequestsOccasion::Quit, 20000);
        QCoreApplication::processEvents();
        QVERIFY(!signOut.ended && !quit.ended);
        first.release();
        QTRY_VERIFY_WITH_TIMEOUT(signOut.ended, 20000);
        QVERIFY(between.waitUntilHeld());
        QCoreApplication::processEvents();
        QVERIFY(!quit.ended);
        QCOMPARE(log.count(QStringLiteral("Final requests done before the sign-out")), 1);
        between.release();
        QTRY_VERIFY_WITH_TIMEOUT(quit.ended, 20000);
        QCOMPARE(log.count(QStringLiteral("All done")), 1);

        // A wait whose context goes first runs nothing: neither at its
        // time-out, which passes before the later wait's, nor when its call
        // returns, before the last wait's call does.
        CDatabaseThreadHold held(*m_f->database);
        QVERIFY(held.waitUntilHeld());
        bool goneRan = false;
        auto gone = std::make_unique<QObject>();
        PN::Tracking::finishFinalActivityRequests(
            m_f->dispatcher.get(), EFinalRequestsOccasion::Quit, gone.get(), [&goneRan] { goneRan = true; }, 50);
        gone.reset();
        SWait timedOut;
        start(timedOut, EFinalRequestsOccasion::Quit, 200);
        QTRY_VERIFY_WITH_TIMEOUT(timedOut.ended, 20000);
        QCOMPARE(log.count(QStringLiteral("The final requests did not finish within 200 ms at quit: the database "
                                          "thread had not reached them, still busy with earlier work")),
                 1);
        held.release();
        SWait last;
        start(last, EFinalRequestsOccasion::Quit, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(last.ended, 20000);
        QVERIFY(!goneRan);
        QCOMPARE(log.count(QStringLiteral("All done")), 2);
        QCOMPARE(log.count(QStringLiteral("The final requests did not finish within 50 ms at quit: the database "
                                          "thread had not reached them, still busy with earlier work")),
                 0);
    }
};

QTEST_MAIN(TestActivityDispatcher)
#include "test_activity_dispatcher.moc"
