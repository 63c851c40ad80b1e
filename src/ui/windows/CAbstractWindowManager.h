#pragma once
// Every top-level window is reached through the window manager: one window per
// type, created on first demand and shown through one fixed sequence.
#include <QObject>
#include <QVariant>
#include <memory>

class CAbstractWindow;
class CBasicWindowDelegate;

class CAbstractWindowManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractWindowManager() override = default;

    virtual void showWindow(int windowType, const QVariant& param = QVariant()) = 0;
    virtual void hideWindow(int windowType) = 0;
    // The existing window of the type or null; never creates one.
    virtual CAbstractWindow* window(int windowType) const = 0;
    virtual bool isWindowVisible(int windowType) const = 0;
    virtual std::shared_ptr<CBasicWindowDelegate> delegate() const = 0;
    virtual void bringApplicationForward() = 0;
    virtual void refreshLoginWindow() = 0;

public slots:
    virtual void showMergeOfflineDataDialog() = 0;

signals:
    void windowCreated(CAbstractWindow& window);
    void beforeWindowShown(CAbstractWindow& window, QVariant param);
    void afterWindowShown(CAbstractWindow& window, QVariant param);
};
