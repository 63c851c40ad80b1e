// Manual time entries reach the fake server as manual create-activity
// requests, one at a time and in the order they were added; a sign-off drops
// what is still queued, and what is queued at quit is logged.
#include "ProjectsFixture.h"

#include "core/projects/CManualTimeEntrySubmitter.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

using namespace PN::Test;
using PN::Common::SManualTimeEntry;
using ResultPtr = std::shared_ptr<const PN::Server::Request::SApiRequestResult>;

class TestManualTimeEntrySubmitter : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<ProjectsFixture>();
        m_userId = m_fixture->backend.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        m_project = m_fixture->backend.addProject(QStringLiteral("Alpha"), m_userId);
        m_submitter = std::make_shared<CManualTimeEntrySubmitter>(
            CManualTimeEntrySubmitter::Deps(m_fixture->communicator, m_fixture->availability, m_fixture->user));
        QVERIFY(m_fixture->signIn(QStringLiteral("ann@example.com")));
        m_fixture->server.clearRequests();
    }
    void cleanup()
    {
        m_submitter.reset();
        m_fixture.reset();
    }

    void entryGoesOutAsManualActivity()
    {
        QSignalSpy added(m_submitter.get(), &CAbstractManualTimeEntrySubmitter::manualTimeEntryAdded);
        QSignalSpy progress(m_submitter.get(),
                            &CAbstractManualTimeEntrySubmitter::manualTimeEntryAddingInProgressChanged);
        const SManualTimeEntry entry{m_project, 90, QDateTime::currentDateTime().addDays(-1), QStringLiteral("Review")};
        m_submitter->addEntry(entry);
        QVERIFY(m_submitter->isAddingInProgress());
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 15000);
        QCOMPARE(added.at(0).at(0).value<SManualTimeEntry>(), entry);
        QCOMPARE(progress.count(), 2);
        QCOMPARE(progress.at(0).at(0).toBool(), true);
        QCOMPARE(progress.at(1).at(0).toBool(), false);
        QVERIFY(!m_submitter->isAddingInProgress());

        const auto posts = m_fixture->server.requests("POST", QStringLiteral("/projects/:id/activities"));
        QCOMPARE(posts.size(), 1);
        const SRecordedRequest& post = posts.at(0);
        QCOMPARE(post.path, QStringLiteral("/projects/%1/activities").arg(m_project));
        QCOMPARE(post.formValue(QStringLiteral("offline_type")), QStringLiteral("1"));
        QCOMPARE(post.formValue(QStringLiteral("seconds")), QStringLiteral("5400"));
        QCOMPARE(post.formValue(QStringLiteral("description")), QStringLiteral("Review"));
        QCOMPARE(QDateTime::fromString(post.formValue(QStringLiteral("start_time")), Qt::ISODate).toSecsSinceEpoch(),
                 entry.startTime.toSecsSinceEpoch());
        QVERIFY(!post.hasFormValue(QStringLiteral("end_time")));
        QVERIFY(post.hasFormValue(QStringLiteral("access_token")));
    }

    void refusedEntryIsReportedOnce()
    {
        QSignalSpy failed(m_submitter.get(), &CAbstractManualTimeEntrySubmitter::manualTimeEntrySubmittingFailed);
        QSignalSpy added(m_submitter.get(), &CAbstractManualTimeEntrySubmitter::manualTimeEntryAdded);
        LogCapture log;
        m_submitter->addEntry({4242, 0, QDateTime::currentDateTime(), QString()}); // no such project: 404
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
        QCOMPARE(added.count(), 0);
        QVERIFY(!m_submitter->isAddingInProgress());
        const auto posts = m_fixture->server.requests("POST", QStringLiteral("/projects/:id/activities"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.at(0).formValue(QStringLiteral("seconds")), QStringLiteral("0"));
        bool logged = false;
        for (const QString& text : log.texts())
            logged = logged || text.startsWith(QStringLiteral("Failed to add manual time entry (request id: "));
        QVERIFY(logged);
    }

    // Entries added while unreachable, or while another is in flight, go out
    // in order and each only after the previous answer.
    void entriesGoOutInOrderOneAtATime_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("unreachable") << false;
        QTest::newRow("while in flight") << true;
    }
    void entriesGoOutInOrderOneAtATime()
    {
        QFETCH(bool, reachable);
        QSignalSpy added(m_submitter.get(), &CAbstractManualTimeEntrySubmitter::manualTimeEntryAdded);
        QSignalSpy progress(m_submitter.get(),
                            &CAbstractManualTimeEntrySubmitter::manualTimeEntryAddingInProgressChanged);
        QList<int> answeredWhenSent;
        connect(&m_fixture->server, &FakeApiServer::requestReceived, this,
                [&](const SRecordedRequest& request) {
                    if (request.verb == "POST")
                        answeredWhenSent.append(int(added.count()));
                });
        m_fixture->server.setReply("POST", QStringLiteral("/projects/*"), SScriptedReply::handle(400));
        m_fixture->availability->setAvailable(reachable);

        const QDateTime start = QDateTime::currentDateTime().addDays(-2);
        const SManualTimeEntry first{m_project, 30, start, QStringLiteral("first")};
        const SManualTimeEntry second{m_project, 45, start.addSecs(7200), QStringLiteral("second")};
        m_submitter->addEntry(first);
        m_submitter->addEntry(second);
        if (!reachable) {
            QCOMPARE(progress.count(), 0);
            m_fixture->availability->setAvailable(true);
        }
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 2, 20000);
        QCOMPARE(added.at(0).at(0).value<SManualTimeEntry>(), first);
        QCOMPARE(added.at(1).at(0).value<SManualTimeEntry>(), second);
        QCOMPARE(answeredWhenSent, (QList<int>{0, 1}));
        const auto posts = m_fixture->server.requests("POST", QStringLiteral("/projects/:id/activities"));
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.at(0).formValue(QStringLiteral("description")), QStringLiteral("first"));
        QCOMPARE(posts.at(1).formValue(QStringLiteral("description")), QStringLiteral("second"));
        QVERIFY(!m_submitter->isAddingInProgress());
        QCOMPARE(progress.last().at(0).toBool(), false);
    }

    // Queued entries belong to the user who made them: a sign-off drops them
    // with a log line each, so none goes out under the next user's token.
    void signOffDropsQueuedEntries()
    {
        m_fixture->backend.addUser(QStringLiteral("bob@example.com"), QStringLiteral("secret"));
        QSignalSpy added(m_submitter.get(), &CAbstractManualTimeEntrySubmitter::manualTimeEntryAdded);
        QSignalSpy progress(m_submitter.get(),
                            &CAbstractManualTimeEntrySubmitter::manualTimeEntryAddingInProgressChanged);
        m_fixture->server.setReply("POST", QStringLiteral("/projects/*"), SScriptedReply::handle(1500));
        m_submitter->addEntry({m_project, 10, QDateTime::currentDateTime().addDays(-3), QStringLiteral("sent")});
        m_submitter->addEntry({m_project, 20, QDateTime::currentDateTime().addDays(-4), QStringLiteral("waits")});
        QVERIFY(m_fixture->server.waitForRequests("POST", QStringLiteral("/projects/*"), 1, 10000));
        bool firstAnswered = false;
        connect(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::requestFinished, this,
                [&firstAnswered](uint, ResultPtr result) {
                    firstAnswered = firstAnswered || result->requestType == PN::Server::Request::CreateActivity;
                });
        m_fixture->availability->setAvailable(false);
        m_submitter->addEntry({m_project, 30, QDateTime::currentDateTime().addDays(-5), QStringLiteral("offline")});

        LogCapture log;
        progress.clear();
        m_fixture->availability->setAvailable(true);
        QVERIFY(m_fixture->signOff());
        QVERIFY(!m_submitter->isAddingInProgress());
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toBool(), false);
        int dropped = 0;
        for (const QString& text : log.texts())
            dropped += text.startsWith(QStringLiteral("Dropping queued manual time entry request at sign-off")) ? 1 : 0;
        QCOMPARE(dropped, 2);

        QVERIFY(m_fixture->signIn(QStringLiteral("bob@example.com")));
        m_fixture->availability->setAvailable(false);
        m_fixture->availability->setAvailable(true);
        // The first entry's answer arrives after the sign-off and is ignored;
        // nothing follows it.
        QTRY_VERIFY_WITH_TIMEOUT(firstAnswered, 15000);
        QCoreApplication::processEvents();
        const auto posts = m_fixture->server.requests("POST", QStringLiteral("/projects/:id/activities"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.at(0).formValue(QStringLiteral("description")), QStringLiteral("sent"));
        QCOMPARE(added.count(), 0);
    }

    void entriesQueuedAtQuitAreLogged()
    {
        m_fixture->availability->setAvailable(false);
        m_submitter->addEntry({m_project, 15, QDateTime::currentDateTime(), QStringLiteral("a")});
        m_submitter->addEntry({m_project, 25, QDateTime::currentDateTime(), QStringLiteral("b")});
        LogCapture log;
        m_submitter.reset();
        int logged = 0;
        for (const QString& text : log.texts())
            logged += text.startsWith(QStringLiteral("Manual time entry request still queued at quit, not sent")) ? 1 : 0;
        QCOMPARE(logged, 2);
        QCOMPARE(m_fixture->server.requests("POST", QStringLiteral("/projects/*")).size(), 0);
    }

private:
    std::unique_ptr<ProjectsFixture> m_fixture;
    std::shared_ptr<CManualTimeEntrySubmitter> m_submitter;
    int m_userId = 0;
    int m_project = 0;
};

QTEST_MAIN(TestManualTimeEntrySubmitter)
#include "test_manual_time_entry_submitter.moc"
