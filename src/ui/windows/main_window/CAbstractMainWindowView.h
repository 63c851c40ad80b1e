#pragma once
// What the main window's controller may do with its view; the controller
// reaches the widgets only through this, so either side can be replaced.
#include "core/api/SProject.h"
#include "ui/windows/main_window/CAbstractWindowView.h"

#include <QString>

class CAbstractMainWindowView : public CAbstractWindowView
{
public:
    ~CAbstractMainWindowView() override = default;

    virtual void init() = 0;
    virtual void show() = 0;
    virtual void close() = 0;
    virtual void raise() = 0;
    virtual bool isVisible() const = 0;
    virtual void setWindowTitle(const QString& title) = 0;
    virtual void selectPage(int pageId) = 0;
    // 0 when no project is selected.
    virtual PN::Api::ProjectId selectedProjectId() const = 0;
    virtual void showSuccessNotification(const QString& text) = 0;
    virtual void showErrorNotification(const QString& text) = 0;
};
