#pragma once
// Shows an SVG or raster image sharply at the screen's pixel ratio. An SVG is
// rendered once, for the size the widget has when the path is loaded.
#include <QPixmap>
#include <QSvgRenderer>
#include <QWidget>

class CUniversalIconWidget : public QWidget
{
public:
    explicit CUniversalIconWidget(QWidget* parent = nullptr);

    // A path that loads neither as SVG nor as image keeps the current image.
    void load(const QString& path);
    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer m_renderer;
    QPixmap m_image;
};
