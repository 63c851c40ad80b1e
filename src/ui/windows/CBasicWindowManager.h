#pragma once
#include "ui/windows/CAbstractWindowManager.h"

#include <QMap>
#include <di++/di++>

class CAbstractApiServerAvailabilityChecker;

class CBasicWindowManager : public CAbstractWindowManager
{
    Q_OBJECT

public:
    using Deps = di::Deps<CBasicWindowDelegate, CAbstractApiServerAvailabilityChecker>;

    explicit CBasicWindowManager(const Deps& deps);
    ~CBasicWindowManager() override;

    void showWindow(int windowType, const QVariant& param = QVariant()) override;
    void hideWindow(int windowType) override;
    CAbstractWindow* window(int windowType) const override;
    bool isWindowVisible(int windowType) const override;
    std::shared_ptr<CBasicWindowDelegate> delegate() const override;
    void bringApplicationForward() override;
    void refreshLoginWindow() override;

public slots:
    void showMergeOfflineDataDialog() override;

protected:
    // Builds and registers the window of a type; null (with a warning) for a type
    // that has no window.
    virtual CAbstractWindow* createWindow(int windowType);
    virtual void attachDelegate(CAbstractWindow& window);
    virtual void registerWindow(CAbstractWindow* window);
    virtual void toggleSystemTrayWindow();

    // Whether a login window is the kind for use without the server.
    static bool isOfflineLoginWindow(CAbstractWindow* window);

    Deps m_deps;

private:
    QMap<int, CAbstractWindow*> m_windows;
};
