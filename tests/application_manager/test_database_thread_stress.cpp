// Sign-in and sign-out in a loop through the real composition root while the
// activity dispatcher keeps syncing on the "Database thread" against the fake
// server and the snapshot manager stores snapshots, on a real database file.
// The main thread and the database thread must never wait for each other at
// the same time: a watchdog thread ends the test with a clear message when the
// main thread stops turning, instead of letting the suite hang.
#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "tracking/activity/CAbstractActivityDispatcher.h"
#include "tracking/activity/CAbstractActivityStorage.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace PN::Test;

namespace {

const QString kCreates = QStringLiteral("/projects/:project_id/activities");
// Every round runs, however long a busy machine takes (CTest's time-out is
// the limit): how many fit in some time would be a figure of the machine.
constexpr int kRounds = 20;
constexpr auto kStallLimit = std::chrono::seconds(15);

// Aborts the process when the main thread has not turned its event loop for
// kStallLimit: a dead-lock then fails the test at once with this message.
class CMainThreadWatchdog
{
public:
    CMainThreadWatchdog()
    {
        QObject::connect(&m_beat, &QTimer::timeout, [this] { m_lastBeat = now(); });
        m_beat.start(20);
        m_lastBeat = now();
        m_thread = std::thread([this] { watch(); });
    }

    ~CMainThreadWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void setRound(int round) { m_round = round; }

private:
    static qint64 now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stop; })) {
            const auto stalled = std::chrono::steady_clock::duration(now() - m_lastBeat);
            if (stalled > kStallLimit)
                qFatal("Dead-lock: the main thread has not turned for %lld s in round %d of the sign-in/sign-out "
                       "loop (it waits for the database thread while that thread waits for it)",
                       qlonglong(std::chrono::duration_cast<std::chrono::seconds>(stalled).count()), m_round.load());
        }
    }

    QTimer m_beat;
    std::atomic<qint64> m_lastBeat{0};
    std::atomic<int> m_round{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

class TestDatabaseThreadStress : public QObject
{
    Q_OBJECT

private slots:
    void signInAndOutWhileSyncingAndStoring()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        const auto dispatcher = app.manager->activityDispatcher();
        const auto storage = app.manager->activityStorage();
        const auto snapshots = app.manager->snapshotManager();
        connect(snapshots.get(), &CAbstractSnapshotManager::userApprovalRequested, this,
                [&snapshots](CAbstractSnapshotManager::SSnapshotInfo& info) {
                    snapshots->setUserApproval(info.id, true);
                });

        // The dispatcher is asked to sync all the time, signed in or not.
        QTimer syncs;
        connect(&syncs, &QTimer::timeout, dispatcher.get(), [d = dispatcher.get()] {
            QMetaObject::invokeMethod(d, [d] { d->sync(); }, Qt::QueuedConnection);
        });
        syncs.start(2);

        CMainThreadWatchdog watchdog;
        LogCapture log;
        QElapsedTimer elapsed;
        elapsed.start();
        PN::Api::ActivityId nextId = 1;
        int rounds = 0;
        for (; rounds < kRounds; ++rounds) {
            watchdog.setRound(rounds + 1);
            app.signIn();
            if (QTest::currentTestFailed())
                return;
            for (int i = 0; i < 5; ++i, ++nextId) {
                PN::Api::SActivity activity;
                activity.projectId = projectId;
                activity.startTime = QDateTime::currentDateTime().addSecs(-600 + 10 * nextId);
                activity.endTime = activity.startTime.addSecs(5);
                activity.seconds = 5;
                storage->add(app.email, nextId, activity);
            }
            snapshots->takeSnapshot(projectId, nextId - 1, 0);
            // Sign out while the round's creates are under way.
            QVERIFY(app.server.waitForRequests("POST", kCreates, rounds + 1, 20000));
            app.signOut();
            if (QTest::currentTestFailed())
                return;
        }
        syncs.stop();
        qInfo("%d rounds of sign-in and sign-out in %lld ms", rounds, elapsed.elapsed());

        // The loop really synced: the server took activities.
        QVERIFY(app.server.requests("POST", kCreates).size() >= rounds);
        // A create the dispatcher handed over just before a sign-out belongs to
        // the session that ended: it must not go out after it, without a token.
        for (const SRecordedRequest& create : app.server.requests("POST", kCreates))
            QVERIFY2(!create.formValue(QStringLiteral("access_token")).isEmpty(),
                     qPrintable(QStringLiteral("create #%1 was sent without a token").arg(create.index)));
        // A logout may be refused when a late refusal of a request of the closed
        // session came first; most rounds still reach the server.
        QVERIFY(app.server.requests("DELETE", QStringLiteral("/sessions/me")).size() >= rounds / 2);
        QVERIFY(!app.manager->errorHandler()->hasFatalError());
    }
};

QTEST_MAIN(TestDatabaseThreadStress)
#include "test_database_thread_stress.moc"
