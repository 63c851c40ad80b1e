// A tracked project's requirements over the user's settings, in the real
// composition root against the fake server: the backup and apply lines, the
// enforced values, the restore, and a settings file that keeps the user's own
// values throughout.
#include "support/AppFixture.h"
#include "support/LogCapture.h"

#include "core/projects/CAbstractProjectList.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "tracking/timers/CAbstractTrackingTimer.h"

#include <QApplication>
#include <QJsonObject>
#include <QSettings>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

const QString kUserBackup = QStringLiteral(
    "Creating backup of settings:\nAllow screenshots: false\nScreenshots interval: 20 minutes\n"
    "Randomized tracking: true\nTrack keyboard hits: false\nTrack mouse clicks: false");

QJsonObject demands(bool screenshots, int interval, bool keyboard, bool mouse, bool manual = true)
{
    return {{QStringLiteral("screenshots"), screenshots},
            {QStringLiteral("screenshots_interval"), interval},
            {QStringLiteral("keyboard"), keyboard},
            {QStringLiteral("mouse"), mouse},
            {QStringLiteral("manual_time_entry"), manual}};
}

// The user's own values, different from every default and every demand.
void setUserValues(CSettingList* settings)
{
    settings->setting(TakeScreenshots)->setValue(false);
    settings->setting(TrackingInterval)->setValue(20);
    settings->setting(RandomizedTracking)->setValue(true);
    settings->setting(TrackKeyboardHits)->setValue(false);
    settings->setting(TrackMouseClicks)->setValue(false);
}

struct FileValues
{
    explicit FileValues(const QString& path)
    {
        QSettings file(path, QSettings::IniFormat);
        screenshots = file.value(QStringLiteral("take-screenshots")).toBool();
        interval = file.value(QStringLiteral("tracking-interval")).toInt();
        randomized = file.value(QStringLiteral("randomized-tracking")).toBool();
        keyboard = file.value(QStringLiteral("track-keyboard-hits")).toBool();
        mouse = file.value(QStringLiteral("track-mouse-clicks")).toBool();
    }
    bool screenshots = true;
    int interval = 0;
    bool randomized = false;
    bool keyboard = true;
    bool mouse = true;
};

} // namespace

class TestTrackingRequirements : public QObject
{
    Q_OBJECT

    // Signed in, the user's values set, the server's projects listed.
    static void startListed(AppFixture& app, int project)
    {
        app.start();
        app.signIn();
        setUserValues(app.settings);
        auto projects = app.manager->projectList();
        projects->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects->contains(project), 20000);
    }

private slots:
    void demandedIntervalIsAppliedAndTheUsersValuesComeBack()
    {
        AppFixture app;
        const int project = app.backend->addProject(QStringLiteral("Audited"), app.userId, demands(true, 10, true, true));
        startListed(app, project);
        auto tracking = app.manager->trackingManager();
        auto requirements = app.manager->trackingRequirementsManager();
        QSignalSpy applied(requirements.get(), &CAbstractTrackingRequirementsManager::trackingRequirementsApplied);
        // The demands are in force before the activity and the timer exist.
        bool fixedTenMinutesAtCreation = false;
        connect(app.manager->activityManager().get(), &CAbstractActivityManager::activityCreated, this, [&] {
            fixedTenMinutesAtCreation = !app.manager->trackingTimer()->isRandomized()
                                     && app.settings->setting(TrackingInterval)->value().toInt() == 10;
        });
        LogCapture log;
        tracking->requestStart(project, QStringLiteral("Audit"));
        QVERIFY(fixedTenMinutesAtCreation);
        QCOMPARE(log.count(kUserBackup), 1);
        QCOMPARE(log.count(QStringLiteral("Applying tracking requirements:\nAllow screenshots: true\n"
                                          "Screenshots interval: 10 minutes\nRandomized tracking: false\n"
                                          "Track keyboard hits: true\nTrack mouse clicks: true")),
                 1);
        QCOMPARE(applied.count(), 1);
        const auto inForce = requirements->trackingRequirements();
        QVERIFY(inForce.enforced && inForce.screenshots && inForce.keyboard && inForce.mouse);
        QCOMPARE(inForce.screenshotsInterval, 10);
        for (const Id id : {TakeScreenshots, TrackingInterval, RandomizedTracking, TrackKeyboardHits, TrackMouseClicks})
            QVERIFY2(app.settings->setting(id)->isEnforced(), qPrintable(QString::number(id)));
        QCOMPARE(app.settings->setting(TakeScreenshots)->value().toBool(), true);
        QCOMPARE(app.settings->setting(TrackKeyboardHits)->value().toBool(), true);

        // The file keeps the user's values of the demanded settings.
        {
            const FileValues file(app.settingsPath());
            QCOMPARE(file.screenshots, false);
            QCOMPARE(file.interval, 20);
            QCOMPARE(file.keyboard, false);
            QCOMPARE(file.mouse, false);
        }

        tracking->requestStop();
        QCOMPARE(log.count(QStringLiteral(
                     "Restoring original settings after tracking finished:\nAllow screenshots: true -> false\n"
                     "Screenshots interval: 10 -> 20 minutes\nRandomized tracking: false -> true\n"
                     "Track keyboard hits: true -> false\nTrack mouse clicks: true -> false")),
                 1);
        QCOMPARE(app.settings->setting(TakeScreenshots)->value().toBool(), false);
        QCOMPARE(app.settings->setting(TrackingInterval)->value().toInt(), 20);
        QCOMPARE(app.settings->setting(RandomizedTracking)->value().toBool(), true);
        QCOMPARE(app.settings->setting(TrackKeyboardHits)->value().toBool(), false);
        QVERIFY(!app.settings->setting(TrackingInterval)->isEnforced());
        QVERIFY(requirements->trackingRequirements() == PN::Api::STrackingRequirements());
        QCOMPARE(applied.count(), 2);
        const FileValues file(app.settingsPath());
        QCOMPARE(file.screenshots, false);
        QCOMPARE(file.interval, 20);
        QCOMPARE(file.randomized, true);
        QCOMPARE(file.keyboard, false);
        QCOMPARE(file.mouse, false);
    }

    void quittingWhileTrackingKeepsTheUsersValuesInTheFile()
    {
        AppFixture app;
        const int project = app.backend->addProject(QStringLiteral("Audited"), app.userId, demands(true, 10, true, true));
        startListed(app, project);
        app.manager->trackingManager()->requestStart(project, QStringLiteral("Audit"));
        QVERIFY(app.settings->setting(TrackingInterval)->isEnforced());
        app.quit();
        const FileValues file(app.settingsPath());
        QCOMPARE(file.screenshots, false);
        QCOMPARE(file.interval, 20);
        QCOMPARE(file.randomized, true);
        QCOMPARE(file.keyboard, false);
        QCOMPARE(file.mouse, false);
    }

    void whatIsAppliedForWhichDemands_data()
    {
        QTest::addColumn<QJsonObject>("projectDemands");
        QTest::addColumn<QString>("applyText");
        QTest::addColumn<bool>("screenshots");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("randomized");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<bool>("warned");   // the demanded interval is refused
        const QString back = QStringLiteral("Applying tracking requirements:\nAllow screenshots: false\n"
                                            "Screenshots interval: 20 minutes\nRandomized tracking: true\n"
                                            "Track keyboard hits: false\nTrack mouse clicks: false");
        QTest::newRow("screenshots without an interval")
            << demands(true, 0, false, false)
            << QStringLiteral("Applying tracking requirements:\nAllow screenshots: true\n"
                              "Track keyboard hits: false\nTrack mouse clicks: false")
            << true << 20 << true << false << false;
        QTest::newRow("nothing demanded") << QJsonObject() << QString() << false << 20 << true << false << false;
        QTest::newRow("only manual entries refused")
            << QJsonObject{{QStringLiteral("manual_time_entry"), false}} << back << false << 20 << true << false << false;
        QTest::newRow("keyboard only")
            << demands(false, 0, true, false)
            << QStringLiteral("Applying tracking requirements:\nAllow screenshots: false\n"
                              "Screenshots interval: 20 minutes\nRandomized tracking: true\n"
                              "Track keyboard hits: true\nTrack mouse clicks: false")
            << false << 20 << true << true << false;
        // A demanded interval the user could not choose is not imposed (it
        // once drove the proof timer past the int range, or to every 200 ms).
        const QString screenshotsOnly = QStringLiteral("Applying tracking requirements:\nAllow screenshots: true\n"
                                                       "Track keyboard hits: false\nTrack mouse clicks: false");
        QTest::newRow("interval 2147483647") << demands(true, 2147483647, false, false) << screenshotsOnly << true << 20
                                             << true << false << true;
        QTest::newRow("interval 7, no choice") << demands(true, 7, false, false) << screenshotsOnly << true << 20
                                               << true << false << true;
    }

    void whatIsAppliedForWhichDemands()
    {
        QFETCH(QJsonObject, projectDemands);
        QFETCH(QString, applyText);
        AppFixture app;
        const int project = app.backend->addProject(QStringLiteral("Demanding"), app.userId, projectDemands);
        startListed(app, project);
        LogCapture log;
        app.manager->trackingManager()->requestStart(project, QString());
        QCOMPARE(log.count(kUserBackup), 1);
        int applyLines = 0;
        for (const QString& text : log.texts())
            applyLines += text.startsWith(QLatin1String("Applying tracking requirements:")) ? 1 : 0;
        QCOMPARE(applyLines, applyText.isEmpty() ? 0 : 1);
        if (!applyText.isEmpty())
            QCOMPARE(log.count(applyText), 1);
        const int demanded = projectDemands.value(QStringLiteral("screenshots_interval")).toInt();
        QFETCH(bool, warned);
        QCOMPARE(log.texts().filter(QStringLiteral("requires a screenshots interval of %1 minutes").arg(demanded)).size(),
                 warned ? 1 : 0);
        QTEST(app.settings->setting(TakeScreenshots)->value().toBool(), "screenshots");
        QTEST(app.settings->setting(TrackingInterval)->value().toInt(), "interval");
        QTEST(app.settings->setting(RandomizedTracking)->value().toBool(), "randomized");
        QTEST(app.settings->setting(TrackKeyboardHits)->value().toBool(), "keyboard");
        app.manager->trackingManager()->requestStop();
        QCOMPARE(app.settings->setting(TrackKeyboardHits)->value().toBool(), false);
        QCOMPARE(app.settings->setting(TakeScreenshots)->value().toBool(), false);
    }

    void changedDemandsWhileTrackingAndTheUsersOwnChange()
    {
        AppFixture app;
        const int project = app.backend->addProject(QStringLiteral("Changing"), app.userId, demands(false, 0, true, false));
        const int other = app.backend->addProject(QStringLiteral("Other"), app.userId, demands(false, 0, false, true));
        startListed(app, project);
        auto tracking = app.manager->trackingManager();
        auto requirements = app.manager->trackingRequirementsManager();
        QSignalSpy passedOn(requirements.get(), &CAbstractTrackingRequirementsManager::trackingRequirementsChanged);
        tracking->requestStart(project, QString());
        QVERIFY(app.settings->setting(TrackKeyboardHits)->isEnforced());

        // The user's own change of an unenforced "take screenshots" survives
        // the stop; a change of another backed-up setting does not.
        LogCapture log;
        app.settings->setting(TakeScreenshots)->setValue(true);
        app.settings->setting(TrackMouseClicks)->setValue(true);
        QCOMPARE(log.count(QStringLiteral("Updating settings backup of \"Allow screenshots\" to true")), 1);

        // New demands of the tracked project apply at once; those of another
        // project are passed on only.
        app.backend->setTrackingRequirements(project, demands(false, 0, true, true));
        app.backend->setTrackingRequirements(other, demands(false, 0, true, true));
        auto projects = app.manager->projectList();
        projects->update();
        QTRY_COMPARE_WITH_TIMEOUT(passedOn.count(), 2, 20000);
        QCOMPARE(log.count(QStringLiteral("New tracking requirements fetched while tracking project %1").arg(project)), 1);
        QCOMPARE(log.count(QStringLiteral("New tracking requirements fetched while tracking project %1").arg(other)), 0);
        QVERIFY(requirements->trackingRequirements().mouse);
        QVERIFY(app.settings->setting(TrackMouseClicks)->isEnforced());
        // The same demands again are not applied a second time.
        log.clear();
        QSignalSpy applied(requirements.get(), &CAbstractTrackingRequirementsManager::trackingRequirementsApplied);
        QSignalSpy settingChanges(app.settings, &CAbstractSettingList::settingChanged);
        emit projects->trackingRequirementsChanged(project, requirements->trackingRequirements());
        QCOMPARE(applied.count(), 0);
        QCOMPARE(settingChanges.count(), 0);
        for (const QString& text : log.texts())
            QVERIFY(!text.startsWith(QLatin1String("Applying tracking requirements:")));

        tracking->requestStop();
        QCOMPARE(app.settings->setting(TakeScreenshots)->value().toBool(), true);
        QCOMPARE(app.settings->setting(TrackMouseClicks)->value().toBool(), false);
        QCOMPARE(app.settings->setting(TrackKeyboardHits)->value().toBool(), false);
    }

    void manualEntriesAllowedWhenOneProjectAllowsThem()
    {
        AppFixture app;
        const int strict = app.backend->addProject(QStringLiteral("Strict"), app.userId,
                                                   QJsonObject{{QStringLiteral("manual_time_entry"), false}});
        app.start();
        app.signIn();
        auto requirements = app.manager->trackingRequirementsManager();
        auto projects = app.manager->projectList();
        projects->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects->contains(strict), 20000);
        QVERIFY(!requirements->isManualTimeEntryAllowed());
        const int loose = app.backend->addProject(QStringLiteral("Loose"), app.userId);
        projects->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects->contains(loose), 20000);
        QVERIFY(requirements->isManualTimeEntryAllowed());
    }
};

QTEST_MAIN(TestTrackingRequirements)
#include "test_tracking_requirements.moc"
