#pragma once
// Builds the real controller of the main window from the services it needs.
#include "ui/windows/CAbstractMainWindowControllerFactory.h"
#include "ui/windows/main_window/CMainWindowController.h"

class CMainWindowControllerFactory : public CAbstractMainWindowControllerFactory
{
public:
    using Deps = CMainWindowController::Deps;

    explicit CMainWindowControllerFactory(const Deps& deps);

    std::shared_ptr<CAbstractWindowController> createController(CAbstractMainWindowView& view) override;

private:
    Deps m_deps;
};
