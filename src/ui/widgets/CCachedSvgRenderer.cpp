/*
 * Renders the SVG once for a size in device pixels and hands out the kept pixmap until that entry
 * is evicted.
 */
#include "ui/widgets/CCachedSvgRenderer.h"

#include <QImage>
#include <QPainter>
#include <QPaintDevice>

// A maximumEntries of zero or less leaves the cache without a bound.
CCachedSvgRenderer::CCachedSvgRenderer(const QString& path, int maximumEntries)
    : QSvgRenderer(path)
    , m_maximumEntries(maximumEntries)
{
}

QPixmap CCachedSvgRenderer::pixmap(QPainter* painter, int width, int height)
{
    const QPaintDevice* device = painter ? painter->device() : nullptr;
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    // The key is in device pixels: 12 by 9 at a ratio of 1.5 becomes 18 by 14, since 13.5 rounds
    // up.
    const QSize key(qRound(width * ratio), qRound(height * ratio));
    const auto found = m_cache.constFind(key);
    if (found != m_cache.constEnd())
        return found.value();

    QImage image(key, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter imagePainter(&image);
    render(&imagePainter);
    imagePainter.end();
    ++m_renderCount;
    QPixmap result = QPixmap::fromImage(image);
    if (device)
        result.setDevicePixelRatio(ratio);

    // Any entry may go; the bound is what matters.
    if (m_maximumEntries > 0 && m_cache.size() >= m_maximumEntries)
        m_cache.erase(m_cache.begin());
    m_cache.insert(key, result);
    return result;
}
