// Tray menu commands as the desktop sends them: a StatusNotifierWatcher on the
// test's session bus reads the program's tray menu and clicks its entries over
// D-Bus; the GUI root acts on them with the program's real services against
// the fake API server, and a stub xdg-open records what the browser is given.
#include "RealServicesGui.h"
#include "core/common/Version.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/LogCapture.h"
#include "support/RecordingUsageTracker.h"
#include "support/XdgOpenStub.h"
#include "ui/config/UiConfig.h"

#include <QUrlQuery>

using namespace PN::Test;

namespace {

std::optional<DBusMenuEntry> entry(const QList<DBusMenuEntry>& menu, const QString& label)
{
    for (const DBusMenuEntry& item : menu)
        if (item.label() == label)
            return item;
    return std::nullopt;
}

} // namespace

class TestGuiTrayCommands : public QObject
{
    Q_OBJECT

    struct Tray
    {
        XdgOpenStub browser;   // first on PATH before anything opens a URL
        AppFixture app;
        FakeStatusNotifierWatcher watcher;
        std::shared_ptr<RecordingUsageTracker> usage = std::make_shared<RecordingUsageTracker>();
        std::unique_ptr<RealServicesGuiManager> gui;

        ~Tray() { gui.reset(); }

        // The GUI root with the program's own tray icon, registered with the watcher.
        void start()
        {
            QVERIFY(watcher.start());
            app.start();
            gui = std::make_unique<RealServicesGuiManager>(realGuiDeps(app, usage));
            gui->init();
            QVERIFY(watcher.waitForItem());
        }

        void signIn(const QString& email, const QString& password)
        {
            const auto user = app.manager->user();
            QSignalSpy done(user.get(), &CUser::afterSigningIn);
            user->signIn(email, password);
            QVERIFY(done.wait(20000));
        }

        // The menu entry with the label once it satisfies the condition.
        std::optional<DBusMenuEntry> entryWhen(const QString& label,
                                               const std::function<bool(const DBusMenuEntry&)>& condition)
        {
            std::optional<DBusMenuEntry> found;
            (void)QTest::qWaitFor([&] {
                const auto menu = watcher.menu();
                found = menu ? entry(*menu, label) : std::nullopt;
                return found && condition(*found);
            }, 20000);
            return found && condition(*found) ? found : std::nullopt;
        }

        int requests(const char* verb, const char* path)
        {
            return int(app.server.requests(verb, QLatin1StringView(path)).size());
        }
    };

private slots:
    void initTestCase() { qputenv("NO_AT_BRIDGE", "1"); }

    void supportPageGetsTheWholeAddress()
    {
        Tray tray;
        const QString email = QStringLiteral("a+b&c@x");
        tray.app.backend->addUser(email, QStringLiteral("pw-1"));
        tray.start();
        tray.signIn(email, QStringLiteral("pw-1"));
        const auto support = tray.entryWhen(QStringLiteral("Get Support…"),
                                            [](const DBusMenuEntry& e) { return e.isVisible() && e.isEnabled(); });
        QVERIFY(support);
        QVERIFY(tray.watcher.click(support->id));
        QTRY_COMPARE_WITH_TIMEOUT(tray.browser.openedUrls().size(), 1, 20000);

        const QUrl opened(tray.browser.openedUrls().constFirst());
        QCOMPARE(opened.toString(QUrl::RemoveQuery), PN::Ui::Config::webAppUrl() + QStringLiteral("/feedback"));
        const QUrlQuery query(opened);
        QCOMPARE(query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), email);
        QCOMPARE(query.queryItemValue(QStringLiteral("desktop_version"), QUrl::FullyDecoded), Util::shortVersion());
        // "+" is encoded too: a query reader would take it for a space.
        QVERIFY(tray.browser.openedUrls().constFirst().contains(QStringLiteral("email=a%2Bb%26c%40x&")));
        QCOMPARE(tray.usage->events, QStringList{QStringLiteral("Shortcut/Menu Item Open Support")});
    }

    void forceSyncOfflineOnlyRecordsTheCommand()
    {
        Tray tray;
        tray.start();
        tray.app.signIn();
        const auto checker = tray.app.manager->availabilityChecker();
        // Availability from here on is the test's: the pings stop.
        checker->stop();
        checker->setAvailable(true);

        // Reachable: the command syncs the user and the projects.
        auto forceSync = tray.entryWhen(QStringLiteral("Force sync"), [](const DBusMenuEntry& e) { return e.isEnabled(); });
        QVERIFY(forceSync);
        tray.usage->events.clear();
        tray.app.server.clearRequests();
        LogCapture log;
        QVERIFY(tray.watcher.click(forceSync->id));
        QTRY_COMPARE_WITH_TIMEOUT(tray.usage->events, QStringList{QStringLiteral("Shortcut/Force Sync")}, 20000);
        QCOMPARE(log.count(QStringLiteral("Doing full sync...")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(tray.requests("GET", "/users/me") >= 1 && tray.requests("GET", "/projects") >= 1,
                                 20000);

        // Out of reach: the desktop shows the entry greyed out; a click that
        // arrives anyway (a panel that has not caught up) is recorded and
        // does nothing else.
        checker->setAvailable(false);
        forceSync = tray.entryWhen(QStringLiteral("Force sync"), [](const DBusMenuEntry& e) { return !e.isEnabled(); });
        QVERIFY(forceSync);
        tray.usage->events.clear();
        tray.app.server.clearRequests();
        QVERIFY(tray.watcher.click(forceSync->id));
        QTRY_COMPARE_WITH_TIMEOUT(tray.usage->events, QStringList{QStringLiteral("Shortcut/Force Sync")}, 20000);
        QTest::qWait(1000);
        QCOMPARE(log.count(QStringLiteral("Doing full sync...")), 1);
        QCOMPARE(tray.requests("GET", "/users/me"), 0);
        QCOMPARE(tray.requests("GET", "/projects"), 0);
        QCOMPARE(tray.usage->events, QStringList{QStringLiteral("Shortcut/Force Sync")});
    }
};

QTEST_MAIN(TestGuiTrayCommands)
#include "test_gui_tray_commands.moc"
