#include "ui/windows/helpers/win_util/CButtonKeyFilter.h"

#include "core/logging/Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

QList<int> CButtonKeyFilter::themeExtraButtonKeys()
{
    const QPlatformTheme* const theme = QGuiApplicationPrivate::platformTheme();
    if (!theme)
        return {};
    const auto usual = QPlatformTheme::defaultThemeHint(QPlatformTheme::ButtonPressKeys).value<QList<Qt::Key>>();
    const auto themed = theme->themeHint(QPlatformTheme::ButtonPressKeys).value<QList<Qt::Key>>();
    QList<int> extra;
    for (const Qt::Key key : themed) {
        if (!usual.contains(key))
            extra.append(key);
    }
    return extra;
}

void CButtonKeyFilter::install()
{
    if (!qApp || qApp->findChild<CButtonKeyFilter*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    const QList<int> extra = themeExtraButtonKeys();
    if (extra.isEmpty())
        return;
    qApp->installEventFilter(new CButtonKeyFilter(extra, qApp));
    logInfo(QStringLiteral("The desktop's theme lets buttons take %1 more keys; they go to the windows instead")
                .arg(extra.size()));
}

CButtonKeyFilter::CButtonKeyFilter(const QList<int>& extraKeys, QObject* parent)
    : QObject(parent)
    , m_extraKeys(extraKeys)
{
}

bool CButtonKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!m_extraKeys.contains(key->key()))
        return false;
    const auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button)
        return false;
    // A push button handles Return itself, before the theme's keys, when it is
    // a dialog's default: the same on every desktop.
    if (const auto* push = qobject_cast<const QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
        return false;
    // Not the button's: ignored, the key goes on to its parents as a button
    // that does not take it leaves it.
    event->ignore();
    return true;
}
