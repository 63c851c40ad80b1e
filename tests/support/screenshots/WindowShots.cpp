#include "WindowShots.h"

#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

QWidget* panel(QWidget* parent, const QString& styleClass, const QString& text, const QString& font)
{
    auto* widget = new QWidget(parent);
    widget->setAttribute(Qt::WA_StyledBackground);
    CWinUtil::addStyleClass(widget, styleClass);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* label = new QLabel(text, widget);
    label->setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: 14px; color: #686868;").arg(font));
    layout->addWidget(label);
    return widget;
}

// The base window under the application style sheet: the shared style classes
// and the registered fonts.
QWidget* baseWindow()
{
    auto* window = new CBasicWindowQt;
    window->setWindowTitle(QStringLiteral("Pendulo"));
    window->setAttribute(Qt::WA_StyledBackground);
    CWinUtil::addStyleClass(window, QStringLiteral("container"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(panel(window, QStringLiteral("rounded"), QStringLiteral("rounded: Roboto Regular"), QStringLiteral("Roboto")));
    layout->addWidget(panel(window, QStringLiteral("dropShadow"), QStringLiteral("dropShadow: Lato Regular"), QStringLiteral("Lato")));
    auto* light = panel(window, QStringLiteral("dialog"), QStringLiteral("dialog: Roboto Light"), QStringLiteral("Roboto"));
    light->findChild<QLabel*>()->setStyleSheet(
        QStringLiteral("font-family: \"Roboto\"; font-weight: 300; font-size: 14px; color: #2b7f51;"));
    layout->addWidget(light);
    window->resize(360, 220);
    return window;
}

} // namespace

QList<SWindowShot> windowShots(const QUrl&)
{
    return {
        {QStringLiteral("base_window"), baseWindow, {}},
    };
}
