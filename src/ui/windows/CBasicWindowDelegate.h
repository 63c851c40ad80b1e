#pragma once
// The window policy shared by all windows. This base falls back on each
// window's plain widget behaviour; a platform delegate adds its own policy.
#include <QObject>
#include <QSize>
#include <QVariant>

class CAbstractWindow;
class QMoveEvent;
class QShowEvent;

class CBasicWindowDelegate : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CBasicWindowDelegate() override = default;

    virtual void initWindow(CAbstractWindow& window);
    virtual void minimizeWindow(CAbstractWindow& window);
    virtual void windowShowEvent(CAbstractWindow& window, QShowEvent* event);
    virtual void windowMoveEvent(CAbstractWindow& window, QMoveEvent* event);
    virtual void closeWindow(CAbstractWindow& window);
    virtual bool isWindowVisible(CAbstractWindow& window);
    virtual void resizeWindow(CAbstractWindow& window, const QSize& size);

public slots:
    virtual void onWindowCreated(CAbstractWindow& window);
    virtual void onWindowAboutToDestroy(CAbstractWindow& window);
    virtual void onBeforeWindowShown(CAbstractWindow& window, QVariant showParam);
    virtual void onAfterWindowShown(CAbstractWindow& window, QVariant showParam);
};
