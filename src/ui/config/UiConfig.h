#pragma once
// Command numbers of the tray menu, the tray window and its header, and the
// web addresses the interface opens.
#include <QMetaType>
#include <QString>

namespace PN::Ui::Config {

enum Id {
    StartTracking = 8,
    StopTracking = 9,
    ViewProjectList = 10,
    ChangeActivityDescription = 11,
    Preferences = 12,
    AddManualTimeEntry = 13,
    AccountSettings = 14,
    TakeTour = 15,
    GetSupport = 16,
    SignIn = 17,
    SignOut = 18,
    CheckForUpdates = 19,
    ForceSync = 20,
    About = 21,
    Quit = 22,
    // A recent-project entry; the tray icon turns it into 8 or 9 itself.
    RecentProject = 9999,
};

// The web app's base URL: HTTPS, no trailing slash; paths are appended.
QString webAppUrl();
// The product website's URL.
QString websiteUrl();

} // namespace PN::Ui::Config

Q_DECLARE_METATYPE(PN::Ui::Config::Id)
