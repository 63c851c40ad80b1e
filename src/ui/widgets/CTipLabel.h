#pragma once
// The window of a CToolTip. At most one exists; a new one replaces it. It hides
// 300 ms after the pointer leaves and expires after its display time (by
// default 10 s plus 40 ms for every character beyond 100).
#include <QBasicTimer>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <QRect>

class CTipLabel : public QLabel
{
    Q_OBJECT

public:
    CTipLabel(const QString& text, const QPoint& pos, QWidget* w, int displayTime);
    ~CTipLabel() override;

    static CTipLabel* instance() { return s_instance; }

    void reuseTip(const QString& text, int displayTime, const QPoint& pos);
    void hideTip();
    void hideTipImmediately();
    void setTipRect(QWidget* w, const QRect& rect);
    void placeTip(const QPoint& pos, QWidget* w);
    bool tipChanged(const QPoint& pos, const QString& text, QObject* o) const;
    void restartExpireTimer(int displayTime);

    QWidget* tipWidget() const { return m_widget; }
    QRect tipRect() const { return m_rect; }
    bool isHiding() const { return m_hideTimer.isActive(); }
    QDeadlineTimer expireDeadline() const { return m_expireDeadline; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    static CTipLabel* s_instance;

    QBasicTimer m_hideTimer;
    QBasicTimer m_expireTimer;
    QPointer<QWidget> m_widget;
    QRect m_rect;
    QDeadlineTimer m_expireDeadline;
};
