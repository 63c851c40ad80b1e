#pragma once
// A start of the real program that signs in with a remembered token (kept in
// the test's Secret Service) and starts tracking a project from the tray
// menu, as the desktop's panel would click it. Link pn_settings and
// pn_test_tray_support.
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "core/settings/SettingIds.h"
#include "support/CProgramRunner.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/SecretsLoaded.h"

#include <QDir>
#include <QTest>

#include <optional>

namespace PN::Test {

// The program's settings file in the runner's HOME, its directory made.
inline QString settingsFile(const CProgramRunner& runner)
{
    const QString dir = runner.configDir() + QStringLiteral("/Pendulo");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/settings.ini");
}

// No tour, Remember Me on, no description asked at tracking start or end.
inline void prepareStart(CSettingList& settings, bool reviewImages)
{
    namespace Settings = PN::Core::Settings;
    settings.setting(Settings::ShowTour)->setValue(false);
    settings.setting(Settings::RememberMe)->setValue(true);
    settings.setting(Settings::ActivityDescriptionOnTrackingStart)->setValue(false);
    settings.setting(Settings::ActivityDescriptionOnTrackingEnd)->setValue(false);
    settings.setting(Settings::ReviewImagesBeforeUpload)->setValue(reviewImages);
}

// The settings above with the token remembered.
inline void rememberSignIn(const CProgramRunner& runner, const QString& token, bool reviewImages)
{
    CSettingList settings(settingsFile(runner));
    QVERIFY(loadSecretsAndWait(settings));
    prepareStart(settings, reviewImages);
    settings.setting(PN::Core::Settings::RememberedAccessToken)->setValue(token);
}

// The access token the program's settings in the runner's HOME remember
// (empty: none); nullopt when the secret store did not answer.
inline std::optional<QString> rememberedToken(const CProgramRunner& runner)
{
    CSettingList settings(runner.configDir() + QStringLiteral("/Pendulo/settings.ini"));
    if (!loadSecretsAndWait(settings))
        return std::nullopt;
    return settings.setting(PN::Core::Settings::RememberedAccessToken)->value().toString();
}

// Clicks the visible, enabled entry of the tray menu with this label once it
// is there; false when it did not come or the click failed.
inline bool clickTrayEntry(FakeStatusNotifierWatcher& watcher, const QString& label, int timeoutMs = 30000)
{
    // The program rebuilds its menu when what it lists changes (the project
    // list arriving, tracking starting): an entry's id read just before may be
    // gone when the click arrives, and the menu refuses it. The click then
    // goes to the entry of the menu as it is now, as a user's would.
    return QTest::qWaitFor([&] {
        const auto menu = watcher.menu();
        if (!menu)
            return false;
        for (const DBusMenuEntry& item : *menu)
            if (item.label() == label && item.isVisible() && item.isEnabled())
                return watcher.click(item.id);
        return false;
    }, timeoutMs);
}

// Starts the prepared program, waits until it signed in and its tray item
// registered with the watcher, then starts tracking the project from the menu.
inline bool startTracking(CProgramRunner& runner, FakeStatusNotifierWatcher& watcher, const QString& project,
                          int projectId)
{
    if (!runner.start({}) || !runner.waitForLog("Logged in, about to show main window", 60000)
        || !watcher.waitForItem(30000) || !clickTrayEntry(watcher, project))
        return false;
    return runner.waitForLog(QStringLiteral("Tracking started (project id: %1)").arg(projectId).toUtf8(), 30000);
}

} // namespace PN::Test
