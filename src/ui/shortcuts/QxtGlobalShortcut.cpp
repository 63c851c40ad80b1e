#include "ui/shortcuts/QxtGlobalShortcut.h"

#include "ui/shortcuts/QxtGlobalShortcutPrivate.h"

#include <QCoreApplication>
#include <QKeyEvent>

QxtGlobalShortcut::QxtGlobalShortcut(QObject* parent)
    : QObject(parent), m_private(new QxtGlobalShortcutPrivate)
{
    m_private->setPublic(this);
    // Also for a shortcut that gets its key later through setShortcut.
    if (isInApplicationMode()) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
}

QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence& shortcut, QObject* parent)
    : QxtGlobalShortcut(parent)
{
    m_registered = setShortcut(shortcut);
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    if (m_private->key != 0 && m_registered)
        m_private->unregisterGlobalShortcut();
    delete m_private;
}

QKeySequence QxtGlobalShortcut::shortcut() const
{
    return QKeySequence(m_private->key | int(m_private->mods));
}

bool QxtGlobalShortcut::setShortcut(const QKeySequence& shortcut)
{
    if (m_private->key != 0)
        m_private->unregisterGlobalShortcut();
    m_pressSeen = false;
    m_registered = m_private->registerGlobalShortcut(shortcut);
    return m_registered;
}

bool QxtGlobalShortcut::isEnabled() const
{
    return m_private->enabled;
}

bool QxtGlobalShortcut::isRegistered() const
{
    return m_registered;
}

void QxtGlobalShortcut::setEnabled(bool enabled)
{
    m_private->enabled = enabled;
}

void QxtGlobalShortcut::setDisabled(bool disabled)
{
    m_private->enabled = !disabled;
}

bool QxtGlobalShortcut::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_private->enabled && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = m_private->mods;
        if (keyEvent->key() == m_private->key && (keyEvent->modifiers() & mods) == mods) {
            // The press is swallowed so that no widget acts on the hot key; the
            // release fires it, but only after a press seen here: the release
            // of the chord that was just recorded as this hot key is no use.
            if (type == QEvent::KeyPress) {
                m_pressSeen = true;
            } else if (m_pressSeen) {
                m_pressSeen = false;
                emit activated();
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
