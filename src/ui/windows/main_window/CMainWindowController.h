#pragma once
// The main window's decisions: which page it shows, which notification, and
// when it is shown or closed. It reaches the widgets only through the view's
// interface.
#include "core/api/RemovedProject.h"
#include "ui/windows/CAbstractWindowController.h"

#include <di++/di++>

class CAbstractActivityManager;
class CAbstractMainWindowView;
class CAbstractManualTimeEntrySubmitter;
class CAbstractProjectList;
class CUser;

class CMainWindowController : public CAbstractWindowController
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractProjectList, CAbstractManualTimeEntrySubmitter, CAbstractActivityManager>;

    // The view owns the controller and outlives it.
    CMainWindowController(CAbstractMainWindowView& view, const Deps& deps);

    void init() override;
    void setShowParam(const QVariant& showParam) override;
    bool canShow(const QVariant& showParam) override;
    bool shouldActivate(const QVariant& showParam) override;

    void signOut();

private:
    void onProjectsRemoved(const PN::Api::RemovedProjectList& removedProjects);
    void onOfflineDataMerged(PN::Api::ProjectId projectId);

    Deps m_deps;
    CAbstractMainWindowView& m_view;
};
