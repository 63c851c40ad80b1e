#include "CPreferencesTabBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>

CPreferencesTabBar::CPreferencesTabBar(QWidget* parent)
    : QTabBar(parent)
{
}

QSize CPreferencesTabBar::tabSizeHint(int index) const
{
    QStyleOptionTab option;
    initStyleOption(&option, index);
    const int textWidth = QFontMetrics(font()).boundingRect(option.text).width();
    return {std::max(textWidth + 15, 65), 50};
}

void CPreferencesTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyle* s = style();
    for (int index = 0; index < count(); ++index) {
        QStyleOptionTab option;
        initStyleOption(&option, index);
        if (!option.state.testFlag(QStyle::State_Enabled)) {
            painter.setOpacity(0.3);
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        } else {
            painter.setOpacity(1.0);
        }
        const QPixmap pixmap = option.icon.pixmap(option.iconSize, devicePixelRatio(), QIcon::Normal, QIcon::Off);
        const QString text = option.text;
        option.icon = QIcon();
        option.text = QString();
        s->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
        option.rect.adjust(0, 6, 0, -4);
        s->drawItemPixmap(&painter, option.rect, Qt::AlignHCenter | Qt::AlignTop, pixmap);
        s->drawItemText(&painter, option.rect, Qt::AlignHCenter | Qt::AlignBottom, option.palette, true, text,
                        QPalette::NoRole);
    }
}
