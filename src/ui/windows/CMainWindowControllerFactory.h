#pragma once
// Builds each main window view's controller with the services the controller
// works with.
#include "ui/windows/CAbstractMainWindowControllerFactory.h"

#include <di++/di++>

class CAbstractActivityManager;
class CAbstractManualTimeEntrySubmitter;
class CAbstractProjectList;
class CUser;

class CMainWindowControllerFactory : public CAbstractMainWindowControllerFactory
{
public:
    using Deps = di::Deps<CUser, CAbstractProjectList, CAbstractManualTimeEntrySubmitter, CAbstractActivityManager>;

    explicit CMainWindowControllerFactory(const Deps& deps);

    std::shared_ptr<CAbstractWindowController> createController(CAbstractMainWindowView& view) override;

    // The bundle every controller receives a copy of.
    const Deps& deps() const { return m_deps; }

private:
    Deps m_deps;
};
