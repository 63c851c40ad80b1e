// The preferences window for scripts/screenshots, built from the program's real
// services (signed in, but for the signed-out bar).
#include "PreferencesShots.h"

#include "ShotServices.h"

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
using PN::Test::shotServices;
using PN::Test::showAndSettle;

namespace {

// How a window differs from the plain one. A field left out of the braces stays false, so
// {.tracking = true} changes nothing else.
struct SShotOptions
{
    bool tracking = false;
    bool inputMonitorFailed = false;
};

// Makes the window with the tab of this index open; the indexes 0 to 5 are used below. Both
// options are applied before the window is built, so it finds them in place from the start.
QWidget* preferences(int tab, SShotOptions options = {})
{
    auto& s = shotServices();
    s.reset();
    auto m = s.app.manager;
    // A tracking manager of the window's own, so the locked controls can be pictured without
    // starting the program's real tracking.
    auto tracking = std::make_shared<PN::Test::CTestTrackingManager>();
    if (options.tracking) tracking->requestStart(1, QString());
    std::shared_ptr<CAbstractInputActivityMonitor> monitor = m->inputMonitor();
    if (options.inputMonitorFailed) {
        auto failed = std::make_shared<PN::Test::CTestInputMonitor>(CAbstractInputActivityMonitor::Deps(m->settingList()));
        // Marks the monitor as failed before the window receives it; the program's own monitor
        // stays untouched.
        failed->makeValid(false);
        monitor = failed;
    }
    auto* window = new CPreferencesWindow_Lin(CPreferencesWindow_Lin::Deps(
        m->settingList(), monitor, m->softwareUpdater(), m->cameraList(), m->shortcutManager(), m->user(), tracking,
        m->networkAccessManager(), m->usageTracker()));
    // The window keeps its stand-ins alive.
    window->setProperty("pn_keep", QVariant::fromValue(static_cast<void*>(new auto(std::make_pair(tracking, monitor)))));
    // Frees the pair together with the window. The signal comes from the base class's destructor,
    // after the window's own destructor has run, so the window can use both objects to its end.
    // The void pointer has lost its type: the cast must name exactly the pair made above, so a
    // change to the type of tracking or monitor has to be repeated here.
    QObject::connect(window, &QObject::destroyed, [keep = window->property("pn_keep").value<void*>()] {
        delete static_cast<std::pair<std::shared_ptr<PN::Test::CTestTrackingManager>,
                                     std::shared_ptr<CAbstractInputActivityMonitor>>*>(keep);
    });
    window->findChild<QTabWidget*>(QStringLiteral("c_tabWidget"))->setCurrentIndex(tab);
    return window;
}

// Mode 2 fills in the manual proxy: proxy.example.org, port 3128, with authentication for "ann".
// Any other mode clears the server and the user name and turns authentication off, but the port
// stays 3128.
void setProxy(int mode)
{
    auto settings = shotServices().app.manager->settingList();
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

// Nothing here signs the user out, so this list has to be taken while the services have no
// signed-in user.
QList<SWindowShot> preferencesSignedOutShots()
{
    return {{QStringLiteral("preferences_signed_out"), [] { return preferences(3); }, {}}};
}

QList<SWindowShot> preferencesShots()
{
    // Returns a maker and does not build a window yet. Index and options are captured by value
    // because the maker runs after this function has returned.
    const auto tab = [](int index, SShotOptions options = {}) {
        return [index, options] { return preferences(index, options); };
    };
    return {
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
         [] {
             // The settings are written before the window is built, so it opens with the manual
             // proxy filled in.
             setProxy(2);
             return preferences(5);
         },
         [](QWidget* w) {
             // Typed only: a stored password would go to the desktop's secret store.
             w->findChild<QLineEdit*>(QStringLiteral("c_proxyPassword"))->setText(QStringLiteral("not-shown"));
         },
         {}, {},
         [](QWidget* w) {
             w->findChild<QLineEdit*>(QStringLiteral("c_proxyPassword"))->clear();
             // The settings are shared with later pictures, so the proxy is taken back once this
             // one is done.
             setProxy(0);
         }},
        {QStringLiteral("preferences_shortcut_recording"), tab(4),
         [](QWidget* w) {
             showAndSettle(w);
             QTest::mouseClick(editor(w, "c_stopTrackingKey"), Qt::LeftButton);
             // The click starts the recording; Control is pressed and not released, so the editor
             // is pictured in the middle of a combination.
             QTest::keyPress(editor(w, "c_stopTrackingKey"), Qt::Key_Control);
         }},
        {QStringLiteral("preferences_shortcut_red"), tab(4),
         [](QWidget* w) {
             showAndSettle(w);
             // Emitted by hand, so the hotkey does not have to be taken by another program. The
             // window has to exist by then, since only connected objects hear the signal.
             emit shotServices().app.manager->shortcutManager()->shortcutRegistrationStateChanged(
                 ShowProjectListHotkey, false);
         }},
    };
}
