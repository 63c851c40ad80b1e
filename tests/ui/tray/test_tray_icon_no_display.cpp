// Without a display GTK cannot start: the program logs a warning and goes on
// without the tray icon, whose object still answers and follows its services.
#include "support/AppFixture.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/LogCapture.h"
#include "core/projects/CAbstractProjectList.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/tray/CSystemTrayIcon_Linux.h"

#include <QApplication>

using namespace PN::Test;

class TestTrayIconNoDisplay : public QObject
{
    Q_OBJECT

private slots:
    void runsWithoutTheIcon()
    {
        QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        AppFixture app;
        app.start();
        LogCapture log;
        auto icon = std::make_shared<CSystemTrayIcon_Linux>(CSystemTrayIcon_Linux::Deps(
            app.manager->trackingManager(), app.manager->user(), app.manager->availabilityChecker(), app.manager->projectList(),
            app.manager->workLog(), app.manager->shortcutManager(),
            std::shared_ptr<CAbstractSettingList>(app.manager, app.settings),
            app.manager->trackingRequirementsManager()));
        QCOMPARE(log.count(QStringLiteral("GTK cannot open the display; running without the tray icon")), 1);
        QCOMPARE(log.levelOf(QStringLiteral("GTK cannot open the display; running without the tray icon")),
                 QxtLogger::WarningLevel);
        QVERIFY(!icon->isShown());

        // The services' signals reach a no-op icon.
        app.backend->addProject(QStringLiteral("Apollo"), app.userId);
        app.signIn();
        app.manager->projectList()->update();
        QTRY_COMPARE_WITH_TIMEOUT(app.manager->projectList()->count(), 1, 20000);
        app.manager->trackingManager()->requestStart(app.manager->projectList()->items().at(0).id, QString(), false);
        QTRY_VERIFY_WITH_TIMEOUT(app.manager->trackingManager()->isTracking(), 20000);
        app.manager->availabilityChecker()->setAvailable(false);
        icon->updateProjectMenuItemList();
        QCOMPARE(icon->selectedProjectId(), 0);
        QCOMPARE(icon->geometry(), QRect());
        QVERIFY(!watcher.waitForItem(500));
    }
};

QTEST_MAIN(TestTrayIconNoDisplay)
#include "test_tray_icon_no_display.moc"
