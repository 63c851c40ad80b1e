// The indicator library's first request for the status notifier watcher is
// lost, as GLib drops one that the library makes before its bus connection is
// ready (a start on a busy machine); the library would wait for ever. The
// shim linked in (LostWatcherRequestShim.c) loses it for certain. The item
// registers anyway, once, and its menu answers; when the watcher changes
// hands, the library registers it with the next one itself.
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

// LostWatcherRequestShim.c
extern "C" int pn_dropped_watcher_requests(void);

class TestTrayIconLostWatcherRequest : public QObject
{
    Q_OBJECT

private slots:
    void registersOnceAfterALostRequest()
    {
        qputenv("NO_AT_BRIDGE", "1");
        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        AppFixture app;
        app.start();
        LogCapture log;
        const auto icon = std::make_shared<CSystemTrayIcon_Linux>(CSystemTrayIcon_Linux::Deps(
            app.manager->trackingManager(), app.manager->user(), app.manager->availabilityChecker(),
            app.manager->projectList(), app.manager->workLog(), app.manager->shortcutManager(),
            std::shared_ptr<CAbstractSettingList>(app.manager, app.settings), app.manager->trackingRequirementsManager()));
        QVERIFY(icon->isShown());

        QVERIFY(watcher.waitForItem(30000));
        QCOMPARE(pn_dropped_watcher_requests(), 1);
        const QStringList noticed = log.texts().filter(
            QStringLiteral("The tray icon did not register with the status notifier watcher ("));
        QCOMPARE(noticed.size(), 1);
        QVERIFY2(noticed.first().endsWith(QStringLiteral(" within 4 s; the program registers it itself")),
                 qPrintable(noticed.first()));
        QCOMPARE(log.levelOf(noticed.first()), QxtLogger::WarningLevel);
        const auto registeredLines = [&log] {
            return log.texts().filter(QStringLiteral("The tray icon is registered with the status notifier watcher ("));
        };
        // Logged once the watcher's answer is back.
        QTRY_COMPARE_WITH_TIMEOUT(registeredLines().size(), 1, 20000);
        const QStringList registered = registeredLines();
        QVERIFY2(registered.first().endsWith(QStringLiteral(" by the program (attempt 1)")),
                 qPrintable(registered.first()));

        // The menu answers on the new item, and the item registered once.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.menu().value_or(QList<DBusMenuEntry>()).size(), 19, 20000);
        QCOMPARE(watcher.registrations(), 1);
        QCOMPARE(watcher.registeredItems().size(), 1);

        // A second panel's watcher takes over: the library, whose request
        // for the first one was lost, registers with it on its own, and no
        // XEmbed icon is added beside the item.
        FakeStatusNotifierWatcher next(nullptr, QStringLiteral("pn-tray-watcher-next"));
        QVERIFY(next.startQueued());
        watcher.stop();
        QVERIFY(next.waitForItem());
        QTRY_COMPARE_WITH_TIMEOUT(next.menu().value_or(QList<DBusMenuEntry>()).size(), 19, 20000);
        const QString notAdded = QStringLiteral("The tray icon is registered with the status notifier watcher that "
                                                "took over; no XEmbed icon is added beside it");
        const QString added = QStringLiteral("No status notifier watcher has the tray icon; it is shown as an XEmbed "
                                             "icon");
        QTRY_VERIFY_WITH_TIMEOUT(log.count(notAdded) + log.count(added) == 1, 20000);
        QCOMPARE(next.registrations(), 1);
        QCOMPARE(log.texts().filter(QStringLiteral("by the program (attempt")).size(), 1);
    }
};

QTEST_MAIN(TestTrayIconLostWatcherRequest)
#include "test_tray_icon_lost_watcher_request.moc"
