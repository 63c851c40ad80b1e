// A sign-in through the real composition root while the "Database thread" is
// busy (a vacuum, a large transaction): the main thread keeps turning, and
// once the database thread is free the user's data is loaded as before.
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/projects/refresh/CAbstractProjectListUpdater.h"
#include "core/settings/SettingIds.h"
#include "support/AppFixture.h"
#include "support/DatabaseThreadHold.h"
#include "support/LogCapture.h"
#include "support/MainThreadBeat.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"

#include <QThread>

#include <algorithm>
#include <optional>

using namespace PN::Test;

namespace {

std::vector<PN::Api::ActivityId> sorted(std::vector<PN::Api::ActivityId> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A sign-in with the remembered token: a password sign-in waits for its
// password check, which is no database matter.
void signInWithToken(AppFixture& app)
{
    app.settings->setting(PN::Core::Settings::RememberedAccessToken)->setValue(app.backend->issueToken(app.userId));
    const auto user = app.manager->user();
    QSignalSpy signedIn(user.get(), &CUser::afterSigningIn);
    user->tryUsingRememberedAccessToken();
    QVERIFY(signedIn.wait(20000));
}

// Empty when this thread served events and timers while hold kept the
// database thread busy (the worker's thread, not this one); else what failed.
QString turnedWhileHeld(AppFixture& app, CDatabaseThreadHold& hold)
{
    if (!servesEventsAndTimers())
        return QStringLiteral("the main thread served no events or timers while the database thread was held");
    if (hold.lapsed())
        return QStringLiteral("the main thread turned only once the hold of the database thread had lapsed");
    if (hold.thread() != app.manager->databaseManager()->worker()->thread())
        return QStringLiteral("the hold ran on a thread other than the database worker's");
    if (hold.thread() == QThread::currentThread())
        return QStringLiteral("the database jobs run on the main thread");
    return QString();
}

} // namespace

class TestSignInDatabaseBusy : public QObject
{
    Q_OBJECT

private slots:
    void signInWhileDatabaseThreadIsBusy()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        const auto workLog = app.manager->workLog();
        const auto activities = app.manager->activityManager();
        const auto descriptions = app.manager->descriptionStorage();
        const auto projects = app.manager->projectList();

        // A first session leaves a work log, an activity and a description.
        app.signIn();
        app.manager->projectListUpdater()->forceUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(projects->contains(projectId), 20000);
        workLog->insertItem(projectId, 300, QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 600));
        descriptions->addDescription(projectId, QStringLiteral("Lunar module"));
        const PN::Api::ActivityId activityId = activities->createActivity(projectId, QStringLiteral("Lunar module"), false);
        activities->finishActivity(activityId);
        const PN::Common::ProjectLogList logBefore = workLog->items();
        QCOMPARE(logBefore.size(), size_t(1));
        // The database thread has written everything before the sign-out.
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        const auto idsBefore = sorted(activities->activityIds());
        QVERIFY(!idsBefore.empty());
        app.signOut();
        QVERIFY(workLog->items().empty());
        QVERIFY(activities->activityIds().empty());

        CDatabaseThreadHold hold(*app.manager->databaseManager());
        QVERIFY(hold.waitUntilHeld());
        signInWithToken(app);
        // The session is open; the user's data waits for the database thread,
        // and the main thread does not.
        const QString turned = turnedWhileHeld(app, hold);
        QVERIFY2(turned.isEmpty(), qPrintable(turned));
        QVERIFY(workLog->items().empty());
        hold.release();

        QTRY_COMPARE(workLog->items(), logBefore);
        QTRY_COMPARE(sorted(activities->activityIds()), idsBefore);
        QTRY_COMPARE(descriptions->descriptions(projectId), std::vector<QString>{QStringLiteral("Lunar module")});
        QVERIFY(!app.manager->errorHandler()->hasFatalError());
    }

    // An offline sign-in reads the record and checks the password on the
    // database thread: the main thread keeps turning while it is held, and
    // the session opens with the stored user's data once it is free.
    void offlineSignInWhileDatabaseThreadIsBusy()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        const auto user = app.manager->user();
        const auto workLog = app.manager->workLog();
        app.signIn();
        workLog->insertItem(projectId, 300, QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 600));
        const PN::Common::ProjectLogList logBefore = workLog->items();
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        app.signOut();

        CDatabaseThreadHold hold(*app.manager->databaseManager());
        QVERIFY(hold.waitUntilHeld());
        QSignalSpy signedIn(user.get(), &CUser::afterSigningIn);
        std::optional<bool> outcome;
        user->signInOfflineUser(app.email, app.password,
                                [&outcome](bool opened, const QString&) { outcome = opened; });
        const QString turned = turnedWhileHeld(app, hold);
        QVERIFY2(turned.isEmpty(), qPrintable(turned));
        QVERIFY(!outcome.has_value());
        QCOMPARE(signedIn.count(), 0);
        hold.release();

        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        QVERIFY(*outcome);
        QCOMPARE(signedIn.count(), 1);
        QVERIFY(user->isAuthenticated());
        QVERIFY(user->isOffline());
        QCOMPARE(user->email(), app.email);
        QCOMPARE(user->userInfo().name, QStringLiteral("Margaret"));
        QCOMPARE(user->userId(), app.userId);
        QTRY_COMPARE(workLog->items(), logBefore);
        QVERIFY(!app.manager->errorHandler()->hasFatalError());
    }

    // A password sign-in (the server came back) before the offline sign-in's
    // record arrived: the late record is dropped, the online session stays.
    void passwordSignInBeforeTheOfflineRecordArrived()
    {
        AppFixture app;
        app.start();
        const auto user = app.manager->user();
        app.signIn();
        app.signOut();

        LogCapture log;
        CDatabaseThreadHold hold(*app.manager->databaseManager(), std::chrono::seconds(10));
        QVERIFY(hold.waitUntilHeld());
        bool answered = false;
        user->signInOfflineUser(app.email, app.password, [&answered](bool, const QString&) { answered = true; });
        QSignalSpy signedIn(user.get(), &CUser::signedIn);
        user->signIn(app.email, app.password);
        QVERIFY(signedIn.wait(20000));
        hold.release();
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));

        QVERIFY(!answered);
        QCOMPARE(signedIn.count(), 1);
        QCOMPARE(signedIn.at(0).at(0).toBool(), false);
        QVERIFY(user->isAuthenticated());
        QVERIFY(!user->isOffline());
        QCOMPARE(log.count(QStringLiteral("Offline sign-in refused")), 0);
    }

    // A list from the server before the cache of an earlier run was read:
    // the changed requirements are announced all the same, once it is in.
    void listBeforeTheCacheStillAnnouncesChangedRequirements()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        app.signIn();
        app.manager->projectListUpdater()->forceUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(app.manager->projectList()->contains(projectId), 20000);
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        app.signOut();
        app.quit();
        app.backend->setTrackingRequirements(projectId, {{QStringLiteral("screenshots"), true},
                                                         {QStringLiteral("screenshots_interval"), 5}});
        app.start();
        const auto projects = app.manager->projectList();

        QSignalSpy changed(projects.get(), &CAbstractProjectList::trackingRequirementsChanged);
        CDatabaseThreadHold hold(*app.manager->databaseManager(), std::chrono::seconds(10));
        QVERIFY(hold.waitUntilHeld());
        QSignalSpy received(projects.get(), &CAbstractProjectList::projectListReceived);
        signInWithToken(app);
        app.manager->projectListUpdater()->forceUpdate();
        QVERIFY(received.wait(20000) || received.count() > 0);
        hold.release();
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));

        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), projectId);
        QCOMPARE(changed.at(0).at(1).value<PN::Api::STrackingRequirements>().screenshotsInterval, 5);
        // The list from the server stays the one offered and cached.
        QVERIFY(projects->contains(projectId));
    }

    // A list from the server before the activities were read: the offline
    // work they hold still puts the offline project at the head.
    void listBeforeTheActivitiesStillShowsOfflineWork()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        const auto activities = app.manager->activityManager();
        const auto projects = app.manager->projectList();
        app.signIn();
        activities->finishActivity(activities->createActivity(-1, QStringLiteral("Offline notes"), false));
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        app.signOut();

        CDatabaseThreadHold hold(*app.manager->databaseManager(), std::chrono::seconds(10));
        QVERIFY(hold.waitUntilHeld());
        QSignalSpy received(projects.get(), &CAbstractProjectList::projectListReceived);
        // The pages showing the stored time learn that it changed.
        QSignalSpy durations(activities.get(), &CAbstractActivityManager::storedDurationChanged);
        signInWithToken(app);
        app.manager->projectListUpdater()->forceUpdate();
        QVERIFY(received.wait(20000) || received.count() > 0);
        QVERIFY(projects->contains(projectId));
        QCOMPARE(durations.count(), 0);
        hold.release();
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));

        QVERIFY(activities->hasOfflineActivities());
        QVERIFY(durations.count() > 0);
        QCOMPARE(projects->items().value(0).id, -1);
        QVERIFY(projects->contains(projectId));
    }

    // Work recorded before the work log was read (a tracking started and
    // stopped at once) is added to what the table holds, and written.
    void workBeforeTheWorkLogIsReadIsKept()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        const auto workLog = app.manager->workLog();
        app.signIn();
        const QDateTime started = QDateTime::currentDateTime();
        workLog->insertItem(projectId, 300, started);
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        app.signOut();

        CDatabaseThreadHold hold(*app.manager->databaseManager(), std::chrono::seconds(10));
        QVERIFY(hold.waitUntilHeld());
        signInWithToken(app);
        workLog->insertItem(projectId, 120, started);
        hold.release();
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        QCOMPARE(workLog->items().size(), size_t(1));
        QCOMPARE(workLog->items().front().workedSeconds, 420);

        // Written: the next session reads it back.
        app.signOut();
        signInWithToken(app);
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        QCOMPARE(workLog->items().size(), size_t(1));
        QCOMPARE(workLog->items().front().workedSeconds, 420);
    }

    // A description entered before the stored ones were read joins them, and
    // one removed meanwhile stays removed; the table keeps the result.
    void descriptionBeforeTheStoredOnesAreReadJoinsThem()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        const auto descriptions = app.manager->descriptionStorage();
        app.signIn();
        descriptions->addDescription(projectId, QStringLiteral("Lunar module"));
        descriptions->addDescription(projectId, QStringLiteral("Saturn"));
        descriptions->addDescription(projectId + 1, QStringLiteral("Gemini"));
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        app.signOut();

        CDatabaseThreadHold hold(*app.manager->databaseManager(), std::chrono::seconds(10));
        QVERIFY(hold.waitUntilHeld());
        signInWithToken(app);
        descriptions->addDescription(projectId, QStringLiteral("Command module"));
        descriptions->addDescription(projectId, QStringLiteral("Lunar module"));
        descriptions->removeDescription(projectId, QStringLiteral("Saturn"));
        hold.release();
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        const std::vector<QString> expected{QStringLiteral("Lunar module"), QStringLiteral("Command module")};
        QCOMPARE(descriptions->descriptions(projectId), expected);
        QCOMPARE(descriptions->descriptions(projectId + 1), std::vector<QString>{QStringLiteral("Gemini")});

        // Written: the next session reads them back.
        app.signOut();
        signInWithToken(app);
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        QCOMPARE(descriptions->descriptions(projectId), expected);
        QCOMPARE(descriptions->descriptions(projectId + 1), std::vector<QString>{QStringLiteral("Gemini")});
    }

    // The after-sign-in routine reads the stored activities on the database
    // thread and hands its removals to it: while that thread is busy the
    // main thread keeps turning, before the read and after the routine, and
    // then an activity the server confirmed, which has no snapshot, is
    // removed.
    void afterSignInRoutineReadsOnTheDatabaseThread()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        const auto activities = app.manager->activityManager();
        app.signIn();
        app.manager->projectListUpdater()->forceUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(app.manager->projectList()->contains(projectId), 20000);
        const PN::Api::ActivityId activityId = activities->createActivity(projectId, QStringLiteral("Lunar module"), false);
        activities->finishActivity(activityId);
        activities->requestSync();
        std::optional<CAbstractActivityManager::SStoredIds> stored;
        QObject context;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                stored.reset();
                activities->readStoredIds(&context, [&stored](CAbstractActivityManager::SStoredIds ids) { stored = ids; });
                return QTest::qWaitFor([&stored] { return stored.has_value(); }, 5000)
                    && stored->synced == std::vector<PN::Api::ActivityId>{activityId};
            }(),
            20000);
        app.signOut();

        LogCapture log;
        // Held twice: the loads of the sign-in and the routine's read behind
        // them, then what the routine hands over.
        auto hold = std::make_unique<CDatabaseThreadHold>(*app.manager->databaseManager());
        QVERIFY(hold->waitUntilHeld());
        signInWithToken(app);
        QString turned = turnedWhileHeld(app, *hold);
        QVERIFY2(turned.isEmpty(), qPrintable(turned));
        QCOMPARE(log.count(QStringLiteral("Performing after sign in routine")), 0);

        CDatabaseThreadHold second(*app.manager->databaseManager());
        hold.reset();
        QVERIFY(second.waitUntilHeld());
        QTRY_COMPARE_WITH_TIMEOUT(
            log.count(QStringLiteral("Checking storage for left over object from the previous session")), 1, 20000);
        QCOMPARE(log.count(QStringLiteral("Performing after sign in routine")), 1);
        turned = turnedWhileHeld(app, second);
        QVERIFY2(turned.isEmpty(), qPrintable(turned));
        second.release();

        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        QVERIFY(activities->activityIds().empty());
    }

    // A sign-out before the database thread answered: nothing of the ended
    // session is taken in, and its after-sign-in routine does not run.
    void signOutBeforeTheLoadsAnswered()
    {
        AppFixture app;
        const int projectId = app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.start();
        const auto workLog = app.manager->workLog();
        const auto activities = app.manager->activityManager();
        app.signIn();
        workLog->insertItem(projectId, 300, QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 600));
        activities->finishActivity(activities->createActivity(projectId, QStringLiteral("Lunar module"), false));
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));
        app.signOut();

        LogCapture log;
        CDatabaseThreadHold hold(*app.manager->databaseManager(), std::chrono::seconds(10));
        QVERIFY(hold.waitUntilHeld());
        signInWithToken(app);
        app.signOut();
        hold.release();
        QVERIFY(waitForDatabaseThread(*app.manager->databaseManager()));

        QVERIFY(workLog->items().empty());
        QVERIFY(activities->activityIds().empty());
        QCOMPARE(log.count(QStringLiteral("Performing after sign in routine")), 0);
        // The rows themselves were read on the database thread all the same.
        QCOMPARE(log.count(QStringLiteral("Loading project list cache")), 1);
    }
};

QTEST_MAIN(TestSignInDatabaseBusy)
#include "test_sign_in_database_busy.moc"
