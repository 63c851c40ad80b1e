#include "ui/windows/CBasicWindowManager.h"

#include "core/logging/Log.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "ui/windows/CAbstractWindow.h"
#include "ui/windows/CBasicWindowDelegate.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

CBasicWindowManager::CBasicWindowManager(const Deps& deps)
    : m_deps(deps)
{
    const auto delegate = m_deps.get<CBasicWindowDelegate>();
    connect(this, &CAbstractWindowManager::afterWindowShown, delegate.get(), &CBasicWindowDelegate::onAfterWindowShown);
    connect(this, &CAbstractWindowManager::beforeWindowShown, delegate.get(), &CBasicWindowDelegate::onBeforeWindowShown);
    connect(this, &CAbstractWindowManager::windowCreated, delegate.get(), &CBasicWindowDelegate::onWindowCreated);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, &CBasicWindowManager::refreshLoginWindow);
}

CBasicWindowManager::~CBasicWindowManager()
{
    for (CAbstractWindow* window : std::as_const(m_windows))
        delete window;
    m_windows.clear();
}

void CBasicWindowManager::showWindow(int windowType, const QVariant& param)
{
    CAbstractWindow* window = m_windows.value(windowType, nullptr);
    if (!window) {
        window = createWindow(windowType);
        if (!window)
            return;
        attachDelegate(*window);
        window->init();
        emit windowCreated(*window);
    }
    window->setShowParam(param.metaType().isValid() ? param : window->defaultShowParam());
    // The window decides on the caller's parameter, not the substituted default.
    if (!window->canShow(param))
        return;
    emit beforeWindowShown(*window, param);
    CWinUtil::logWindowEvent(QStringLiteral("Showing"), windowType, param);
    window->showNormal();
    window->show();
    if (window->shouldActivate(param)) {
        window->activateWindow();
        window->raise();
    }
    emit afterWindowShown(*window, param);
}

void CBasicWindowManager::hideWindow(int windowType)
{
    if (CAbstractWindow* window = m_windows.value(windowType, nullptr))
        window->hide();
}

CAbstractWindow* CBasicWindowManager::window(int windowType) const
{
    return m_windows.value(windowType, nullptr);
}

bool CBasicWindowManager::isWindowVisible(int windowType) const
{
    const CAbstractWindow* window = m_windows.value(windowType, nullptr);
    return window && window->isVisible();
}

std::shared_ptr<CBasicWindowDelegate> CBasicWindowManager::delegate() const
{
    return m_deps.get<CBasicWindowDelegate>();
}

void CBasicWindowManager::bringApplicationForward()
{
    logInfo(QStringLiteral("Bringing application forward"));
    if (CAbstractWindow* main = window(0); main && main->isVisible())
        main->raise();
    if (CAbstractWindow* popup = window(1); popup && popup->isVisible())
        popup->raise();
}

bool CBasicWindowManager::isOfflineLoginWindow(CAbstractWindow* window)
{
    const auto* object = dynamic_cast<QObject*>(window);
    return object && object->inherits("COfflineLoginDialog");
}

void CBasicWindowManager::refreshLoginWindow()
{
    CAbstractWindow* login = window(3);
    if (!login)
        return;
    const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
    if (isOfflineLoginWindow(login) == !available)
        return;
    m_windows.remove(3);
    // The change may arrive from within the window's own handlers.
    if (auto* object = dynamic_cast<QObject*>(login)) {
        login->hide();
        object->deleteLater();
    } else {
        delete login;
    }
    showWindow(3);
}

void CBasicWindowManager::showMergeOfflineDataDialog()
{
    // Offline activities are known only to the activity manager, which this
    // manager is not given yet: there is nothing to merge.
    logWarning(QStringLiteral("There is no offline data. Ignoring merge request."));
}

CAbstractWindow* CBasicWindowManager::createWindow(int windowType)
{
    logWarning(QStringLiteral("No window of type %1 can be created").arg(windowType));
    return nullptr;
}

void CBasicWindowManager::attachDelegate(CAbstractWindow& window)
{
    window.setDelegate(m_deps.get<CBasicWindowDelegate>());
}

void CBasicWindowManager::registerWindow(CAbstractWindow* window)
{
    if (window)
        m_windows.insert(window->windowType(), window);
}

void CBasicWindowManager::toggleSystemTrayWindow()
{
    if (isWindowVisible(6)) {
        window(6)->close();
        return;
    }
    showWindow(6);
}
