// The upload monitor counts the requests the communicator really sends to the
// fake server (pings excepted) and the uploads reported to it, and starts over
// at sign-in and when the server becomes unreachable.
#include "ProjectsFixture.h"

#include "core/projects/CUploadMonitor.h"
#include "core/server/CCreateActivityRequest.h"
#include "core/server/CGetProjectListRequest.h"
#include "core/server/CPingRequest.h"

#include <QSignalSpy>
#include <QTest>

using namespace PN::Test;

// Tests the monitor from two sides: through requests that the communicator sends, and through
// direct calls to its counting methods. The direct calls need no sign-in and give exact counts.
class TestUploadMonitor : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<ProjectsFixture>();
        // Built on the objects of the fixture and therefore after it. Requests sent through that
        // communicator, changes of that availability and sign-ins of that user are what drives the
        // monitor.
        m_monitor = std::make_shared<CUploadMonitor>(
            CUploadMonitor::Deps(m_fixture->communicator, m_fixture->availability, m_fixture->user));
    }
    void cleanup()
    {
        // The monitor goes first, as it was made from objects that belong to the fixture.
        m_monitor.reset();
        m_fixture.reset();
    }

    void countsRealRequestsPerProjectAndInTotal()
    {
        const int userId = m_fixture->backend.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        const int project = m_fixture->backend.addProject(QStringLiteral("Alpha"), userId);
        QVERIFY(m_fixture->signIn(QStringLiteral("ann@example.com")));

        // The spies start after the sign-in, so the requests made by it and the reset that comes
        // with it are not in the counts.
        QSignalSpy status(m_monitor.get(), &CAbstractUploadMonitor::uploadStatusChanged);
        QSignalSpy started(m_monitor.get(), &CAbstractUploadMonitor::globalUploadStarted);
        QSignalSpy stopped(m_monitor.get(), &CAbstractUploadMonitor::globalUploadStopped);
        // Both requests must still be unanswered when the monitor is asked below. With immediate
        // replies they could be over before the first check.
        m_fixture->server.queueReply("POST", QStringLiteral("/projects/*"), SScriptedReply::handle(800));
        m_fixture->server.queueReply("GET", QStringLiteral("/projects"), SScriptedReply::handle(800));

        PN::Api::SActivity activity;
        activity.projectId = project;
        activity.startTime = QDateTime::currentDateTime();
        activity.offlineType = 1;
        m_fixture->communicator->sendRequest(new CCreateActivityRequest(activity), 40000);
        m_fixture->communicator->sendRequest(new CGetProjectListRequest, 40000);
        // Waits until both have reached the server, so that the checks see two running requests
        // and not one.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->server.requestCount() >= 2, 10000);
        QVERIFY(m_monitor->isGlobalUploadActive());
        QVERIFY(m_monitor->isUploadActive(project));
        // The list request belongs to no project. It counts in the total, but project 0 is never
        // reported as active.
        QVERIFY(!m_monitor->isUploadActive(0));
        // Two requests are running, yet the total started once. There is also a single status
        // change, because only the create names a project.
        QCOMPARE(started.count(), 1);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toInt(), project);
        QCOMPARE(status.at(0).at(1).toBool(), true);

        QTRY_VERIFY_WITH_TIMEOUT(!m_monitor->isGlobalUploadActive(), 15000);
        QCOMPARE(stopped.count(), 1);
        // One change for the start and one for the end of the create; the list request adds none.
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(1).at(1).toBool(), false);
        QVERIFY(!m_monitor->isUploadActive(project));
    }

    void pingsAreNotCounted()
    {
        QSignalSpy started(m_monitor.get(), &CAbstractUploadMonitor::globalUploadStarted);
        QSignalSpy stopped(m_monitor.get(), &CAbstractUploadMonitor::globalUploadStopped);
        // Set when the ping is over. The counts of 0 are compared only then, because a wrong
        // signal could also come at the end of the request.
        bool finished = false;
        connect(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished, this,
                [&finished] { finished = true; });
        m_fixture->server.queueReply("GET", QStringLiteral("/ping"), SScriptedReply::handle(300));
        m_fixture->communicator->sendRequest(new CPingRequest, 10000);
        QVERIFY(m_fixture->server.waitForRequests(1, 10000));
        // Asked while the ping has reached the server, which is when a counted request would show.
        QVERIFY(!m_monitor->isGlobalUploadActive());
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QCOMPARE(started.count(), 0);
        QCOMPARE(stopped.count(), 0);
    }

    void reportedUploadsSignalAtFirstStartAndLastEnd()
    {
        QSignalSpy status(m_monitor.get(), &CAbstractUploadMonitor::uploadStatusChanged);
        QSignalSpy started(m_monitor.get(), &CAbstractUploadMonitor::globalUploadStarted);
        QSignalSpy stopped(m_monitor.get(), &CAbstractUploadMonitor::globalUploadStopped);
        // The counts run as follows: project 7 goes to 1 and 2, then the upload without a project
        // makes the total 3. Two removals bring 7 to 0 and the total to 1, and removing 0 ends the
        // total. Signals come only where a count leaves or reaches 0.
        m_monitor->addUpload(7);
        // setUploadActive() counts like addUpload() and removeUpload(), so the two ways can be
        // mixed for one project.
        m_monitor->setUploadActive(7, true);
        m_monitor->addUpload(0); // a request without a project: only the total
        QCOMPARE(status.count(), 1);
        QCOMPARE(started.count(), 1);
        QVERIFY(!m_monitor->isUploadActive(0));
        m_monitor->removeUpload(7);
        QCOMPARE(status.count(), 1);
        m_monitor->setUploadActive(7, false);
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(1), (QList<QVariant>{7, false}));
        QCOMPARE(stopped.count(), 0);
        m_monitor->removeUpload(0);
        QCOMPARE(stopped.count(), 1);

        // A removal without a matching addition emits nothing and counts stay at 0.
        m_monitor->removeUpload(7);
        // Project 7 was counted before and is back at 0, while 8 was never known. Both must be
        // ignored.
        m_monitor->removeUpload(8);
        QCOMPARE(status.count(), 2);
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!m_monitor->isGlobalUploadActive());
        // Shows that the counts did not fall below 0. From -1 this addition would only reach 0,
        // and neither signal would come.
        m_monitor->addUpload(7);
        QCOMPARE(started.count(), 2);
        QCOMPARE(status.count(), 3);
    }

    void losingTheServerResetsTheCounts()
    {
        m_monitor->addUpload(3);
        m_monitor->addUpload(4);
        m_monitor->addUpload(4);
        // Created after the additions, so only what the reset emits is counted.
        QSignalSpy status(m_monitor.get(), &CAbstractUploadMonitor::uploadStatusChanged);
        QSignalSpy stopped(m_monitor.get(), &CAbstractUploadMonitor::globalUploadStopped);
        m_fixture->availability->setAvailable(false);
        QCOMPARE(stopped.count(), 1);
        // The reset announces the end of the total once but sends no status change for projects 3
        // and 4. Whoever shows the state per project has to ask again or follow the global signal.
        QCOMPARE(status.count(), 0);
        QVERIFY(!m_monitor->isGlobalUploadActive());
        QVERIFY(!m_monitor->isUploadActive(3));
        QVERIFY(!m_monitor->isUploadActive(4));
        // The ends of uploads that the reset already dropped still come in later. They must
        // neither signal a second stop nor push a count below 0.
        m_monitor->removeUpload(3);
        m_monitor->removeUpload(4);
        m_monitor->removeUpload(4);
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(status.count(), 0);
        // Becoming reachable again resets nothing.
        m_fixture->availability->setAvailable(true);
        QCOMPARE(stopped.count(), 1);
    }

    void signingInResetsTheCounts()
    {
        m_fixture->backend.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        m_monitor->addUpload(3);
        QSignalSpy stopped(m_monitor.get(), &CAbstractUploadMonitor::globalUploadStopped);
        QSignalSpy aboutToSignIn(m_fixture->user.get(), &CUser::aboutToSignIn);
        // Starts as true so that the test fails if the handler below never runs.
        bool activeAtSignIn = true;
        // Looks while signedIn is being delivered: the old count must be gone by then, not just
        // some time after the sign-in.
        connect(m_fixture->user.get(), &CUser::signedIn, this,
                [this, &activeAtSignIn] { activeAtSignIn = m_monitor->isUploadActive(3); });
        QVERIFY(m_fixture->signIn(QStringLiteral("ann@example.com")));
        QCOMPARE(aboutToSignIn.count(), 1);
        QVERIFY(!activeAtSignIn);
        // No exact number, because requests sent in the course of the sign-in may start and stop
        // the total again.
        QVERIFY(stopped.count() >= 1);
    }

    // Pending images belong to the snapshot manager's count: a change of
    // pending or not signals once, and no reset of the running uploads clears it.
    void pendingUploadsSignalOnChangeAndSurviveResets()
    {
        QSignalSpy pending(m_monitor.get(), &CAbstractUploadMonitor::pendingUploadsChanged);
        // From 0 to 2 is a change and signals; from 2 to 3 uploads are still pending and nothing
        // is sent.
        m_monitor->setPendingUploadCount(2);
        m_monitor->setPendingUploadCount(3);
        QVERIFY(m_monitor->hasPendingUploads());
        QCOMPARE(pending.count(), 1);
        QCOMPARE(pending.at(0).at(0).toBool(), true);
        // Waiting images are not running uploads, so the total stays inactive.
        QVERIFY(!m_monitor->isGlobalUploadActive());

        m_fixture->availability->setAvailable(false);
        QVERIFY(m_monitor->hasPendingUploads());
        m_monitor->setPendingUploadCount(0);
        QVERIFY(!m_monitor->hasPendingUploads());
        QCOMPARE(pending.count(), 2);
        QCOMPARE(pending.at(1).at(0).toBool(), false);
        // A negative count is treated as none. After the 0 above this is no change and sends no
        // signal.
        m_monitor->setPendingUploadCount(-1);
        QCOMPARE(pending.count(), 2);
    }

private:
    std::unique_ptr<ProjectsFixture> m_fixture;
    // Declared after the fixture and so destroyed before it, in the same order as in cleanup().
    std::shared_ptr<CUploadMonitor> m_monitor;
};

QTEST_MAIN(TestUploadMonitor)
#include "test_upload_monitor.moc"
