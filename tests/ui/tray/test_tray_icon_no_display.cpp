// Without a display GTK cannot start: the program logs a warning and goes on
// without the tray icon, whose object still answers and follows its services.
#include "support/AppFixture.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/LogCapture.h"
#include "TrayStandIns.h"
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
        // True for an unset variable as well as an empty one; the warning expected below depends
        // on it.
        QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
        FakeStatusNotifierWatcher watcher;
        // With a watcher running, the missing registration checked at the end can't be put down to
        // an absent watcher.
        QVERIFY(watcher.start());
        AppFixture app;
        app.start();
        auto tracking = std::make_shared<StandInTrackingManager>();
        // Has to exist before the icon: the warning is counted right after construction, without
        // waiting.
        LogCapture log;
        auto icon = std::make_shared<CSystemTrayIcon_Linux>(CSystemTrayIcon_Linux::Deps(
            tracking, app.manager->user(), app.manager->availabilityChecker(), app.manager->projectList(),
            app.manager->workLog(), app.manager->shortcutManager(),
            std::shared_ptr<CAbstractSettingList>(app.manager, app.settings),
            std::make_shared<StandInRequirementsManager>()));
        QCOMPARE(log.count(QStringLiteral("GTK cannot open the display; running without the tray icon")), 1);
        QCOMPARE(log.levelOf(QStringLiteral("GTK cannot open the display; running without the tray icon")),
                 QxtLogger::WarningLevel);
        QVERIFY(!icon->isShown());

        // The services' signals reach a no-op icon.
        app.signIn();
        tracking->requestStart(1, QString(), false);
        app.manager->availabilityChecker()->setAvailable(false);
        icon->updateProjectMenuItemList();
        // Still 0 after the start request for project 1.
        QCOMPARE(icon->selectedProjectId(), 0);
        QCOMPARE(icon->geometry(), QRect());
        // Comes last, so a registration set off by any call above would count too.
        QVERIFY(!watcher.waitForItem(500));
    }
};

QTEST_MAIN(TestTrayIconNoDisplay)
#include "test_tray_icon_no_display.moc"
