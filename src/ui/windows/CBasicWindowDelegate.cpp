#include "ui/windows/CBasicWindowDelegate.h"

#include "ui/windows/CAbstractWindow.h"

void CBasicWindowDelegate::initWindow(CAbstractWindow&) {}

void CBasicWindowDelegate::minimizeWindow(CAbstractWindow& window)
{
    window.showMinimized();
}

void CBasicWindowDelegate::windowShowEvent(CAbstractWindow& window, QShowEvent* event)
{
    window.widgetShowEvent(event);
}

void CBasicWindowDelegate::windowMoveEvent(CAbstractWindow&, QMoveEvent*) {}

void CBasicWindowDelegate::closeWindow(CAbstractWindow& window)
{
    window.closeWidget();
}

bool CBasicWindowDelegate::isWindowVisible(CAbstractWindow& window)
{
    return window.isWidgetVisible();
}

void CBasicWindowDelegate::resizeWindow(CAbstractWindow& window, const QSize& size)
{
    window.resizeWidget(size);
}

void CBasicWindowDelegate::onWindowCreated(CAbstractWindow&) {}
void CBasicWindowDelegate::onWindowAboutToDestroy(CAbstractWindow&) {}
void CBasicWindowDelegate::onBeforeWindowShown(CAbstractWindow&, QVariant) {}
void CBasicWindowDelegate::onAfterWindowShown(CAbstractWindow&, QVariant) {}
