#pragma once
// The tray icon of the Linux desktops: an application indicator carrying a GTK
// menu of the recent projects and the program's commands. The icon shows
// whether tracking runs and whether the server can be reached. Main thread
// only; GTK's callbacks arrive through the GLib loop that drives Qt's events.
// Without a display GTK cannot start: the icon then exists but shows nothing.
#include "ui/tray/CAbstractSystemTrayIcon.h"

#include <di++/di++>

#include <memory>

class CAbstractTrackingManager;
class CUser;
class CAbstractApiServerAvailabilityChecker;
class CAbstractProjectList;
class CAbstractWorkLog;
class CShortcutManager;
class CAbstractSettingList;
class CAbstractTrackingRequirementsManager;

class CSystemTrayIcon_Linux : public CAbstractSystemTrayIcon
{
    Q_OBJECT

public:
    // The shortcut manager and the setting list are held, not used here.
    using Deps = di::Deps<CAbstractTrackingManager, CUser, CAbstractApiServerAvailabilityChecker, CAbstractProjectList,
                          CAbstractWorkLog, CShortcutManager, CAbstractSettingList, CAbstractTrackingRequirementsManager>;

    // Later: the GTK menu and the indicator wait for show(), so that a start
    // can put its first window on the screen before GTK loads its theme.
    enum class EShow { Now, Later };

    explicit CSystemTrayIcon_Linux(const Deps& deps, EShow when = EShow::Now);
    // Removes the icon files and releases the menu and the indicator.
    ~CSystemTrayIcon_Linux() override;

    QRect geometry() const override { return {}; }
    PN::Api::ProjectId selectedProjectId() const override;
    // The indicator stays while the process lives.
    void hide() override {}

    // Starts GTK and shows the indicator with its menu; once only.
    void show();
    // False before show() or when GTK could not start (no display): the icon
    // is a no-op then.
    bool isShown() const;

public slots:
    void updateIcon();
    void updateMenuItemListAvailability();
    void updateProjectMenuItemList();

private:
    struct Private;

    // "activate" of a menu item; id points into the private record's id list.
    static void onActivate(void* menuItem, void* id);
    void activate(unsigned id, void* menuItem);
    void buildMenu();
    void createIndicator();
    void connectServices();
    void setLabels();

    Deps m_deps;
    std::shared_ptr<Private> m_private;
    bool m_showCalled = false;
};
