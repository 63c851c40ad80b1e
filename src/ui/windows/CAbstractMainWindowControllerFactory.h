#pragma once
// Builds the main window's controller for its view.
#include <memory>

class CAbstractMainWindowView;
class CAbstractWindowController;

class CAbstractMainWindowControllerFactory
{
public:
    virtual ~CAbstractMainWindowControllerFactory() = default;
    virtual std::shared_ptr<CAbstractWindowController> createController(CAbstractMainWindowView& view) = 0;
};
