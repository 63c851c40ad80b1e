// The tracking manager inside the real composition root, signed in against the
// fake API server: the step orders of start, stop, suspend, resume and a new
// activity, the edge cases of its state machine and the wiring around it.
#include "TrackingRecorder.h"
#include "support/AppFixture.h"

#include "core/common/DeveloperEnvironment.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractWorkLog.h"
#include "tracking/activity/CAbstractActivityStorage.h"
#include "tracking/activity/CRunningActivityEndWriter.h"
#include "tracking/activity/activity_manager/CActivityManager.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/manager/CTrackingManager.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"

#include <QApplication>

#include <algorithm>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

QStringList lines(const QString& text, int project)
{
    return text.arg(project).split(QLatin1Char('|'));
}

// The server's copy of the local activity, once the dispatcher synced it.
const SFakeActivity* serverActivity(const AppFixture& app, CAbstractActivityManager* activities, int activityId)
{
    const int apiId = activities->apiActivityId(activityId);
    const auto& all = app.backend->activities();
    const auto found = all.constFind(apiId);
    return apiId == 0 || found == all.constEnd() ? nullptr : &*found;
}

} // namespace

class TestTrackingManager : public QObject
{
    Q_OBJECT

    struct Session
    {
        AppFixture app;
        int project = 0;
        int otherProject = 0;
        std::shared_ptr<CAbstractTrackingManager> tracking;
        std::shared_ptr<CAbstractActivityManager> activities;

        Session()
        {
            project = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
            otherProject = app.backend->addProject(QStringLiteral("Gemini"), app.userId);
            app.start();
            app.signIn();
            tracking = app.manager->trackingManager();
            activities = app.manager->activityManager();
        }

        // The server refuses the session's token, as the next request learns.
        void endedByTheServer()
        {
            app.backend->revokeTokens(app.userId);
            QVERIFY(app.manager->projectList()->update());
            QTRY_VERIFY_WITH_TIMEOUT(!app.manager->user()->isAuthenticated(), 20000);
        }
    };

private slots:
    void startThenStopRunsTheStepsInOrder()
    {
        Session s;
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        bool stateSeenBeforeStart = false;
        connect(s.tracking.get(), &CAbstractTrackingManager::trackingAboutToStart, this, [&] {
            stateSeenBeforeStart = s.tracking->projectId() == s.project && !s.tracking->isTracking();
        });

        s.tracking->requestStart(s.project, QStringLiteral("Landing"), true);
        QVERIFY(s.tracking->isTracking());
        QVERIFY(stateSeenBeforeStart);
        const int activity = s.tracking->activityId();
        QVERIFY(activity != 0);
        QCOMPARE(rec.events, lines(QStringLiteral("Tracking start requested (project id: %1)|aboutToStart %1|created|"
                                                  "Tracking started (project id: %1)|started %1|changed 1 0"),
                                   s.project));
        QCOMPARE(s.tracking->activityDescription(), QStringLiteral("Landing"));
        QCOMPARE(s.tracking->lastActivityDescription(), QStringLiteral("Landing"));
        QCOMPARE(s.app.manager->workLog()->item(s.project).projectId, s.project);
        // The start is synced: the server creates the activity.
        QTRY_VERIFY_WITH_TIMEOUT(serverActivity(s.app, s.activities.get(), activity), 20000);

        rec.events.clear();
        QTest::qWait(1100);
        s.tracking->requestStop();
        QCOMPARE(rec.events,
                 lines(QStringLiteral("Tracking stop requested (project id: %1)|updated %2|stopRequested|"
                                      "Tracking stopped (project id: %1)|updated %2|stopped|changed 0 0")
                           .arg(QStringLiteral("%1"), QString::number(activity)),
                       s.project));
        QVERIFY(!s.tracking->isTracking());
        QCOMPARE(s.tracking->activityId(), 0);
        QCOMPARE(s.tracking->projectId(), s.project);
        const PN::Api::SActivity finished = rec.last.value(activity);
        QVERIFY(!finished.active);
        // Keyboard and mouse settings are off by default.
        QCOMPARE(finished.keyboardHits, qint64(-1));
        QCOMPARE(finished.mouseClicks, qint64(-1));
        QVERIFY(finished.startTime.secsTo(finished.endTime) >= 1);
        // The stop is synced too: the server gets the end time.
        QTRY_VERIFY_WITH_TIMEOUT(serverActivity(s.app, s.activities.get(), activity)
                                     && !FakeApiBackend::field(serverActivity(s.app, s.activities.get(), activity)
                                                                   ->lastUpdate,
                                                               QStringLiteral("end_time"))
                                             .isEmpty(),
                                 20000);
        // The work log counted the session on stopRequested.
        QVERIFY(s.app.manager->workLog()->item(s.project).workedSeconds >= 1);
    }

    void suspendResumeAndIgnoredRequests()
    {
        Session s;
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        // Outside their states these do nothing at all.
        s.tracking->suspend();
        s.tracking->resume();
        s.tracking->requestStop();
        QVERIFY(rec.events.isEmpty());

        s.tracking->requestStart(s.project, QStringLiteral("Orbit"), true);
        const int first = s.tracking->activityId();
        rec.events.clear();
        // A start while tracking changes nothing, not even the project.
        s.tracking->requestStart(s.otherProject, QStringLiteral("Other"), true);
        QVERIFY(rec.events.isEmpty());
        QCOMPARE(s.tracking->projectId(), s.project);
        QCOMPARE(s.tracking->activityId(), first);

        s.tracking->suspend();
        QVERIFY(s.tracking->isSuspended());
        QVERIFY(!s.tracking->isTracking());
        QCOMPARE(rec.events,
                 lines(QStringLiteral("Tracking stop requested (project id: %1)|updated %2|stopRequested|"
                                      "Tracking suspended (project id: %1)|updated %2|stopped|changed 0 1")
                           .arg(QStringLiteral("%1"), QString::number(first)),
                       s.project));
        rec.events.clear();
        // Stop and suspend while suspended keep the suspended project.
        s.tracking->requestStop();
        s.tracking->suspend();
        QVERIFY(rec.events.isEmpty());
        QVERIFY(s.tracking->isSuspended());

        s.tracking->resume();
        QVERIFY(s.tracking->isTracking());
        QVERIFY(!s.tracking->isSuspended());
        const int resumed = s.tracking->activityId();
        QVERIFY(resumed != first);
        QCOMPARE(rec.events, lines(QStringLiteral("Tracking about to resume (for project id: %1)|aboutToStart %1|"
                                                  "created|Tracking resumed (project id: %1)|started %1|changed 1 1"),
                                   s.project));
        // The resumed activity carries the project's last description.
        QCOMPARE(s.tracking->activityDescription(), QStringLiteral("Orbit"));

        // A start of another project while suspended clears the suspended one.
        s.tracking->suspend();
        QVERIFY(s.tracking->isSuspended());
        s.tracking->requestStart(s.otherProject, QStringLiteral("Docking"));
        QVERIFY(!s.tracking->isSuspended());
        s.tracking->requestStop();
        rec.events.clear();
        s.tracking->resume();
        QVERIFY(rec.events.isEmpty());
        QVERIFY(!s.tracking->isTracking());
    }

    void newActivityIsNotAStop()
    {
        Session s;
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        // Nothing tracked yet: project 0 is never started.
        s.tracking->submitNewActivity(QStringLiteral("Nowhere"));
        QVERIFY(!s.tracking->isTracking());
        QCOMPARE(rec.count(QStringLiteral("New activity not started: no project has been tracked")), 1);
        QCOMPARE(s.activities->activityIds().size(), size_t(0));

        s.tracking->requestStart(s.project, QStringLiteral("Launch"));
        const int first = s.tracking->activityId();
        rec.events.clear();
        s.tracking->submitNewActivity(QStringLiteral("Re-entry"));
        const int second = s.tracking->activityId();
        QVERIFY(second != 0 && second != first);
        QVERIFY(s.tracking->isTracking());
        // stopRequested, then the finished activity's last update on its own id,
        // then a regular start; no trackingStopped, no trackingChanged(false).
        QCOMPARE(rec.events,
                 lines(QStringLiteral("Tracking stop requested (project id: %1)|updated %2|stopRequested|updated %2|"
                                      "Tracking start requested (project id: %1)|aboutToStart %1|created|"
                                      "Tracking started (project id: %1)|started %1|changed 1 0")
                           .arg(QStringLiteral("%1"), QString::number(first)),
                       s.project));
        QVERIFY(!rec.last.value(first).active);
        QCOMPARE(rec.last.value(first).keyboardHits, qint64(-1));
        QCOMPARE(s.tracking->lastActivityDescription(), QStringLiteral("Re-entry"));

        // Not tracking: a new activity starts the last tracked project.
        s.tracking->requestStop();
        s.tracking->submitNewActivity(QStringLiteral("Splashdown"));
        QVERIFY(s.tracking->isTracking());
        QCOMPARE(s.tracking->projectId(), s.project);
        QCOMPARE(s.tracking->activityDescription(), QStringLiteral("Splashdown"));
    }

    void descriptionGoesToTheCurrentOrJustStoppedActivity()
    {
        Session s;
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        QSignalSpy updated(s.tracking.get(), &CAbstractTrackingManager::activityDescriptionUpdated);
        s.tracking->requestStart(s.project, QStringLiteral("First"));
        const int activity = s.tracking->activityId();
        s.tracking->updateActivityDescription(QStringLiteral("While tracking"));
        QCOMPARE(rec.last.value(activity).description, QStringLiteral("While tracking"));
        QVERIFY(!updated.isEmpty());
        QCOMPARE(updated.last().first().toString(), QStringLiteral("While tracking"));

        s.tracking->requestStop();
        const QDateTime end = rec.last.value(activity).endTime;
        QTest::qWait(1100);
        s.tracking->updateActivityDescription(QStringLiteral("After the stop"));
        QCOMPARE(rec.last.value(activity).description, QStringLiteral("After the stop"));
        // After the stop the end time stays where the stop put it.
        QCOMPARE(rec.last.value(activity).endTime, end);
        QCOMPARE(s.tracking->lastActivityDescription(), QStringLiteral("After the stop"));
        QCOMPARE(rec.count(QStringLiteral("Updating last activity description to \"After the stop\"")), 1);
    }

    void reminderFollowsTheDescriptionInterval_data()
    {
        QTest::addColumn<double>("minutes");
        QTest::addColumn<bool>("reminds");
        QTest::newRow("every tick") << 0.0 << true;
        QTest::newRow("never") << 9999999.0 << false;
    }

    void reminderFollowsTheDescriptionInterval()
    {
        QFETCH(double, minutes);
        QFETCH(bool, reminds);
        Session s;
        s.app.settings->setting(ActivityDescriptionInterval)->setValue(minutes);
        QSignalSpy reminders(s.tracking.get(), &CAbstractTrackingManager::remindUserOfChangingDescription);
        QSignalSpy ticks(s.tracking.get(), &CAbstractTrackingManager::secondsElapsedSinceSessionStartChanged);
        s.tracking->requestStart(s.project, QString());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 4, 20000);
        s.tracking->requestStop();
        if (reminds)
            QCOMPARE(reminders.count(), ticks.count());
        else
            QCOMPARE(reminders.count(), 0);
    }

    void removedProjectAndRemovedActivityAbort()
    {
        Session s;
        auto projects = s.app.manager->projectList();
        projects->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects->contains(s.otherProject), 20000);
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        s.tracking->requestStart(s.otherProject, QStringLiteral("Doomed"));
        const int activity = s.tracking->activityId();
        rec.events.clear();
        projects->deleteProject(s.otherProject);
        QTRY_VERIFY_WITH_TIMEOUT(!s.tracking->isTracking(), 20000);
        const QStringList aborted =
            lines(QStringLiteral("Tracking is aborted|changed 0 0|stopped|projectRemoved %1"), s.otherProject);
        QCOMPARE(rec.events.mid(0, aborted.size()), aborted);
        QCOMPARE(rec.count(QStringLiteral("Currently tracked project has been removed. Stopping. (project id: %1)")
                               .arg(s.otherProject)),
                 1);
        QCOMPARE(s.tracking->projectId(), 0);
        // The abort leaves the activity id; its later removal aborts once more.
        QCOMPARE(s.tracking->activityId(), activity);
        QVERIFY(!rec.events.contains(QStringLiteral("stopRequested")));
        // The project's activities went right after, the tracked one among them:
        // that abort ran once more, without the removed-project signal.
        QCOMPARE(rec.events.mid(aborted.size()), lines(QStringLiteral("Tracking is aborted|changed 0 0|stopped"), 0));
        QCOMPARE(rec.count(QStringLiteral("Tracking is aborted")), 2);
        const auto ids = s.activities->activityIds();
        QVERIFY(std::find(ids.begin(), ids.end(), activity) == ids.end());
    }

    void serverReturningStopsOfflineTrackingAndUpdatesOtherwise()
    {
        Session s;
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        auto availability = s.app.manager->availabilityChecker();
        // A real project: the return brings its activity up to date.
        s.tracking->requestStart(s.project, QStringLiteral("Online"));
        const int online = s.tracking->activityId();
        availability->setAvailable(false);
        rec.events.clear();
        availability->setAvailable(true);
        QVERIFY(s.tracking->isTracking());
        QVERIFY(rec.events.contains(QStringLiteral("updated %1").arg(online)));
        s.tracking->requestStop();

        // The local offline project ends once the server is back.
        availability->setAvailable(false);
        s.tracking->requestStart(-1, QStringLiteral("On the plane"));
        QVERIFY(s.tracking->isTracking());
        availability->setAvailable(true);
        QVERIFY(!s.tracking->isTracking());
        QCOMPARE(rec.count(QStringLiteral("Tracking stopped (project id: -1)")), 1);
        QCOMPARE(s.tracking->projectId(), -1);
    }

    void proofMomentTakesASnapshotOfTheCurrentActivity()
    {
        // A 3-second tracking interval, as the developer override gives it.
        qputenv("PN_TRACKING_INTERVAL", "3");
        Util::readDeveloperEnvironment();
        Session s;
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        QSignalSpy approvals(s.app.manager->snapshotManager().get(), &CAbstractSnapshotManager::userApprovalRequested);
        s.tracking->requestStart(s.project, QStringLiteral("Proof"));
        const int activity = s.tracking->activityId();
        QTRY_VERIFY_WITH_TIMEOUT(rec.count(QStringLiteral("Making new snapshot at tracking interval")) >= 1, 20000);
        // The moment brought the activity's end time up to date.
        QVERIFY(rec.events.contains(QStringLiteral("updated %1").arg(activity)));
        // The snapshot manager took the snapshot and asks for the user's review.
        QTRY_VERIFY_WITH_TIMEOUT(approvals.count() >= 1, 20000);
        s.tracking->requestStop();
        qunsetenv("PN_TRACKING_INTERVAL");
        Util::readDeveloperEnvironment();
    }

    void signingOutStopsTracking()
    {
        Session s;
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        s.tracking->requestStart(s.project, QStringLiteral("Last orbit"));
        const int activity = s.tracking->activityId();
        s.app.signOut();
        QVERIFY(!s.tracking->isTracking());
        QVERIFY(rec.events.contains(QStringLiteral("Tracking stopped (project id: %1)").arg(s.project)));
        QVERIFY(!rec.last.value(activity).active);
    }

    // The activities are the signed-in user's rows: with nobody signed in, a
    // start is refused with a log line and leaves nothing behind. The
    // sign-out ended the suspended project: a resume has nothing to do.
    void startWithoutAUserIsRefused()
    {
        Session s;
        s.tracking->requestStart(s.project, QStringLiteral("Before"), true);
        s.tracking->suspend();
        QVERIFY(s.tracking->isSuspended());
        s.app.signOut();
        TrackingRecorder rec(s.tracking.get(), s.activities.get());

        s.tracking->resume();
        s.tracking->requestStart(s.otherProject, QStringLiteral("Nobody's"), true);
        s.tracking->startTrackingWithLastActivity(s.project);
        QVERIFY(!s.tracking->isTracking());
        QCOMPARE(rec.events,
                 QStringList(2, QStringLiteral("Tracking not started: no user is signed in to keep the tracked time for")));
        QCOMPARE(rec.levelOf(rec.events.first()), QxtLogger::WarningLevel);
        QCOMPARE(rec.count(QStringLiteral("Trying to add activity without user")), 0);
        // The user's table holds the one activity tracked while signed in.
        QCOMPARE(s.app.manager->activityStorage()->loadAll(s.app.email).size(), std::size_t(1));
    }

    void startWhileSigningOutIsRefused_data()
    {
        QTest::addColumn<bool>("suspended");
        QTest::addColumn<bool>("sessionEndSent");
        QTest::addColumn<bool>("endFails");
        QTest::newRow("tracking; the starts while the stopped activity's end is sent") << false << false << false;
        QTest::newRow("suspended; the starts while the server holds the session's end") << true << true << false;
        QTest::newRow("tracking; the server fails the session's end") << false << true << true;
    }

    // The session looks signed in until the server answers its end, but a
    // sign-out has begun: every way of starting is refused with a log line,
    // from the request until the sign-out is over. The sign-out ends a
    // suspended tracking at once, so a resume (a wake) in the wait has nothing
    // to resume. A sign-out that failed keeps the session, and a start works
    // again, as it does after the next sign-in.
    void startWhileSigningOutIsRefused()
    {
        QFETCH(bool, suspended);
        QFETCH(bool, sessionEndSent);
        QFETCH(bool, endFails);
        Session s;
        const QString sessionRoute = QStringLiteral("/sessions/me");
        const int heldMs = 3000;
        s.app.server.setReply("DELETE", sessionRoute,
                              endFails ? SScriptedReply::respond(500, "{}", {}, heldMs)
                                       : SScriptedReply::handle(heldMs));
        auto user = s.app.manager->user();
        s.tracking->requestStart(s.project, QStringLiteral("Before"), true);
        const int before = s.tracking->activityId();
        QTRY_VERIFY_WITH_TIMEOUT(serverActivity(s.app, s.activities.get(), before), 20000);
        if (suspended)
            s.tracking->suspend();
        QSignalSpy sessionEnded(user.get(), &CUser::signedOff);

        user->logout();
        if (sessionEndSent)
            QVERIFY(s.app.server.waitForRequests("DELETE", sessionRoute, 1, 20000));
        else
            QCOMPARE(s.app.server.requests("DELETE", sessionRoute).size(), 0);
        QVERIFY2(user->isAuthenticated() && user->isLogoutInProgress(), "the sign-out was over before the starts");
        QVERIFY(!s.tracking->isTracking() && !s.tracking->isSuspended());
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        s.tracking->resume();
        QVERIFY(!s.tracking->isTracking());
        QCOMPARE(rec.events, QStringList());
        s.tracking->requestStart(s.otherProject, QStringLiteral("In the wait"), true);
        s.tracking->startTrackingWithLastActivity(s.project);
        s.tracking->submitNewActivity(QStringLiteral("New in the wait"));
        QVERIFY(!s.tracking->isTracking());
        const QString refused = QStringLiteral("Tracking not started: the user is signing out");
        QCOMPARE(rec.events, QStringList(3, refused));
        QCOMPARE(rec.levelOf(refused), QxtLogger::WarningLevel);

        if (endFails) {
            QTRY_VERIFY_WITH_TIMEOUT(!user->isLogoutInProgress(), 20000);
            QVERIFY(user->isAuthenticated());
            QCOMPARE(sessionEnded.size(), 0);
        } else {
            QVERIFY(sessionEnded.wait(20000));
        }
        // Nothing of the wait reached the user's table or the server, which
        // holds the one activity from before with its end.
        QVERIFY(!s.tracking->isTracking());
        QCOMPARE(s.app.manager->activityStorage()->loadAll(s.app.email).size(), std::size_t(1));
        QCOMPARE(s.app.backend->activities().size(), 1);
        QCOMPARE(s.app.server.requests("POST", QStringLiteral("/projects/:project_id/activities")).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!FakeApiBackend::field(s.app.backend->activities().first().lastUpdate,
                                                        QStringLiteral("end_time"))
                                      .isEmpty(),
                                 20000);
        if (!endFails) {
            rec.events.clear();
            s.tracking->requestStart(s.project, QStringLiteral("Nobody's"));
            QCOMPARE(rec.events,
                     QStringList{QStringLiteral("Tracking not started: no user is signed in to keep the tracked time "
                                                "for")});
            s.app.signIn();
        }

        s.tracking->requestStart(s.otherProject, QStringLiteral("After the sign-out"), true);
        QVERIFY(s.tracking->isTracking());
        const int after = s.tracking->activityId();
        s.tracking->requestStop();
        QTRY_VERIFY_WITH_TIMEOUT(serverActivity(s.app, s.activities.get(), after), 20000);
        QCOMPARE(s.app.backend->activities().size(), 2);
    }

    // The wall clock jumps while tracking (set by hand, a time server's
    // correction): the running activity ends at its start plus the time
    // tracked, and tracking goes on in a new activity from the new wall time;
    // a jump met only at the stop just ends the activity so. A small drift
    // changes nothing but the end, which is always the time tracked.
    void wallClockJumpWhileTracking_data()
    {
        QTest::addColumn<qint64>("jumpMs");
        QTest::addColumn<bool>("stopAtOnce");
        QTest::addColumn<bool>("continues");
        const qint64 hours3 = 3 * 3600 * 1000LL;
        QTest::newRow("set back 3 h") << -hours3 << false << true;
        QTest::newRow("put right, +3 h") << hours3 << false << true;
        QTest::newRow("set back 3 h, then the stop") << -hours3 << true << false;
        QTest::newRow("drift of 30 s") << 30 * 1000LL << false << false;
    }

    void wallClockJumpWhileTracking()
    {
        QFETCH(qint64, jumpMs);
        QFETCH(bool, stopAtOnce);
        QFETCH(bool, continues);
        Session s;
        auto* activities = dynamic_cast<CActivityManager*>(s.activities.get());
        QVERIFY(activities);
        const qint64 base = QDateTime::currentMSecsSinceEpoch();
        qint64 monotonic = 0;
        qint64 shift = 0;
        activities->setMonotonicClock([&monotonic] { return monotonic; });
        activities->setClock([&] { return QDateTime::fromMSecsSinceEpoch(base + monotonic + shift, Qt::UTC); });
        QSignalSpy ticks(s.tracking.get(), &CAbstractTrackingManager::secondsElapsedSinceSessionStartChanged);
        TrackingRecorder rec(s.tracking.get(), s.activities.get());

        s.tracking->requestStart(s.project, QStringLiteral("Across the jump"), true);
        const int first = s.tracking->activityId();
        monotonic = 40000;
        shift = jumpMs;
        if (continues) {
            QTRY_VERIFY_WITH_TIMEOUT(s.tracking->activityId() != first, 5000);
        } else if (!stopAtOnce) {
            // Two ticks have looked at the clocks.
            const qsizetype seen = ticks.size();
            QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= seen + 2, 5000);
        }
        QVERIFY(s.tracking->isTracking());
        const int second = s.tracking->activityId();
        monotonic = 70000;
        s.tracking->requestStop();

        const auto jumpLines = rec.texts().filter(QStringLiteral("The wall clock moved by"));
        const PN::Api::SActivity firstActivity = rec.last.value(first);
        QVERIFY(!firstActivity.active);
        QCOMPARE(firstActivity.startTime.toMSecsSinceEpoch(), base);
        if (!continues) {
            QCOMPARE(second, first);
            QCOMPARE(firstActivity.startTime.msecsTo(firstActivity.endTime), qint64(70000));
            QCOMPARE(jumpLines.size(), stopAtOnce ? 1 : 0);
            if (stopAtOnce)
                QVERIFY2(jumpLines[0].endsWith(QStringLiteral("it ends at its start plus the time tracked")),
                         qPrintable(jumpLines[0]));
            return;
        }
        // One line names the jump; the ticks after it see none.
        QCOMPARE(jumpLines.size(), 1);
        QVERIFY2(jumpLines[0].startsWith(QStringLiteral("The wall clock moved by %1 s against the time tracked in "
                                                        "activity %2")
                                             .arg(QString::number(double(jumpMs) / 1000.0, 'f', 1))
                                             .arg(first)),
                 qPrintable(jumpLines[0]));
        QCOMPARE(firstActivity.startTime.msecsTo(firstActivity.endTime), qint64(40000));
        const PN::Api::SActivity secondActivity = rec.last.value(second);
        QVERIFY(!secondActivity.active);
        QCOMPARE(secondActivity.startTime.toMSecsSinceEpoch(), base + 40000 + jumpMs);
        QCOMPARE(secondActivity.startTime.msecsTo(secondActivity.endTime), qint64(30000));
        QCOMPARE(secondActivity.description, QStringLiteral("Across the jump"));
        // Both reach the server with those lengths (the end in the create
        // when it left after the stop, else in the last update).
        const auto serverSeconds = [&s](int id) -> qint64 {
            const SFakeActivity* server = serverActivity(s.app, s.activities.get(), id);
            if (!server)
                return -1;
            const auto time = [](const FormFields& fields, const char* key) {
                return QDateTime::fromString(FakeApiBackend::field(fields, QLatin1String(key)), Qt::ISODate);
            };
            const QDateTime end = time(server->lastUpdate, "end_time").isValid() ? time(server->lastUpdate, "end_time")
                                                                                 : time(server->fields, "end_time");
            return end.isValid() ? time(server->fields, "start_time").secsTo(end) : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(serverSeconds(first), qint64(40), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(serverSeconds(second), qint64(30), 20000);
    }

    // A wake whose first tick sees the wall clock ahead (the machine slept,
    // the monotonic clock stood still) before the sleep signals arrive: the
    // suspend ends the activity at its start plus the time tracked, no empty
    // activity follows it, and the resume begins the next one.
    void wakeSeenFirstAsAClockJump()
    {
        Session s;
        auto* activities = dynamic_cast<CActivityManager*>(s.activities.get());
        QVERIFY(activities);
        const qint64 base = QDateTime::currentMSecsSinceEpoch();
        const qint64 slept = 3 * 3600 * 1000LL;
        qint64 monotonic = 0;
        qint64 shift = 0;
        activities->setMonotonicClock([&monotonic] { return monotonic; });
        activities->setClock([&] { return QDateTime::fromMSecsSinceEpoch(base + monotonic + shift, Qt::UTC); });
        TrackingRecorder rec(s.tracking.get(), s.activities.get());

        s.tracking->requestStart(s.project, QStringLiteral("Before the sleep"), true);
        const int first = s.tracking->activityId();
        monotonic = 40000;
        shift = slept;
        QTRY_COMPARE_WITH_TIMEOUT(rec.texts().filter(QStringLiteral("The wall clock moved by")).size(), 1, 5000);
        // The sleep signals, late.
        s.tracking->suspend();
        QVERIFY(s.tracking->isSuspended());
        s.tracking->resume();
        const int resumed = s.tracking->activityId();
        QVERIFY(resumed != first);
        // Beyond the grace the resumed activity goes on as it is.
        QTest::qWait(CTrackingManager::ForwardJumpGraceMs + 500);
        QCOMPARE(s.tracking->activityId(), resumed);
        monotonic = 50000;
        s.tracking->requestStop();

        QCOMPARE(s.app.manager->activityStorage()->loadAll(s.app.email).size(), std::size_t(2));
        const PN::Api::SActivity before = rec.last.value(first);
        const PN::Api::SActivity after = rec.last.value(resumed);
        QCOMPARE(before.startTime.msecsTo(before.endTime), qint64(40000));
        QCOMPARE(after.startTime.toMSecsSinceEpoch(), base + 40000 + slept);
        QCOMPARE(after.startTime.msecsTo(after.endTime), qint64(10000));
        QCOMPARE(rec.texts().filter(QStringLiteral("The wall clock moved by")).size(), 1);
        // Both reach the server, each created once.
        QTRY_VERIFY_WITH_TIMEOUT(serverActivity(s.app, s.activities.get(), first)
                                     && serverActivity(s.app, s.activities.get(), resumed),
                                 20000);
        QCOMPARE(s.app.backend->activities().size(), 2);
        QCOMPARE(rec.texts().filter(QStringLiteral("unprocessable")).size(), 0);
    }

    void anotherUserEndsTheOwnersTracking_data()
    {
        QTest::addColumn<bool>("suspended");
        QTest::newRow("tracking") << false;
        QTest::newRow("suspended, a wake's resume refused meanwhile") << true;
    }

    // The server ends A's session while A tracks (or tracking is suspended),
    // and B signs in on the re-login page: A's activity ends at that moment
    // in A's table, nothing of A's tracking goes on or resumes in B's session,
    // A's work log keeps its entries, and B starts from a clean session.
    void anotherUserEndsTheOwnersTracking()
    {
        QFETCH(bool, suspended);
        qint64 monotonic = 0;
        Session s;
        const QString other = QStringLiteral("grace@example.org");
        const int otherId = s.app.backend->addUser(other, QStringLiteral("cobol"));
        const int otherProject = s.app.backend->addProject(QStringLiteral("Mercury"), otherId);
        auto* activities = dynamic_cast<CActivityManager*>(s.activities.get());
        QVERIFY(activities);
        activities->setMonotonicClock([&monotonic] { return monotonic; });
        auto workLog = s.app.manager->workLog();
        workLog->insertItem(s.otherProject, 120, QDateTime::currentDateTime().addDays(-1));

        s.tracking->requestStart(s.project, QStringLiteral("Shared desk"), true);
        const int first = s.tracking->activityId();
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        monotonic = 20000;
        if (suspended)
            s.tracking->suspend();
        s.endedByTheServer();
        QCOMPARE(s.tracking->isTracking(), !suspended);
        monotonic = 50000;
        if (suspended) {
            s.tracking->resume();
            QVERIFY(s.tracking->isSuspended());
        }

        QSignalSpy signedIn(s.app.manager->user().get(), &CUser::afterSigningIn);
        s.app.manager->user()->signIn(other, QStringLiteral("cobol"));
        QVERIFY(signedIn.wait(20000));
        QVERIFY(waitForDatabaseThread(*s.app.manager->databaseManager()));
        monotonic = 60000;

        QVERIFY(!s.tracking->isTracking());
        QVERIFY(!s.tracking->isSuspended());
        QCOMPARE(s.tracking->projectId(), 0);
        if (!suspended)
            QVERIFY(rec.events.contains(QStringLiteral("changed 0 0")));
        const auto storage = s.app.manager->activityStorage();
        const auto ownRows = storage->loadAll(s.app.email);
        QCOMPARE(ownRows.size(), std::size_t(1));
        QCOMPARE(ownRows[0].id, PN::Api::ActivityId(first));
        QVERIFY(!ownRows[0].activity.active);
        QCOMPARE(ownRows[0].activity.startTime.msecsTo(ownRows[0].activity.endTime), suspended ? 20000 : 50000);
        QVERIFY(storage->loadAll(other).empty());
        // A's work log has both entries; B's is B's own, empty.
        QCOMPARE(workLog->count(), 0);
        QList<QVariantList> ownLog;
        QVERIFY(s.app.manager->databaseManager()->get(s.app.email + QStringLiteral("_work_log"),
                                                      {QStringLiteral("projectId")}, ownLog));
        std::sort(ownLog.begin(), ownLog.end(), [](const QVariantList& x, const QVariantList& y) {
            return x.value(0).toInt() < y.value(0).toInt();
        });
        QCOMPARE(ownLog, (QList<QVariantList>{{s.project}, {s.otherProject}}));

        // Nothing B types lands on A's activity or among B's descriptions of
        // no project.
        s.tracking->updateActivityDescription(QStringLiteral("Typed in B's session"));
        QVERIFY(s.app.manager->descriptionStorage()->descriptions(0).empty());
        QCOMPARE(storage->loadAll(s.app.email)[0].activity.description, QStringLiteral("Shared desk"));

        // Nothing resumes A's project in B's session; B tracks B's own.
        s.tracking->resume();
        QVERIFY(!s.tracking->isTracking());
        s.tracking->requestStart(otherProject, QStringLiteral("Own work"), true);
        QVERIFY(s.tracking->isTracking());
        monotonic = 70000;
        s.tracking->requestStop();
        const auto otherRows = storage->loadAll(other);
        QCOMPARE(otherRows.size(), std::size_t(1));
        QCOMPARE(otherRows[0].activity.projectId, otherProject);
        const auto sentSeconds = [&s](int userId, int projectId) -> qint64 {
            for (const SFakeActivity& sent : s.app.backend->activities()) {
                if (sent.userId != userId || sent.projectId != projectId)
                    continue;
                const QString updated = FakeApiBackend::field(sent.lastUpdate, QStringLiteral("end_time"));
                const QDateTime end = QDateTime::fromString(
                    updated.isEmpty() ? FakeApiBackend::field(sent.fields, QStringLiteral("end_time")) : updated,
                    Qt::ISODate);
                const QDateTime start =
                    QDateTime::fromString(FakeApiBackend::field(sent.fields, QStringLiteral("start_time")), Qt::ISODate);
                return end.isValid() ? start.secsTo(end) : -1;
            }
            return -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sentSeconds(otherId, otherProject), qint64(10), 20000);

        // A's end reaches the server under A, after A's next sign-in.
        s.app.signOut();
        s.app.signIn();
        QTRY_COMPARE_WITH_TIMEOUT(sentSeconds(s.app.userId, s.project), qint64(suspended ? 20 : 50), 20000);
        QVERIFY(!s.tracking->isTracking());
        for (const SFakeActivity& sent : s.app.backend->activities())
            QVERIFY2(sent.userId == s.app.userId ? sent.projectId == s.project : sent.projectId == otherProject,
                     qPrintable(QStringLiteral("user %1 has an activity of project %2").arg(sent.userId).arg(sent.projectId)));
    }

    void signInAfterAWakeWhileSignedOut_data()
    {
        QTest::addColumn<bool>("signedOutByTheUser");
        QTest::addColumn<bool>("projectLost");
        QTest::addColumn<QString>("events");
        const QString deferred = QStringLiteral("Tracking resume put off until the user who suspended it signs in "
                                                "(project id: %1)|");
        QTest::newRow("session ended by the server")
            << false << false
            << deferred + QStringLiteral("Tracking about to resume (for project id: %1)|aboutToStart %1|created|"
                                         "Tracking resumed (project id: %1)|started %1|changed 1 1");
        QTest::newRow("session ended by the server, the project lost meanwhile")
            << false << true << deferred + QStringLiteral("Tracking not resumed: the user's project list lacks "
                                                          "project %1");
        QTest::newRow("signed out by the user") << true << false << QString();
    }

    // A wake while nobody was signed in could not resume tracking. After a
    // session the server ended, the same user's sign-in does, as the wake
    // would have, once the user's project list shows the project is still
    // theirs; a sign-out the user asked for ended what was suspended.
    void signInAfterAWakeWhileSignedOut()
    {
        QFETCH(bool, signedOutByTheUser);
        QFETCH(bool, projectLost);
        QFETCH(QString, events);
        Session s;
        s.tracking->requestStart(s.project, QStringLiteral("Before the sleep"), true);
        s.tracking->suspend();
        if (signedOutByTheUser)
            s.app.signOut();
        else
            s.endedByTheServer();
        if (projectLost)
            s.app.backend->removeMember(s.project, s.app.userId);
        TrackingRecorder rec(s.tracking.get(), s.activities.get());
        s.tracking->resume();
        QVERIFY(!s.tracking->isTracking());

        s.app.signIn();
        auto projects = s.app.manager->projectList();
        QVERIFY(projects->update());
        QTRY_VERIFY_WITH_TIMEOUT(projects->isProjectListReceived() && !projects->isGetProjectListInProgress(), 20000);
        QCOMPARE(rec.events, events.isEmpty() ? QStringList() : lines(events, s.project));
        QVERIFY(!s.tracking->isSuspended());
        if (!s.tracking->isTracking())
            return;
        s.tracking->requestStop();
        QCOMPARE(s.app.manager->activityStorage()->loadAll(s.app.email).size(), std::size_t(2));

        // A user who signed in without such a wake finds tracking as it was.
        s.app.signOut();
        s.app.signIn();
        QVERIFY(!s.tracking->isTracking());
    }

    // A session the server ended leaves tracking going on, and a clock jump
    // then begins a new activity of the same user: an abrupt exit stores its
    // end in that user's table, though nobody is signed in.
    void abruptExitAfterAJumpWhileSignedOut()
    {
        qint64 monotonic = 0;
        qint64 shift = 0;
        Session s;
        auto* activities = dynamic_cast<CActivityManager*>(s.activities.get());
        QVERIFY(activities);
        const qint64 base = QDateTime::currentMSecsSinceEpoch();
        activities->setMonotonicClock([&monotonic] { return monotonic; });
        activities->setClock([&] { return QDateTime::fromMSecsSinceEpoch(base + monotonic + shift, Qt::UTC); });
        s.tracking->requestStart(s.project, QStringLiteral("Across the jump"), true);
        const int first = s.tracking->activityId();
        s.endedByTheServer();

        monotonic = 40000;
        shift = -3 * 3600 * 1000LL;
        QTRY_VERIFY_WITH_TIMEOUT(s.tracking->activityId() != first, 5000);
        const int second = s.tracking->activityId();
        monotonic = 45000;
        QVERIFY(s.app.manager->runningActivityEndWriter()->storeEnd("test"));

        const std::vector<CAbstractActivityStorage::DbActivity> rows =
            s.app.manager->activityStorage()->loadAll(s.app.email);
        const auto stored = std::find_if(rows.begin(), rows.end(),
                                         [second](const auto& row) { return row.id == PN::Api::ActivityId(second); });
        QVERIFY(stored != rows.end());
        QVERIFY(!stored->activity.active);
        QCOMPARE(stored->activity.startTime.msecsTo(stored->activity.endTime), qint64(5000));
    }

    void quittingWhileTrackingFinishesAndSendsTheActivity()
    {
        Session s;
        s.tracking->requestStart(s.project, QStringLiteral("Until quit"));
        const int activity = s.tracking->activityId();
        QTRY_VERIFY_WITH_TIMEOUT(serverActivity(s.app, s.activities.get(), activity), 20000);
        const int apiId = s.activities->apiActivityId(activity);
        QTest::qWait(1100);
        LogCapture log;
        s.app.quit();
        // The final requests run before the quit returns: the end time arrived.
        QVERIFY(!FakeApiBackend::field(s.app.backend->activities().value(apiId).lastUpdate, QStringLiteral("end_time"))
                     .isEmpty());
        const QStringList texts = log.texts();
        const int saved = texts.indexOf(QStringLiteral("Saving work log to local storage"));
        const int stopped = texts.indexOf(QStringLiteral("Tracking stopped (project id: %1)").arg(s.project));
        QVERIFY(saved >= 0 && stopped > saved);
    }
};

QTEST_MAIN(TestTrackingManager)
#include "test_tracking_manager.moc"
