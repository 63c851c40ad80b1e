#include "ui/windows/review_window/CGalleryIcon.h"

#include <QApplication>
#include <QFont>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {
const QColor kTextColour(QLatin1StringView("#5B5252"));
constexpr int kTextPixelSize = 14;
} // namespace

CGalleryIcon::CGalleryIcon(QGraphicsItem* parent)
    : QGraphicsPixmapItem(parent)
    , m_text(new QGraphicsTextItem(this))
{
    drawBackground(20, 15);
    m_text->setDefaultTextColor(kTextColour);
    QFont font = m_text->font();
    font.setPixelSize(kTextPixelSize);
    m_text->setFont(font);
    layOut();
}

void CGalleryIcon::setText(const QString& text)
{
    m_text->setPlainText(text);
    layOut();
}

QString CGalleryIcon::text() const
{
    return m_text->toPlainText();
}

void CGalleryIcon::layOut()
{
    const QRectF textBox = m_text->boundingRect();
    drawBackground(int(textBox.width() + 6), int(textBox.height() - 3));
    const QSizeF background = QGraphicsPixmapItem::pixmap().deviceIndependentSize();
    m_text->setPos((background.width() - textBox.width()) / 2, (background.height() - textBox.height()) / 2);
}

void CGalleryIcon::drawBackground(int width, int height)
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap background(qRound(width * ratio), qRound(height * ratio));
    background.setDevicePixelRatio(ratio);
    QColor white(Qt::white);
    white.setAlpha(128);
    background.fill(white);
    QPainter painter(&background);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(white, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(white);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), ratio, ratio);
    painter.drawPath(path);
    painter.end();
    setPixmap(background);
}
