#include "ui/windows/CAppIdleMonitor.h"

#include "core/settings/CAbstractHotkeyNotifier.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <limits>

namespace {
constexpr qint64 kNever = std::numeric_limits<qint64>::max();
}

CAppIdleMonitor::CAppIdleMonitor(const Deps& deps, Util::GetCurrentMSecsSinceEpochFunction getCurrentMSecsSinceEpoch,
                                 int idleThreshold)
    : m_deps(deps)
    , m_getCurrentMSecsSinceEpoch(std::move(getCurrentMSecsSinceEpoch))
    , m_idleThreshold(idleThreshold)
    , m_inactiveSince(kNever)
{
    Q_ASSERT_X(bool(m_getCurrentMSecsSinceEpoch), "CAppIdleMonitor", "getCurrentMSecsSinceEpoch");

    qApp->installEventFilter(this);
    if (const auto hotkeys = m_deps.get<CAbstractHotkeyNotifier>())
        connect(hotkeys.get(), &CAbstractHotkeyNotifier::hotkeyPressed, this, &CAppIdleMonitor::onHotkeyPressed);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationInactive && m_active)
            markInactive();
    });
    // The focus can move between the application's own windows with no change
    // of the application's state: a sign-in closes the login dialog and the main
    // window gets the focus a moment later. A check queued at a state change may
    // run in between and find no window active; only the focus change that
    // follows shows the real state.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &CAppIdleMonitor::queueWindowCheck);
}

CAppIdleMonitor::~CAppIdleMonitor()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool CAppIdleMonitor::isIdle() const
{
    if (m_inactiveSince == kNever)
        return false;
    return m_getCurrentMSecsSinceEpoch() - m_inactiveSince >= m_idleThreshold;
}

bool CAppIdleMonitor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ApplicationActivate:
        markActive();
        break;
    case QEvent::ApplicationDeactivate:
        markInactive();
        break;
    case QEvent::ApplicationStateChange:
        queueWindowCheck();
        break;
    default:
        break;
    }
    return CAbstractAppIdleMonitor::eventFilter(watched, event);
}

void CAppIdleMonitor::onHotkeyPressed()
{
    if (!m_active)
        m_inactiveSince = m_getCurrentMSecsSinceEpoch();
}

void CAppIdleMonitor::markActive()
{
    m_active = true;
    m_inactiveSince = kNever;
}

void CAppIdleMonitor::markInactive()
{
    m_active = false;
    m_inactiveSince = m_getCurrentMSecsSinceEpoch();
}

void CAppIdleMonitor::queueWindowCheck()
{
    // Once the event has been handled, so that the active window is current.
    QTimer::singleShot(0, this, &CAppIdleMonitor::checkWindows);
}

void CAppIdleMonitor::checkWindows()
{
    bool allMinimised = true;
    bool anyActive = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !widget->isMinimized())
            allMinimised = false;
        if (widget->isActiveWindow())
            anyActive = true;
    }
    if (m_active) {
        if (!anyActive || allMinimised)
            markInactive();
    } else if (!allMinimised && anyActive) {
        markActive();
    }
}
