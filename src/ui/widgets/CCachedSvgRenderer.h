#pragma once
// An SVG renderer that keeps a bounded number of rendered sizes, for lists that
// repaint the same image often.
#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QSvgRenderer>

class QPainter;

class CCachedSvgRenderer : public QSvgRenderer
{
public:
    CCachedSvgRenderer(const QString& path, int maximumEntries);

    // The image at width by height logical pixels for the painter's device.
    QPixmap pixmap(QPainter* painter, int width, int height);

    int cachedCount() const { return int(m_cache.size()); }
    int renderCount() const { return m_renderCount; }

private:
    QHash<QSize, QPixmap> m_cache;
    int m_maximumEntries;
    int m_renderCount = 0;
};
