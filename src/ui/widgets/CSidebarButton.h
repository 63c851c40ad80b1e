/*
 * Combines an icon and a caption widget into one clickable whole, and keeps the full text, the
 * elide mode and the opacity effect that its methods work from.
 */
#pragma once
// The icon-over-caption button of the main window's left panel. Style sheets
// key on its "selected" and "hover" properties and drive its opacity.
#include "ui/widgets/CCustomWidget.h"

class CUniversalIconWidget;
class QGraphicsOpacityEffect;
class QLabel;

class CSidebarButton : public CCustomWidget
{
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

public:
    explicit CSidebarButton(QWidget* parent = nullptr);

    void setSvgIcon(const QString& path, const QSize& size);
    void setIcon(const QPixmap& pixmap, const QSize& size);
    void setText(const QString& text);
    void setTextElideMode(Qt::TextElideMode mode);
    void setTextFormat(Qt::TextFormat format);
    // Hides QWidget's non-virtual setToolTip(), so a call through a QWidget pointer sets the
    // button's own tooltip instead of the caption's.
    void setToolTip(const QString& text);
    void select();
    void deselect();

    double opacity() const;
    void setOpacity(double opacity);

    QLabel* caption() const { return m_caption; }
    CUniversalIconWidget* icon() const { return m_icon; }

signals:
    // Sent on the left button's press, not on its release.
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCaption();

    CUniversalIconWidget* m_icon;
    QLabel* m_caption;
    // Null while the button is fully opaque; otherwise owned by the widget it is set on.
    QGraphicsOpacityEffect* m_opacityEffect = nullptr;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    QString m_text;
};
