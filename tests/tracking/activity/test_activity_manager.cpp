// The activity manager with the real user, storage and dispatcher: creating
// and changing activities, removals, offline work and its merge, pending
// syncs and the unsynced durations.
#include "ActivityTestFixture.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <optional>

#include <time.h>

using namespace PN::Test;
using PN::Api::SActivity;
using DbActivity = CAbstractActivityStorage::DbActivity;

namespace {

// Builds a record without any storage behind it. The id is fixed, as the callers compare times
// only, and a syncedMs of 0 gives the epoch, which stands for a row that was never synced.
DbActivity dbActivity(qint64 startMs, qint64 endMs, qint64 syncedMs, int projectId = 5)
{
    DbActivity a;
    a.id = 1;
    a.activity.projectId = projectId;
    a.activity.startTime = QDateTime::fromMSecsSinceEpoch(startMs);
    a.activity.endTime = QDateTime::fromMSecsSinceEpoch(endMs);
    a.lastSynced = QDateTime::fromMSecsSinceEpoch(syncedMs);
    return a;
}

// Sets this process's time zone as a change of the system's would, and puts
// the earlier one back.
class ZoneOverride
{
public:
    // The old value and the flag are read in the initialiser list, before set() overwrites TZ. The
    // constructor must keep this order, or the destructor would put back the overriding zone.
    explicit ZoneOverride(const QByteArray& zone)
        : m_saved(qgetenv("TZ"))
        , m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        set(zone);
    }
    // Runs on an early return from a failed check too, so a changed zone doesn't leak into the
    // tests that follow.
    ~ZoneOverride()
    {
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        // Changing TZ alone doesn't refresh the zone data the C library has already read; tzset()
        // makes it read the variable again.
        tzset();
    }
    // May be called again while the override lives. It leaves the saved value alone, so after
    // Europe/Berlin and then Asia/Kolkata the destructor still returns to the zone from before the
    // construction.
    void set(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray m_saved;
    // Kept apart from the value because qgetenv() gives an empty array both for an unset variable
    // and for one set to nothing, and the two are restored differently.
    bool m_wasSet = false;
};

} // namespace

// Each test function and each data row runs between init() and cleanup() on its own fixture, so
// stored rows and counted requests start afresh. Time is driven by hand through two clocks: m_now
// is the wall clock and m_monotonicMs the steady one. Moving both is time passing; moving m_now
// alone is a clock that was changed. Results are read from the storage, from the manager's signals
// and from the requests the test server received.
class TestActivityManager : public QObject
{
    Q_OBJECT

private:
    // Created in init() and destroyed in cleanup(), so manager() may be called only between the
    // two.
    std::unique_ptr<ActivityTestFixture> m_f;
    // Qt Test runs the test functions on one object and init() doesn't reset the clocks, so both
    // carry on from the test before. Tests therefore compare with a start they saved themselves,
    // not with this date.
    QDateTime m_now = QDateTime(QDate(2023, 1, 2), QTime(10, 0));
    qint64 m_monotonicMs = 0;

    CActivityManager& manager() { return *m_f->manager; }
    QString email() const { return ActivityTestFixture::UserEmail; }

    // The server must know the user before the sign-in can succeed. The clocks are installed last,
    // so the hand-driven time applies from here on. The lambdas read the members at each call,
    // which is why a later change of m_now is seen at once.
    void signIn()
    {
        m_f->addServerUserAndProject();
        m_f->availability->setAvailable(true);
        QVERIFY(m_f->signIn());
        manager().setClock([this] { return m_now; });
        manager().setMonotonicClock([this] { return m_monotonicMs; });
    }

    // Time passes on both clocks alike.
    void pass(int seconds)
    {
        // A test that wants a clock step changes m_now by itself after this: pass(40) followed by
        // three hours back leaves 40 s on the monotonic clock and a wall clock far behind the
        // start.
        m_now = m_now.addSecs(seconds);
        m_monotonicMs += seconds * 1000;
    }

    // Counts what reached the test server, whatever it answered. The cast to int is there because
    // QCOMPARE needs both sides to have the same type.
    int activityPosts()
    {
        return int(m_f->server.requests("POST", QStringLiteral("/projects/:project_id/activities")).size());
    }

private slots:
    void init() { m_f = std::make_unique<ActivityTestFixture>(); }
    void cleanup() { m_f.reset(); }

    // Follows one activity from its creation to its end and checks the stored row after the steps,
    // so a change that stayed in memory would be noticed. The spies are set up before the
    // creation, so the counts below include whatever it emits.
    void createAndChange()
    {
        signIn();
        QSignalSpy created(&manager(), &CAbstractActivityManager::activityCreated);
        QSignalSpy updated(&manager(), &CAbstractActivityManager::activityUpdated);
        QSignalSpy durations(&manager(), &CAbstractActivityManager::storedDurationChanged);
        const PN::Api::ActivityId id = manager().createActivity(m_f->projectId, QStringLiteral("Design"), true);
        QCOMPARE(created.size(), 1);
        auto rows = m_f->storage->loadAll(email());
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].id, id);
        const SActivity& a = rows[0].activity;
        QCOMPARE(a.offlineType, 0);
        QCOMPARE(a.keyboardHits, -1);
        QCOMPARE(a.mouseClicks, -1);
        QVERIFY(a.active && a.isRandomized);
        QCOMPARE(a.startTime, m_now);
        QCOMPARE(a.endTime, m_now);

        pass(60);
        manager().setDescription(id, QStringLiteral("Review"), false);
        // With false as the last argument the description changes but the end doesn't: a minute
        // has passed, and the stored end is still the moment of creation.
        QCOMPARE(m_f->storage->loadAll(email())[0].activity.endTime, m_now.addSecs(-60));
        manager().setKeyboardHits(id, 7);
        manager().setMouseClicks(id, 3);
        pass(60);
        manager().finishActivity(id);
        rows = m_f->storage->loadAll(email());
        QCOMPARE(rows[0].activity.description, QStringLiteral("Review"));
        QCOMPARE(rows[0].activity.keyboardHits, 7);
        QCOMPARE(rows[0].activity.mouseClicks, 3);
        QVERIFY(!rows[0].activity.active);
        QCOMPARE(rows[0].activity.endTime, m_now);
        // One signal for each of the four changes: description, keyboard hits, mouse clicks and
        // finish. The creation is reported by activityCreated and doesn't count here.
        QCOMPARE(updated.size(), 4);
        QCOMPARE(durations.size(), 4);
        QCOMPARE(manager().activityDescription(id), QStringLiteral("Review"));

        // Unknown ids: no storage call, no signal.
        manager().updateEndTime(id + 1);
        manager().setDescription(id + 1, QStringLiteral("x"), true);
        // Still 4 after two calls with an id the manager doesn't know.
        QCOMPARE(updated.size(), 4);
        QCOMPARE(manager().activityDescription(id + 1), QString());
    }

    // Removes by id and then by project. Ids that aren't stored are passed over without a signal,
    // and they don't stop the ids after them from being removed.
    void removals()
    {
        signIn();
        const auto a = manager().createActivity(m_f->projectId, QStringLiteral("a"), false);
        const auto b = manager().createActivity(m_f->projectId, QStringLiteral("b"), false);
        // Belongs to another project than a and b, so it outlives the removal by id and is left
        // for eraseProjectDeps().
        const auto c = manager().createActivity(77, QStringLiteral("c"), false);
        // The clock hasn't moved between the three creations, so the ids must differ even for
        // activities that begin at the same moment.
        QVERIFY(a != b && b != c && a != c);
        QSignalSpy removed(&manager(), &CAbstractActivityManager::activityRemoved);
        LogCapture log;
        // The unknown id stands between two known ones on purpose: b must still go, and the log
        // must count and name just the two that were removed.
        manager().removeActivities({a, 999999999, b});
        QCOMPARE(removed.size(), 2);
        QCOMPARE(log.count(QStringLiteral("Removed 2 activities: %1 %2").arg(a).arg(b)), 1);
        log.clear();
        manager().removeActivities({999999999});
        QVERIFY(log.texts().filter(QStringLiteral("Removed")).isEmpty());

        // The third removal signal comes from c, the one activity of project 77. After it both the
        // table and the manager's own list are empty.
        manager().eraseProjectDeps({{77, QStringLiteral("gone"), false}});
        QCOMPARE(removed.size(), 3);
        QVERIFY(m_f->storage->loadAll(email()).empty());
        QCOMPARE(manager().activityIds(), std::vector<PN::Api::ActivityId>{});
    }

    // Offline tracking stores offline type 2 and sends nothing; when the server is back it goes with offline_type=2.
    void offlineTrackingSentWhenServerReturns()
    {
        signIn();
        m_f->moveToDatabaseThread();
        m_f->availability->setAvailable(false);
        const auto id = manager().createActivity(m_f->projectId, QStringLiteral("offline"), false);
        manager().finishActivity(id);
        manager().requestSync();
        // That nothing is sent can't be waited for as a condition, so the test gives a wrong
        // request half a second to appear.
        QTest::qWait(500);
        QCOMPARE(activityPosts(), 0);
        QCOMPARE(m_f->storage->loadAll(email())[0].activity.offlineType, 2);

        // Set up before the server becomes available, or a quick reply could come before the spy
        // listens.
        QSignalSpy apiIds(&manager(), &CAbstractActivityManager::activityApiIdReceived);
        m_f->availability->setAvailable(true);
        QTRY_COMPARE_WITH_TIMEOUT(activityPosts(), 1, 15000);
        const auto post = m_f->server.requests("POST", QStringLiteral("/projects/:project_id/activities"))[0];
        QCOMPARE(post.formValue(QStringLiteral("offline_type")), QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(apiIds.size(), 1, 15000);
        QCOMPARE(manager().apiActivityId(id), m_f->backend.activities().firstKey());
        // Polled on its own, since the request reaching the server and the reply being recorded as
        // synced are separate steps.
        QTRY_COMPARE_WITH_TIMEOUT(manager().unsyncedDuration(), 0, 15000);
    }

    // Work on the offline project moves to a real project and is sent.
    void offlineProjectMerged()
    {
        signIn();
        m_f->moveToDatabaseThread();
        m_f->availability->setAvailable(false);
        const auto first = manager().createActivity(-1, QStringLiteral("one"), false);
        pass(90);
        manager().finishActivity(first);
        const auto second = manager().createActivity(-1, QStringLiteral("two"), false);
        pass(30);
        manager().finishActivity(second);
        QVERIFY(manager().hasOfflineActivities());
        // Two activities of 90 s and 30 s give the 120 s checked next.
        QCOMPARE(manager().offlineActivityCount(), 2);
        QCOMPARE(manager().offlineUnsyncedDuration(), 120);
        m_f->availability->setAvailable(true);
        manager().requestSync();
        QTest::qWait(300);
        QCOMPARE(activityPosts(), 0); // project -1 is never sent

        QSignalSpy items(&manager(), &CAbstractActivityManager::offlineWorkItemAdded);
        QSignalSpy merged(&manager(), &CAbstractActivityManager::offlineDataMerged);
        QSignalSpy durations(&manager(), &CAbstractActivityManager::storedDurationChanged);
        LogCapture log;
        manager().mergeOfflineData(m_f->projectId, QStringLiteral("Main"));
        QCOMPARE(log.count(QStringLiteral("Merging offline data to project Main...")), 1);
        // One item for each of the two descriptions. Their seconds are summed below, so the test
        // doesn't depend on the order in which they are reported: 90 + 30 = 120.
        QCOMPARE(items.size(), 2);
        qlonglong seconds = 0;
        for (const auto& item : items)
            seconds += item.at(1).toLongLong();
        QCOMPARE(seconds, 120);
        QCOMPARE(merged.size(), 1);
        // The merge moves two activities but reports the changed durations once.
        QCOMPARE(durations.size(), 1);
        QVERIFY(!manager().hasOfflineActivities());
        QTRY_COMPARE_WITH_TIMEOUT(int(m_f->backend.activities().size()), 2, 15000);
        // The work is sent while the server is available, yet it keeps the offline type it was
        // tracked with; merging changes the project, not how the time was recorded.
        for (const auto& request : m_f->server.requests("POST", QStringLiteral("/projects/:project_id/activities")))
            QCOMPARE(request.formValue(QStringLiteral("offline_type")), QStringLiteral("2"));
        // The server holding both activities doesn't mean that the replies have been stored here,
        // so the table is polled as well.
        QTRY_VERIFY_WITH_TIMEOUT(m_f->storage->loadUnsynced(email()).empty(), 15000);
        // The ids arrive through a callback that may run later. The optional tells an answer that
        // hasn't come yet from one with empty lists.
        std::optional<CAbstractActivityManager::SStoredIds> stored;
        QObject context;
        manager().readStoredIds(&context, [&stored](CAbstractActivityManager::SStoredIds ids) { stored = ids; });
        QTRY_VERIFY(stored.has_value());
        QCOMPARE(stored->synced.size(), std::size_t(2));
        QCOMPARE(stored->all.size(), std::size_t(2));
    }

    void reloadAtSignInAndClearAtSignOff()
    {
        signIn();
        const auto id = manager().createActivity(m_f->projectId, QStringLiteral("kept"), false);
        manager().finishActivity(id);
        LogCapture log;
        // The signal is emitted by hand, so the user object keeps its data and userInfo() can be
        // sent again below. The manager must forget its activities while the rows stay in the
        // table.
        emit m_f->user->signedOff();
        QCOMPARE(manager().activityDescription(id), QString());
        emit m_f->user->userInfoChanged(m_f->user->userInfo());
        QCOMPARE(manager().activityDescription(id), QStringLiteral("kept"));
        QCOMPARE(log.count(QStringLiteral("Loaded 1 activity from database for user %1 (Tracker) %2").arg(email()).arg(id)),
                 1);
    }

    // The effective synced moment stays within [start, end]; nothing is negative.
    void unsyncedMsecs_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("synced");
        QTest::addColumn<qint64>("expected");
        // A synced moment of 0 lies before the start and is raised to it, so the whole length
        // counts: 61000 - 1000 = 60000.
        QTest::newRow("never synced") << qint64(1000) << qint64(61000) << qint64(0) << qint64(60000);
        QTest::newRow("synced to the end") << qint64(1000) << qint64(61000) << qint64(61000) << qint64(0);
        // The rest is 61000 - 60950 = 50 ms, which is below the threshold and counts as nothing
        // left to sync.
        QTest::newRow("below 100 ms") << qint64(1000) << qint64(61000) << qint64(60950) << qint64(0);
        QTest::newRow("partly synced") << qint64(1000) << qint64(61000) << qint64(31000) << qint64(30000);
        QTest::newRow("synced after end") << qint64(1000) << qint64(61000) << qint64(99000) << qint64(0);
        QTest::newRow("synced before start") << qint64(10000) << qint64(70000) << qint64(500) << qint64(60000);
        // With the bounds reversed there is no length to count, so the result is 0 and not -60000.
        QTest::newRow("end before start") << qint64(70000) << qint64(10000) << qint64(40000) << qint64(0);
    }

    void unsyncedMsecs()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(qint64, synced);
        QFETCH(qint64, expected);
        const DbActivity a = dbActivity(start, end, synced);
        QCOMPARE(CActivityManager::unsyncedMsecs(a), expected);
        const qint64 effective = CActivityManager::effectiveLastSynced(a).toMSecsSinceEpoch();
        // Holds for the reversed row too: with the start at 70000 and the end at 10000 the end
        // wins, so the result may not exceed 10000.
        QVERIFY(effective <= end);
    }

    // Sums over the stored activities, beyond 32-bit milliseconds, and the running project's share.
    void durationsOverStoredActivities()
    {
        // Doesn't use the signIn() helper: the rows are written straight to the storage, and the
        // emitted userInfoChanged makes the manager load them. They must be there before the
        // signal.
        m_f->addServerUserAndProject();
        m_f->storage->prepare(email());
        const qint64 day = 86'400'000;
        const qint64 base = QDateTime(QDate(2023, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
        SActivity longOne;
        longOne.projectId = 5;
        longOne.startTime = QDateTime::fromMSecsSinceEpoch(base);
        // 30 days are 2,592,000,000 ms, more than a signed 32-bit integer holds (2,147,483,647).
        // The qint64 type of day keeps the multiplication itself in 64 bits.
        longOne.endTime = QDateTime::fromMSecsSinceEpoch(base + 30 * day);
        m_f->storage->add(email(), 1, longOne);
        SActivity offline = longOne;
        offline.projectId = -1;
        offline.endTime = QDateTime::fromMSecsSinceEpoch(base + 90'000);
        m_f->storage->add(email(), 2, offline);
        SActivity running = longOne;
        running.projectId = 6;
        running.endTime = QDateTime::fromMSecsSinceEpoch(base + 600'000);
        m_f->storage->add(email(), 3, running);
        // Of the 600 s in this row, 100 s remain unsynced.
        m_f->storage->setLastSynced(email(), 3, base + 500'000); // 500 s synced
        PN::Api::SUserInfo info;
        info.email = email();
        info.name = QStringLiteral("Tracker");
        emit m_f->user->userInfoChanged(info);

        // 2,592,000 s of the long activity, 90 s of the offline one and 100 s of the partly synced
        // one.
        QCOMPARE(manager().unsyncedDuration(), qint64(30 * 86'400 + 90 + 100));
        QCOMPARE(manager().offlineUnsyncedDuration(), qint64(90));
        // The activity named as running counts through the seconds passed in, less its synced
        // part: 700 - 500 = 200, added to the 30 days stored for project 5.
        QCOMPARE(manager().unsyncedProjectDuration(5, 3, 700), size_t(30 * 86'400 + 200));
        // The running activity's synced part exceeds its seconds: never a negative count.
        QCOMPARE(manager().unsyncedProjectDuration(6, 3, 100), size_t(0));
    }

    // The wall clock moved while the activity ran: its end is its start plus
    // the monotonic time tracked, never before the start.
    void endIsTheStartPlusTheTimeTracked_data()
    {
        QTest::addColumn<int>("shiftSeconds");
        QTest::newRow("clock set back 3 h") << -3 * 3600;
        QTest::newRow("clock put right, +3 h") << 3 * 3600;
        QTest::newRow("clock unchanged") << 0;
    }

    // The activity runs 40 s, the wall clock steps, and it runs 75 s more. The stored end must be
    // 115 s after the start in every row, whichever way the clock moved.
    void endIsTheStartPlusTheTimeTracked()
    {
        QFETCH(int, shiftSeconds);
        signIn();
        const QDateTime start = m_now;
        const auto id = manager().createActivity(m_f->projectId, QStringLiteral("Clock"), false);
        pass(40);
        m_now = m_now.addSecs(shiftSeconds);
        // The drift is the wall time passed since the start less the monotonic time: for three
        // hours back (40 - 10800) - 40 = -10800 s, so the 40 s tracked cancel out.
        QCOMPARE(manager().wallClockDrift(id), qint64(shiftSeconds) * 1000);
        manager().updateEndTime(id);
        QCOMPARE(m_f->storage->loadAll(email())[0].activity.endTime, start.addSecs(40));
        pass(75);
        manager().finishActivity(id);
        // A finished activity keeps its end whatever is set on it later.
        pass(5);
        manager().setKeyboardHits(id, 4);
        const DbActivity row = m_f->storage->loadAll(email())[0];
        QCOMPARE(row.activity.startTime, start);
        QCOMPARE(row.activity.endTime, start.addSecs(115));
        QCOMPARE(row.activity.keyboardHits, 4);
        // Finishing ends the comparison of the two clocks, so the shift that is still in m_now no
        // longer shows as drift.
        QCOMPARE(manager().wallClockDrift(id), qint64(0));
    }

    // The user's rows reloaded while tracking goes on (an offline session
    // confirmed, a re-login after the server refused the token): the running
    // activity keeps the time it has tracked, so a later clock step is still
    // seen and still ends it right.
    void reloadKeepsTheRunningActivitysAnchor_data()
    {
        QTest::addColumn<int>("shiftSeconds");
        QTest::addColumn<bool>("sessionEndedBetween");
        QTest::newRow("then the clock set back 3 h") << -3 * 3600 << false;
        QTest::newRow("then the clock put right, +3 h") << 3 * 3600 << false;
        QTest::newRow("session ended, signed in again, clock set back 3 h") << -3 * 3600 << true;
    }

    // One finished activity and one running activity are in the table when the rows are reloaded.
    // The finished one shows that the reload took place, the running one that its anchor survived
    // it.
    void reloadKeepsTheRunningActivitysAnchor()
    {
        QFETCH(int, shiftSeconds);
        QFETCH(bool, sessionEndedBetween);
        signIn();
        const QDateTime start = m_now;
        const auto stored = manager().createActivity(m_f->projectId, QStringLiteral("stored"), false);
        pass(5);
        manager().finishActivity(stored);
        const auto id = manager().createActivity(m_f->projectId, QStringLiteral("Running"), false);
        pass(40);
        QSignalSpy loaded(&manager(), &CAbstractActivityManager::activitiesLoaded);
        // Signing off clears the loaded activities, so in this case the anchor has to outlast the
        // time in which the manager holds no rows.
        if (sessionEndedBetween)
            emit m_f->user->signedOff();
        emit m_f->user->userInfoChanged(m_f->user->userInfo());
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(manager().activityDescription(stored), QStringLiteral("stored"));
        QVERIFY(m_f->anchors->isAnchored(id));

        pass(50);
        m_now = m_now.addSecs(shiftSeconds);
        // 40 s before and 50 s after the reload are on both clocks, so just the step remains. An
        // anchor taken anew at the reload could not be told apart here; the end checked below
        // shows the difference.
        QCOMPARE(manager().wallClockDrift(id), qint64(shiftSeconds) * 1000);
        manager().finishActivity(id);
        const auto rows = m_f->storage->loadAll(email());
        // Looked up by id, as the table also holds the finished activity and the order of the rows
        // isn't assumed.
        const auto row = std::find_if(rows.begin(), rows.end(), [id](const DbActivity& r) { return r.id == id; });
        QVERIFY(row != rows.end());
        QCOMPARE(row->activity.startTime, start.addSecs(5));
        // The activity began at 5 s and ran 40 + 50 = 90 s. Had the count begun again at the
        // reload, the 40 s before it would be missing.
        QCOMPARE(row->activity.endTime, start.addSecs(95));
        QVERIFY(!m_f->anchors->isAnchored(id));

        // Another user's rows drop it.
        const auto next = manager().createActivity(m_f->projectId, QStringLiteral("Next"), false);
        // A copy that differs in the email alone, which is enough for the manager to treat it as
        // another user and drop the running activity's anchor.
        PN::Api::SUserInfo other = m_f->user->userInfo();
        other.email = QStringLiteral("someone.else@example.org");
        emit m_f->user->userInfoChanged(other);
        QVERIFY(!m_f->anchors->isAnchored(next));
        QCOMPARE(manager().wallClockDrift(next), qint64(0));
    }

    // The server refused the session's token while tracking goes on: the
    // running activity stays, its end (a stop or a quit on the re-login page)
    // is stored in its user's table, and a re-login neither counts it as
    // synced nor loses it.
    void theRunningActivityOutlivesARefusedToken_data()
    {
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("stopped on the re-login page") << false;
        QTest::newRow("signed in again, then stopped") << true;
    }

    void theRunningActivityOutlivesARefusedToken()
    {
        QFETCH(bool, signInAgain);
        signIn();
        const QDateTime start = m_now;
        const auto id = manager().createActivity(m_f->projectId, QStringLiteral("Running"), false);
        pass(10);
        // Brings the stored end up to 10 s. The synced moment set next equals the row's last
        // change, so the row counts as synced until it changes again.
        manager().updateEndTime(id);
        // The server has the row as stored: what runs on is not in it.
        m_f->storage->setLastSynced(email(), id, m_f->storage->loadAll(email()).at(0).lastChanged.toMSecsSinceEpoch());
        QVERIFY(m_f->storage->loadUnsynced(email()).empty());

        emit m_f->communicator->httpNotAuthorizedReceived(PN::Server::Request::GetProjectList);
        QVERIFY(!m_f->user->isAuthenticated());
        // The user object no longer tells whose table to write to, so the finish below has to work
        // without it.
        QVERIFY(m_f->user->email().isEmpty());
        pass(20);

        if (signInAgain) {
            QSignalSpy loaded(&manager(), &CAbstractActivityManager::activitiesLoaded);
            // The fixture's own signIn(), not the helper of this class, which would add the user
            // and the project to the server again.
            QVERIFY(m_f->signIn());
            QTRY_COMPARE(loaded.size(), 1);
            std::optional<CAbstractActivityManager::SStoredIds> stored;
            manager().readStoredIds(this, [&stored](CAbstractActivityManager::SStoredIds ids) { stored = ids; });
            QTRY_VERIFY(stored.has_value());
            QCOMPARE(stored->all, std::vector<PN::Api::ActivityId>{id});
            // The row was marked as synced above, but the activity still runs, so it must not be
            // reported as synced after the reload.
            QVERIFY(stored->synced.empty());
        }
        pass(5);
        manager().finishActivity(id);
        const std::vector<DbActivity> rows = m_f->storage->loadAll(email());
        QCOMPARE(rows.size(), std::size_t(1));
        // 10 s before the refusal, 20 s without a session and 5 s more give 35 s, with or without
        // the new sign-in.
        QCOMPARE(rows[0].activity.endTime, start.addSecs(35));
        QVERIFY(!rows[0].activity.active);
        // The finish changed the row after its synced moment, so the remaining time is waiting to
        // be sent again.
        QCOMPARE(m_f->storage->loadUnsynced(email()).size(), std::size_t(1));
    }

    // Tracking went on in a new activity within one session: the running
    // project's unsynced figure counts every second once, not the session's
    // seconds on top of the finished activity's.
    void runningProjectCountsEachSecondOnce()
    {
        signIn();
        // Without a server nothing gets synced, so the figures below consist of tracked seconds
        // alone.
        m_f->availability->setAvailable(false);
        const auto first = manager().createActivity(m_f->projectId, QStringLiteral("before"), false);
        pass(4);
        manager().finishActivity(first);
        const auto second = manager().createActivity(m_f->projectId, QStringLiteral("after"), false);
        pass(3);
        // 4 s of the finished activity plus the 3 s the running one has tracked. Taking the
        // session's 7 s for the running one would give 11. With a session of 2 s, below, the
        // smaller figure counts: 4 + 2 = 6.
        QCOMPARE(manager().unsyncedProjectDuration(m_f->projectId, second, 7), size_t(7));
        // The session's seconds still bound what the running one counts.
        QCOMPARE(manager().unsyncedProjectDuration(m_f->projectId, second, 2), size_t(6));
    }

    // A new activity never begins before the end of the previous one: after
    // a correction within the tolerance it begins at that end; beyond it
    // (a jump) in the moved clock.
    void nextActivityNeverOverlapsThePrevious_data()
    {
        QTest::addColumn<int>("shiftSeconds");
        QTest::addColumn<int>("expectedFromPreviousEnd");
        // The first activity ends 20 s after its start while the wall clock shows 10 s before that
        // start. The second is moved up to the previous end, so the distance is 0.
        QTest::newRow("clock set back 30 s") << -30 << 0;
        QTest::newRow("clock set back 59 s") << -59 << 0;
        // Too large a step to be bridged: the second activity takes the clock as it is and begins
        // three hours before the previous end.
        QTest::newRow("clock set back 3 h (a jump)") << -3 * 3600 << -3 * 3600;
        QTest::newRow("clock unchanged") << 0 << 0;
        // A clock that is ahead causes no overlap, so the gap of 30 s stays.
        QTest::newRow("clock put ahead 30 s") << 30 << 30;
    }

    void nextActivityNeverOverlapsThePrevious()
    {
        QFETCH(int, shiftSeconds);
        QFETCH(int, expectedFromPreviousEnd);
        signIn();
        const auto first = manager().createActivity(m_f->projectId, QStringLiteral("first"), false);
        pass(20);
        m_now = m_now.addSecs(shiftSeconds);
        manager().finishActivity(first);
        const auto second = manager().createActivity(m_f->projectId, QStringLiteral("second"), false);
        pass(10);
        manager().finishActivity(second);
        std::map<PN::Api::ActivityId, SActivity> rows;
        for (const DbActivity& row : m_f->storage->loadAll(email()))
            rows[row.id] = row.activity;
        QCOMPARE(rows[first].startTime.secsTo(rows[first].endTime), qint64(20));
        QCOMPARE(rows[first].endTime.secsTo(rows[second].startTime), qint64(expectedFromPreviousEnd));
        // The length comes from the monotonic clock and is 10 s in every row, even where the start
        // was moved to the previous end.
        QCOMPARE(rows[second].startTime.secsTo(rows[second].endTime), qint64(10));
    }

    // The zone changed while the activity ran: the stored and sent instants
    // stay, and the create carries the zone the activity began in.
    void instantsStayWhenTheZoneChanges_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline until after the stop") << false;
    }

    void instantsStayWhenTheZoneChanges()
    {
        QFETCH(bool, online);
        // Must come before the activity is created, since the zone it begins in is the one
        // expected in the request.
        ZoneOverride zone("Europe/Berlin");
        signIn();
        // Replaces the fixed m_now installed by signIn(), so that start times come from the system
        // and its zone. The monotonic clock stays hand-driven, which lets 36 s pass without
        // waiting.
        manager().setClock(&CActivityManager::systemNow);
        m_f->moveToDatabaseThread();
        m_f->availability->setAvailable(online);
        const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
        const auto id = manager().createActivity(m_f->projectId, QStringLiteral("Travel"), false);
        // When online, the create has to reach the server before the zone changes and the activity
        // stops; the end then has to follow in an update.
        if (online) {
            manager().requestSync();
            QTRY_COMPARE_WITH_TIMEOUT(activityPosts(), 1, 15000);
        }
        zone.set("Asia/Kolkata");
        m_monotonicMs += 36000;
        manager().finishActivity(id);
        manager().requestSync();
        m_f->availability->setAvailable(true);
        QTRY_COMPARE_WITH_TIMEOUT(manager().unsyncedDuration(), 0, 15000);

        // One create in both cases: the online case sends its end without creating the activity a
        // second time.
        QCOMPARE(activityPosts(), 1);
        const DbActivity row = m_f->storage->loadAll(email())[0];
        // Compared as milliseconds since the epoch, which don't depend on the zone. The second of
        // tolerance covers the time between taking startMs and the creation.
        QVERIFY2(qAbs(row.activity.startTime.toMSecsSinceEpoch() - startMs) < 1000,
                 qPrintable(row.activity.startTime.toString(Qt::ISODateWithMs)));
        QCOMPARE(row.activity.startTime.msecsTo(row.activity.endTime), qint64(36000));

        const auto post = m_f->server.requests("POST", QStringLiteral("/projects/:project_id/activities"))[0];
        const QString sentStart = post.formValue(QStringLiteral("start_time"));
        QVERIFY2(qAbs(QDateTime::fromString(sentStart, Qt::ISODate).toMSecsSinceEpoch() - startMs) < 1000,
                 qPrintable(sentStart));
        // Worked out for the moment of the start, since Berlin is one or two hours ahead of UTC
        // depending on the season. An offset of 7200 s is expected as "2" in utc_offset.
        const int berlinOffset = QTimeZone("Europe/Berlin").offsetFromUtc(QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC));
        QCOMPARE(QDateTime::fromString(sentStart, Qt::ISODate).offsetFromUtc(), berlinOffset);
        QCOMPARE(post.formValue(QStringLiteral("utc_offset")), QString::number(berlinOffset / 3600.0, 'g', 6));
        QCOMPARE(post.formValue(QStringLiteral("time_zone")), QStringLiteral("Europe/Berlin"));
        // The server's end: the create's when it was sent after the stop,
        // the last update's otherwise.
        const SFakeActivity server = m_f->backend.activities().first();
        const QString sentEnd = FakeApiBackend::field(online ? server.lastUpdate : server.fields,
                                                      QStringLiteral("end_time"));
        // secsTo() compares instants, so the result is 36 even if the two strings carry different
        // offsets.
        QCOMPARE(QDateTime::fromString(sentStart, Qt::ISODate).secsTo(QDateTime::fromString(sentEnd, Qt::ISODate)),
                 qint64(36));
    }

    void syncRequestedWhileUnavailableRunsOnReturn()
    {
        signIn();
        m_f->availability->setAvailable(false);
        const auto id = manager().createActivity(m_f->projectId, QStringLiteral("later"), false);
        manager().finishActivity(id);
        // Asked for while the server is away and not repeated after its return, so the request has
        // to be remembered for the activity to be sent.
        manager().requestSync();
        QTest::qWait(300);
        QCOMPARE(activityPosts(), 0);
        m_f->availability->setAvailable(true);
        QTRY_COMPARE_WITH_TIMEOUT(activityPosts(), 1, 15000);
    }
};

QTEST_MAIN(TestActivityManager)
#include "test_activity_manager.moc"
