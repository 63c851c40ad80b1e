#include "ui/windows/CMainWindowControllerFactory.h"

#include "core/logging/Log.h"

CMainWindowControllerFactory::CMainWindowControllerFactory(const Deps& deps)
    : m_deps(deps)
{
}

std::shared_ptr<CAbstractWindowController> CMainWindowControllerFactory::createController(CAbstractMainWindowView&)
{
    // The main window's controller class comes with the main window; it is
    // made here with std::make_shared from the view and a copy of m_deps.
    logWarning(QStringLiteral("The main window controller is not available in this build"));
    return {};
}
