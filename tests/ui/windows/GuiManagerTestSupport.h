#pragma once
// The GUI root on the program's real services and its real tray icon, with a
// window manager that records every window it is asked to show (given through
// the GUI manager's factory) and stand-in windows for the types built elsewhere.
#include "ui/windows/CGuiManager.h"

#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "support/GuiFixture.h"
#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/CWindowManager_Lin.h"
#include "ui/tray/CSystemTrayIcon_Linux.h"

#include <QTest>

namespace PN::Test {


// Stands for the windows that come later (main window, popup, review, tray window).
class RecordedWindow : public CBasicWindowQt
{
public:
    explicit RecordedWindow(WindowType type) : m_type(type) {}
    WindowType windowType() const override { return m_type; }

private:
    WindowType m_type;
};

// Records every showWindow call; real windows for the types that exist.
class RecordingWindowManager : public CWindowManager_Lin
{
public:
    using CWindowManager_Lin::CWindowManager_Lin;

    void showWindow(WindowType windowType, const QVariant& param = QVariant()) override
    {
        const int type = qToUnderlying(windowType);
        shown.append(param.isValid() ? QStringLiteral("%1/%2").arg(type).arg(param.toString()) : QString::number(type));
        if (windowType == WindowType::SnapshotReview)
            reviewed = *param.value<CAbstractSnapshotManager::SSnapshotInfo*>();
        CWindowManager_Lin::showWindow(windowType, param);
    }

    QStringList shown;
    CAbstractSnapshotManager::SSnapshotInfo reviewed;

protected:
    CAbstractWindow* createWindow(WindowType windowType) override
    {
        if (windowType != WindowType::MainWindow && windowType != WindowType::ActivityPopup
            && windowType != WindowType::SnapshotReview && windowType != WindowType::TrayWindow)
            return CWindowManager_Lin::createWindow(windowType);
        auto* window = new RecordedWindow(windowType);
        registerWindow(window);
        return window;
    }
};

// Snapshots with chosen thumbnails; records the approvals.
class ChosenSnapshots : public CAbstractSnapshotManager
{
public:
    void takeSnapshot(PN::Api::ProjectId, PN::Api::ActivityId, PN::Api::ApiActivityId) override {}
    void setUserApproval(int snapshotId, bool approved) override
    {
        approvals.append(QStringLiteral("%1 %2").arg(snapshotId).arg(approved));
    }
    void removeOrphanedSnapshots(const std::vector<PN::Api::ActivityId>&) override {}
    std::vector<PN::Api::ActivityId> activitiesWithoutSnapshots(const std::vector<PN::Api::ActivityId>&) override
    {
        return {};
    }
    void uploadQueuedSnapshots() override { approvals.append(QStringLiteral("upload")); }

    QStringList approvals;
};

// The real tray icon, counting the requests to hide it (the indicator itself
// stays while the process lives).
class RecordingTrayIcon : public CSystemTrayIcon_Linux
{
public:
    using CSystemTrayIcon_Linux::CSystemTrayIcon_Linux;
    void hide() override
    {
        ++hidden;
        CSystemTrayIcon_Linux::hide();
    }

    int hidden = 0;
};

class TestGuiManager : public CGuiManager
{
public:
    using CGuiManager::CGuiManager;
    RecordingWindowManager& windows() { return *m_windows; }
    RecordingTrayIcon& tray() { return *m_tray; }
    using CGuiManager::supportUrl;

protected:
    std::shared_ptr<CAbstractWindowManager> createWindowManager(const CBasicWindowManager::Deps& deps) override
    {
        auto manager = std::make_shared<RecordingWindowManager>(deps);
        m_windows = manager.get();
        return manager;
    }
    std::shared_ptr<CAbstractSystemTrayIcon> createSystemTrayIcon(const TrayIconDeps& deps) override
    {
        auto tray = std::make_shared<RecordingTrayIcon>(deps);
        m_tray = tray.get();
        return tray;
    }

private:
    RecordingWindowManager* m_windows = nullptr;
    RecordingTrayIcon* m_tray = nullptr;
};

struct Gui
{
    explicit Gui(bool waitForServer = true) { app.start(waitForServer); }
    ~Gui() { gui.reset(); }

    TestGuiManager& create()
    {
        gui = std::make_unique<TestGuiManager>(app.guiDeps());
        gui->init();
        return *gui;
    }
    CSetting* setting(PN::Core::Settings::Id id) { return app.settings->setting(id); }
    QStringList& shown() { return gui->windows().shown; }
    int userInfoRequests() { return app.server.requests("GET", QStringLiteral("/users/me")).size(); }
    QList<SRecordedRequest> pushes()
    {
        return app.server.requests("PUT", QStringLiteral("/users/me/storages/pendulo_desktop"));
    }
    // The server stops answering pings and the program knows it.
    void serverDown()
    {
        SScriptedReply drop;
        drop.action = SScriptedReply::EAction::DropConnection;
        app.server.setReply("GET", QStringLiteral("/ping"), drop);
        app.manager->availabilityChecker()->setAvailable(false);
    }
    void serverUp()
    {
        app.server.clearReplies("GET", QStringLiteral("/ping"));
        app.manager->availabilityChecker()->setAvailable(true);
    }

    GuiFixture app;
    std::unique_ptr<TestGuiManager> gui;
};


} // namespace PN::Test
