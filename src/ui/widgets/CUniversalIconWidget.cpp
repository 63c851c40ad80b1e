/*
 * Keeps one pixmap, filled by load or setPixmap, and stretches it over the whole widget when
 * painting, whatever its proportions.
 */
#include "ui/widgets/CUniversalIconWidget.h"

#include <QPainter>

CUniversalIconWidget::CUniversalIconWidget(QWidget* parent)
    : QWidget(parent)
{
    connect(&m_renderer, &QSvgRenderer::repaintNeeded, this, qOverload<>(&QWidget::update));
}

void CUniversalIconWidget::load(const QString& path)
{
    // An SVG that fails to load falls through to the raster attempt below.
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) && m_renderer.load(path)) {
        const qreal ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels: a widget 24 wide at a ratio of 1.5 gets 36.
        // Growing or moving to another ratio later does not render it again.
        QPixmap image(qRound(width() * ratio), qRound(height() * ratio));
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        const QRectF box = m_renderer.viewBoxF();
        m_renderer.setViewBox(QRectF(0, 0, qRound(box.width() * ratio), qRound(box.height() * ratio)));
        QPainter painter(&image);
        m_renderer.render(&painter);
        painter.end();
        m_image = image;
        update();
        return;
    }
    QPixmap raster;
    if (!path.isEmpty() && raster.load(path)) {
        m_image = raster;
        update();
    }
}

void CUniversalIconWidget::setPixmap(const QPixmap& pixmap)
{
    m_image = pixmap;
    update();
}

void CUniversalIconWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_image);
}
