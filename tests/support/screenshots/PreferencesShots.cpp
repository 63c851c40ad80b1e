// The preferences window for scripts/screenshots, built from the program's real
// services against the development server (signed in as the demo account where
// a picture needs it).
#include "PreferencesShots.h"

#include "application_manager/CApplicationManager.h"
#include "application_manager/CErrorHandler.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "support/CTestInputMonitor.h"
#include "support/CTestTrackingManager.h"
#include "ui/windows/preferences_window/CPreferencesTabWidget.h"
#include "ui/windows/preferences_window/CPreferencesWindow_Lin.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/windows/preferences_window/CShortcutEdit.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace PN::Core::Settings;

namespace {

struct SServices
{
    QTemporaryDir dir;
    std::shared_ptr<CApplicationManager> manager;
};

// One composition root for the whole run.
SServices& services(const QUrl& server)
{
    static SServices* s = [&server] {
        auto* created = new SServices;
        qputenv("PN_SQLITE_DB_PATH", created->dir.filePath(QStringLiteral("Pendulo.db")).toUtf8());
        created->manager = std::make_shared<CApplicationManager>(
            CApplicationManager::Deps(std::make_shared<CErrorHandler>()));
        auto* settings = new CSettingList(created->dir.filePath(QStringLiteral("settings.ini")));
        settings->loadSecrets();
        PN::SCommandLineOptions options;
        options.serverEndpoint = server.toString();
        created->manager->init(options, settings);
        created->manager->availabilityChecker()->start();
        (void)QTest::qWaitFor([created] { return created->manager->availabilityChecker()->isAvailable(); }, 20000);
        return created;
    }();
    return *s;
}

void signIn(SServices& s)
{
    auto user = s.manager->user();
    if (user->isAuthenticated()) return;
    user->signIn(QStringLiteral("demo@pendulo.example"), QStringLiteral("demo"));
    (void)QTest::qWaitFor([user] { return user->isAuthenticated(); }, 20000);
}

struct SShotOptions
{
    bool signedIn = true;
    bool tracking = false;
    bool inputMonitorFailed = false;
};

QWidget* preferences(const QUrl& server, int tab, SShotOptions options = {})
{
    SServices& s = services(server);
    if (options.signedIn) signIn(s);
    auto m = s.manager;
    auto tracking = std::make_shared<PN::Test::CTestTrackingManager>();
    if (options.tracking) tracking->requestStart(1, QString());
    std::shared_ptr<CAbstractInputActivityMonitor> monitor = m->inputMonitor();
    if (options.inputMonitorFailed) {
        auto failed = std::make_shared<PN::Test::CTestInputMonitor>(CAbstractInputActivityMonitor::Deps(m->settingList()));
        failed->makeValid(false);
        monitor = failed;
    }
    auto* window = new CPreferencesWindow_Lin(CPreferencesWindow_Lin::Deps(
        m->settingList(), monitor, m->softwareUpdater(), m->cameraList(), m->shortcutManager(), m->user(), tracking,
        m->networkAccessManager(), m->usageTracker()));
    // The window keeps its stand-ins alive.
    window->setProperty("pn_keep", QVariant::fromValue(static_cast<void*>(new auto(std::make_pair(tracking, monitor)))));
    QObject::connect(window, &QObject::destroyed, [keep = window->property("pn_keep").value<void*>()] {
        delete static_cast<std::pair<std::shared_ptr<PN::Test::CTestTrackingManager>,
                                     std::shared_ptr<CAbstractInputActivityMonitor>>*>(keep);
    });
    window->findChild<QTabWidget*>(QStringLiteral("c_tabWidget"))->setCurrentIndex(tab);
    return window;
}

void setProxy(const QUrl& server, int mode)
{
    auto settings = services(server).manager->settingList();
    settings->setting(ProxySetting)->setValue(mode);
    settings->setting(ProxyServer)->setValue(mode == 2 ? QStringLiteral("proxy.example.org") : QString());
    settings->setting(ProxyPort)->setValue(3128);
    settings->setting(ProxyAuthenticate)->setValue(mode == 2);
    settings->setting(ProxyUsername)->setValue(mode == 2 ? QStringLiteral("ann") : QString());
}

CShortcutEdit* editor(QWidget* window, const char* name)
{
    return window->findChild<CShortcutEdit*>(QLatin1StringView(name));
}

} // namespace

QList<SWindowShot> preferencesShots(const QUrl& server)
{
    const auto tab = [server](int index, SShotOptions options = {}) {
        return [server, index, options] { return preferences(server, index, options); };
    };
    return {
        // First, before the demo account signs in.
        {QStringLiteral("preferences_signed_out"), tab(3, {.signedIn = false}), {}},
        {QStringLiteral("preferences_general"), tab(0), {}},
        {QStringLiteral("preferences_advanced"), tab(1), {}},
        {QStringLiteral("preferences_tracking_sources"), tab(2), {}},
        {QStringLiteral("preferences_other"), tab(3), {}},
        {QStringLiteral("preferences_shortcuts"), tab(4), {}},
        {QStringLiteral("preferences_proxy"), tab(5), {}},
        {QStringLiteral("preferences_tracking_locks"), tab(0, {.tracking = true}), {}},
        {QStringLiteral("preferences_tracking_sources_locked"), tab(2, {.tracking = true}), {}},
        {QStringLiteral("preferences_input_monitoring_failed"), tab(2, {.inputMonitorFailed = true}), {}},
        {QStringLiteral("preferences_proxy_manual"),
         [server] {
             setProxy(server, 2);
             return preferences(server, 5);
         },
         [server](QWidget* w) {
             // Typed only: a stored password would go to the desktop's secret store.
             w->findChild<QLineEdit*>(QStringLiteral("c_proxyPassword"))->setText(QStringLiteral("not-shown"));
             setProxy(server, 0);
         }},
        {QStringLiteral("preferences_shortcut_recording"), tab(4),
         [](QWidget* w) {
             w->show();
             (void)QTest::qWaitForWindowExposed(w, 10000);
             QTest::mouseClick(editor(w, "c_stopTrackingKey"), Qt::LeftButton);
             QTest::keyPress(editor(w, "c_stopTrackingKey"), Qt::Key_Control);
         }},
        {QStringLiteral("preferences_shortcut_red"), tab(4),
         [server](QWidget* w) {
             w->show();
             (void)QTest::qWaitForWindowExposed(w, 10000);
             emit services(server).manager->shortcutManager()->shortcutRegistrationStateChanged(ShowProjectListHotkey,
                                                                                                 false);
         }},
    };
}
