#include "ui/windows/main_window/CMainWindowControllerFactory.h"

CMainWindowControllerFactory::CMainWindowControllerFactory(const Deps& deps)
    : m_deps(deps)
{
}

std::shared_ptr<CAbstractWindowController> CMainWindowControllerFactory::createController(CAbstractMainWindowView& view)
{
    return std::make_shared<CMainWindowController>(view, m_deps);
}
