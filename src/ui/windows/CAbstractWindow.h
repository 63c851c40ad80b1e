#pragma once
// The interface through which the window manager and the GUI manager drive
// every top-level window alike.
#include "ui/windows/CAbstractWindowManager.h"

#include <QRect>
#include <QSize>
#include <QVariant>
#include <QWindow>
#include <memory>

class CBasicWindowDelegate;
class QShowEvent;
class QWidget;

class CAbstractWindow
{
public:
    virtual ~CAbstractWindow() = default;

    virtual void close() = 0;
    virtual bool isVisible() const = 0;
    virtual void lower() = 0;
    virtual void raise() = 0;
    virtual void activateWindow() = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual WindowType windowType() const = 0;
    virtual void setWindowOpacity(qreal opacity) = 0;
    virtual QRect frameGeometry() const = 0;
    virtual QSize size() const = 0;
    virtual qreal devicePixelRatio() const = 0;
    virtual void showNormal() = 0;
    virtual void showMinimized() = 0;
    // Called once by the window manager right after creation.
    virtual void init() = 0;
    virtual bool shouldActivate(const QVariant& showParam) = 0;
    virtual bool canShow(const QVariant& showParam) = 0;
    virtual QVariant defaultShowParam() const = 0;
    // Receives the parameter before every show.
    virtual void setShowParam(const QVariant& showParam) = 0;
    virtual void setDelegate(const std::shared_ptr<CBasicWindowDelegate>& delegate) = 0;
    virtual WId winId() const = 0;
    // The window's own widget, for typed casts and connections.
    virtual QWidget* widget() = 0;

    // The plain widget behaviour, for the delegate to fall back on.
    virtual void closeWidget() = 0;
    virtual bool isWidgetVisible() const = 0;
    virtual void resizeWidget(const QSize& size) = 0;
    virtual void widgetShowEvent(QShowEvent* event) = 0;
};
