// The tray icon seen from the desktop: a watcher on the test's session bus
// takes the item's registration, reads its icon and its menu over D-Bus and
// clicks menu entries, while the icon stands on the program's real services.
#include <gtk/gtk.h>

#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractWorkLog.h"
#include "support/AppFixture.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/LogCapture.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/tray/CSystemTrayIcon_Linux.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>

using namespace PN::Test;
using PN::Ui::Config::Id;

namespace {

// What the desktop shows of one menu entry.
struct Shown
{
    QString label;  // "-" for a separator
    bool visible;
    bool enabled;
    friend bool operator==(const Shown&, const Shown&) = default;
};

QList<Shown> shown(const QList<DBusMenuEntry>& entries)
{
    QList<Shown> result;
    for (const auto& entry : entries)
        result.append({entry.isSeparator() ? QStringLiteral("-") : entry.label(), entry.isVisible(), entry.isEnabled()});
    return result;
}

QByteArray resource(const char* name)
{
    QFile file(QStringLiteral(":/res/linux/application_indicator/%1.svg").arg(QLatin1StringView(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixed part of the menu: the entries after the recent projects.
QList<DBusMenuEntry> fixedEntries(const QList<DBusMenuEntry>& entries)
{
    return entries.mid(entries.size() - 19);
}

QList<DBusMenuEntry> projectEntries(const QList<DBusMenuEntry>& entries)
{
    return entries.mid(0, entries.size() - 19);
}

// The XEmbed icons of the process: GTK's status icons' windows.
int xembedIcons()
{
    GList* const windows = gtk_window_list_toplevels();
    int icons = 0;
    for (GList* window = windows; window; window = window->next)
        icons += qstrcmp(G_OBJECT_TYPE_NAME(window->data), "GtkTrayIcon") == 0 ? 1 : 0;
    g_list_free(windows);
    return icons;
}

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT

    // The services of one process and the tray icon built from them.
    struct Tray
    {
        AppFixture app;
        FakeStatusNotifierWatcher watcher;
        std::shared_ptr<CAbstractTrackingManager> tracking;
        std::shared_ptr<CSystemTrayIcon_Linux> icon;

        void start(bool withWatcher = true)
        {
            if (withWatcher)
                QVERIFY(watcher.start());
            app.start();
            tracking = app.manager->trackingManager();
            icon = std::make_shared<CSystemTrayIcon_Linux>(CSystemTrayIcon_Linux::Deps(
                tracking, app.manager->user(), app.manager->availabilityChecker(), app.manager->projectList(),
                app.manager->workLog(), app.manager->shortcutManager(),
                std::shared_ptr<CAbstractSettingList>(app.manager, app.settings),
                app.manager->trackingRequirementsManager()));
            QVERIFY(icon->isShown());
            if (withWatcher)
                QVERIFY(watcher.waitForItem());
        }

        // The menu once it satisfies the condition.
        QList<DBusMenuEntry> menuWhen(const std::function<bool(const QList<DBusMenuEntry>&)>& condition)
        {
            QList<DBusMenuEntry> entries;
            (void)QTest::qWaitFor([&] {
                const auto menu = watcher.menu();
                entries = menu.value_or(QList<DBusMenuEntry>());
                return menu && condition(entries);
            }, 20000);
            return entries;
        }

        void signInWithProjects(const QStringList& names)
        {
            for (const auto& name : names)
                app.backend->addProject(name, app.userId);
            app.signIn();
            const auto projects = app.manager->projectList();
            projects->update();
            QTRY_COMPARE_WITH_TIMEOUT(projects->count(), int(names.size()), 20000);
        }

        PN::Api::ProjectId projectId(const QString& name) const
        {
            for (const auto& project : app.manager->projectList()->items())
                if (project.name == name)
                    return project.id;
            return 0;
        }
    };

private slots:
    void initTestCase()
    {
        qputenv("NO_AT_BRIDGE", "1");
    }

    // With no watcher on the bus the indicator falls back to a status icon,
    // which looks the icon directory up in the icon theme's search path and
    // read past the list's end when it was missing. The directory is listed
    // once however many icons are built, and the fallback runs through.
    void fallbackWithoutAWatcher()
    {
        const QByteArray directory = QFile::encodeName(QDir::tempPath());
        const auto listed = [&directory] {
            gchar** paths = nullptr;
            gint count = 0;
            gtk_icon_theme_get_search_path(gtk_icon_theme_get_default(), &paths, &count);
            int times = 0;
            for (gint i = 0; i < count; ++i)
                times += directory == paths[i] ? 1 : 0;
            g_strfreev(paths);
            return times;
        };
        for (int round = 0; round < 2; ++round) {
            Tray tray;
            tray.start(false);
            QCOMPARE(listed(), 1);
            // The fallback comes after a short wait for a watcher.
            QTest::qWait(1500);
            QVERIFY(tray.icon->isShown());
        }
    }

    // A second panel's watcher takes over the moment the first one's leaves.
    // The library adds an XEmbed icon a moment after a watcher left; the item
    // registers with the new watcher first, and that icon is not added beside it.
    void oneIconWhenAnotherWatcherTakesOver()
    {
        Tray tray;
        tray.start();
        const int iconsBefore = xembedIcons();
        LogCapture log;
        FakeStatusNotifierWatcher next(nullptr, QStringLiteral("pn-tray-watcher-next"));
        QVERIFY(next.startQueued());
        tray.watcher.stop();
        QVERIFY(next.waitForItem());
        const QString notAdded = QStringLiteral("The tray icon is registered with the status notifier watcher that "
                                                "took over; no XEmbed icon is added beside it");
        const QString added = QStringLiteral("No status notifier watcher has the tray icon; it is shown as an XEmbed "
                                             "icon");
        // The library's moment after the first watcher left has passed.
        QTRY_VERIFY_WITH_TIMEOUT(log.count(notAdded) + log.count(added) == 1, 20000);
        // An icon added before the item registered goes once it has.
        QTRY_COMPARE_WITH_TIMEOUT(xembedIcons(), iconsBefore, 20000);
        QCOMPARE(next.registrations(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(next.menu().value_or(QList<DBusMenuEntry>()).size() == 19, 20000);
    }

    void signedOutMenu()
    {
        Tray tray;
        tray.start();
        const auto entries = tray.menuWhen([](const auto& menu) { return menu.size() == 19; });
        // A label-less item reaches the desktop as a separator.
        const QList<Shown> expected = {
            {QStringLiteral("-"), false, true},
            {QStringLiteral("Change Activity Description…"), false, false},
            {QStringLiteral("-"), false, true},
            {QStringLiteral("View Project List"), false, false},
            {QStringLiteral("Add Manual Time Entry…"), false, false},
            {QStringLiteral("Take a Tour…"), true, true},
            {QStringLiteral("Get Support…"), true, true},
            {QStringLiteral("Force sync"), true, true},
            {QStringLiteral("-"), false, true},
            {QStringLiteral("Preferences…"), true, true},
            {QStringLiteral("Account Settings…"), false, false},
            {QStringLiteral("About…"), true, true},
            {QStringLiteral("-"), false, true},
            {QStringLiteral("Sign In…"), true, true},
            {QStringLiteral("Sign Out"), false, false},
            {QStringLiteral("-"), false, true},
            {QStringLiteral("Check for Updates…"), false, true},
            {QStringLiteral("-"), true, true},
            {QStringLiteral("Quit Pendulo"), true, true},
        };
        QCOMPARE(shown(entries), expected);

        // Each command leaves the icon as its id; "Check for Updates…" has none.
        QSignalSpy clicked(tray.icon.get(), &CAbstractSystemTrayIcon::menuItemClicked);
        const QList<std::pair<int, Id>> commands = {
            {5, Id::TakeTour}, {6, Id::GetSupport}, {7, Id::ForceSync}, {9, Id::Preferences},
            {11, Id::About}, {13, Id::SignIn}, {18, Id::Quit}};
        for (const auto& [place, id] : commands) {
            QVERIFY(tray.watcher.click(entries[place].id));
            QTRY_VERIFY_WITH_TIMEOUT(!clicked.isEmpty(), 20000);
            QCOMPARE(clicked.takeFirst().at(0).value<Id>(), id);
        }
        // Events arrive in order: once About's id is in, the click before it sent nothing.
        QVERIFY(tray.watcher.click(entries[16].id));
        QVERIFY(tray.watcher.click(entries[11].id));
        QTRY_VERIFY_WITH_TIMEOUT(!clicked.isEmpty(), 20000);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.takeFirst().at(0).value<Id>(), Id::About);
        QCOMPARE(tray.icon->geometry(), QRect());
        tray.icon->hide();
        QCOMPARE(shown(tray.menuWhen([](const auto&) { return true; })), expected);
    }

    // The icon follows (available, tracking); each file is its own picture.
    void iconFollowsAvailabilityAndTracking()
    {
        Tray tray;
        tray.start();
        tray.signInWithProjects({QStringLiteral("Apollo")});
        const auto checker = tray.app.manager->availabilityChecker();
        // Availability from here on is the test's: the pings stop.
        checker->stop();
        checker->setAvailable(true);
        const auto iconIs = [&](const char* name) {
            return QTest::qWaitFor([&] { return fileContents(tray.watcher.iconName()) == resource(name); }, 20000);
        };
        QVERIFY(!resource("regular-icon").isEmpty());
        QVERIFY(iconIs("regular-icon"));

        tray.tracking->requestStart(tray.projectId(QStringLiteral("Apollo")), QString(), false);
        QVERIFY(iconIs("tracking-icon"));

        checker->setAvailable(false);
        QVERIFY(iconIs("tracking-icon-dimmed"));
        // Out of reach: the commands that need the server go insensitive.
        const auto entries = fixedEntries(tray.menuWhen([](const auto& menu) {
            return menu.size() == 20 && !menu.at(8).isEnabled();
        }));
        QCOMPARE(entries.at(7).label(), QStringLiteral("Force sync"));
        QVERIFY(!entries.at(7).isEnabled());
        QVERIFY(!entries.at(10).isEnabled());  // Account Settings…
        QVERIFY(!entries.at(4).isEnabled());   // Add Manual Time Entry…

        tray.tracking->requestStop();
        QVERIFY(iconIs("regular-icon-dimmed"));
        checker->setAvailable(true);
        QVERIFY(iconIs("regular-icon"));

        // Four distinct pictures.
        QSet<QByteArray> pictures{resource("regular-icon"), resource("tracking-icon"), resource("regular-icon-dimmed"),
                                  resource("tracking-icon-dimmed")};
        QCOMPARE(pictures.size(), 4);
    }

    // A recent project clicked asks to start it; the tracked one asks to stop.
    void recentProjectStartsAndStopsTracking()
    {
        Tray tray;
        tray.start();
        tray.signInWithProjects({QStringLiteral("Apollo"), QStringLiteral("Gemini"), QStringLiteral("Mercury")});
        // The GUI manager's part: act on the tray's commands.
        QObject::connect(tray.icon.get(), &CAbstractSystemTrayIcon::menuItemClicked, tray.icon.get(), [&](Id id) {
            if (id == Id::StartTracking)
                tray.tracking->requestStart(tray.icon->selectedProjectId(), QString(), false);
            else if (id == Id::StopTracking)
                tray.tracking->requestStop();
        });
        QSignalSpy clicked(tray.icon.get(), &CAbstractSystemTrayIcon::menuItemClicked);
        const PN::Api::ProjectId gemini = tray.projectId(QStringLiteral("Gemini"));

        auto entries = tray.menuWhen([](const auto& menu) { return menu.size() == 22; });
        auto projects = projectEntries(entries);
        QCOMPARE(projects.size(), 3);
        for (const auto& entry : projects) {
            QVERIFY(entry.isEnabled());
            QCOMPARE(entry.iconName(), QStringLiteral("gtk-media-play"));
        }
        const auto fixedSignedIn = fixedEntries(entries);
        QVERIFY(fixedSignedIn.at(0).isVisible());  // the label-less separator item
        const QList<std::pair<int, Id>> commands = {
            {3, Id::ViewProjectList}, {4, Id::AddManualTimeEntry}, {10, Id::AccountSettings}, {14, Id::SignOut}};
        for (const auto& [place, id] : commands) {
            QVERIFY(fixedSignedIn.at(place).isVisible() && fixedSignedIn.at(place).isEnabled());
            QVERIFY(tray.watcher.click(fixedSignedIn.at(place).id));
            QTRY_VERIFY_WITH_TIMEOUT(!clicked.isEmpty(), 20000);
            QCOMPARE(clicked.takeFirst().at(0).value<Id>(), id);
        }
        const auto geminiEntry = std::find_if(projects.begin(), projects.end(),
                                              [](const auto& e) { return e.label() == QStringLiteral("Gemini"); });
        QVERIFY(geminiEntry != projects.end());
        QVERIFY(tray.watcher.click(geminiEntry->id));
        QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, 20000);
        QCOMPARE(clicked.at(0).at(0).value<Id>(), Id::StartTracking);
        QCOMPARE(tray.icon->selectedProjectId(), gemini);
        QTRY_VERIFY_WITH_TIMEOUT(tray.tracking->isTracking(), 20000);
        QCOMPARE(tray.tracking->projectId(), gemini);

        // Tracking Gemini: only its entry is sensitive and shows the stop image;
        // "Sign Out" and the separator before it are hidden.
        const auto isStop = [](const DBusMenuEntry& entry) {
            return entry.iconName() == QStringLiteral("gtk-media-stop");
        };
        entries = tray.menuWhen([&](const auto& menu) { return menu.size() == 22 && isStop(menu.at(0)); });
        projects = projectEntries(entries);
        const auto tracked = std::find_if(projects.begin(), projects.end(), isStop);
        QCOMPARE(tracked->label(), QStringLiteral("Gemini"));
        // The work log now has Gemini as the latest project: it leads the list.
        QCOMPARE(projects.at(0).label(), QStringLiteral("Gemini"));
        QVERIFY(tracked->isEnabled());
        for (const auto& entry : projects) {
            if (entry.id == tracked->id)
                continue;
            QVERIFY(!entry.isEnabled());
            QVERIFY(entry.iconName().isEmpty());
        }
        const auto fixed = fixedEntries(entries);
        QVERIFY(!fixed.at(12).isVisible());
        QVERIFY(!fixed.at(14).isVisible());
        QVERIFY(fixed.at(1).isEnabled());
        QVERIFY(tray.watcher.click(fixed.at(1).id));
        QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 2, 20000);
        QCOMPARE(clicked.takeLast().at(0).value<Id>(), Id::ChangeActivityDescription);

        QVERIFY(tray.watcher.click(tracked->id));
        QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 2, 20000);
        QCOMPARE(clicked.at(1).at(0).value<Id>(), Id::StopTracking);
        QCOMPARE(tray.icon->selectedProjectId(), gemini);
        QTRY_VERIFY_WITH_TIMEOUT(!tray.tracking->isTracking(), 20000);
    }

    // At most five recent projects, in work-log order; rebuilding keeps one set
    // and every fixed item; a long name is cut at the right.
    void recentProjectsAreLimitedAndRebuilt()
    {
        Tray tray;
        tray.start();
        const QString longName = QStringLiteral("Lunar Orbiter ").repeated(20);
        tray.signInWithProjects({QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                                 QStringLiteral("P4"), QStringLiteral("P5"), longName});
        const auto workLog = tray.app.manager->workLog();
        workLog->insertItem(tray.projectId(QStringLiteral("P4")), 60);
        workLog->insertItem(tray.projectId(longName), 60);

        const auto entries = tray.menuWhen([](const auto& menu) {
            return menu.size() == 24 && menu.at(0).label() != QStringLiteral("P1");
        });
        const auto projects = projectEntries(entries);
        QCOMPARE(projects.size(), 5);
        const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        const QString elided =
            QFontMetrics(font).elidedText(longName, Qt::ElideRight, 30 * QFontInfo(font).pixelSize());
        QVERIFY(elided.endsWith(QChar(0x2026)));
        QVERIFY(elided.size() < longName.size());
        QCOMPARE(projects.at(0).label(), elided);
        QCOMPARE(projects.at(1).label(), QStringLiteral("P4"));

        tray.icon->updateProjectMenuItemList();
        tray.icon->updateProjectMenuItemList();
        // New items get new entry ids.
        const auto rebuilt = tray.menuWhen([&](const auto& menu) {
            return !menu.isEmpty() && menu.at(0).id != projects.at(0).id;
        });
        QCOMPARE(rebuilt.size(), 24);
        QCOMPARE(shown(projectEntries(rebuilt)), shown(projects));
        QCOMPARE(shown(fixedEntries(rebuilt)), shown(fixedEntries(entries)));

        // Out of reach, the offline project leads and four others follow.
        const auto checker = tray.app.manager->availabilityChecker();
        checker->stop();
        checker->setAvailable(false);
        const auto offline = projectEntries(tray.menuWhen([](const auto& menu) {
            return !menu.isEmpty() && menu.at(0).label() == QStringLiteral("Offline Project");
        }));
        QCOMPARE(offline.size(), 5);
        QCOMPARE(offline.at(1).label(), elided);
        QCOMPARE(offline.at(2).label(), QStringLiteral("P4"));
        // Back in reach, it is gone again.
        checker->setAvailable(true);
        const auto online = projectEntries(tray.menuWhen([](const auto& menu) {
            return !menu.isEmpty() && menu.at(0).label() != QStringLiteral("Offline Project");
        }));
        QCOMPARE(shown(online), shown(projects));
    }
};

QTEST_MAIN(TestTrayIcon)
#include "test_tray_icon.moc"
