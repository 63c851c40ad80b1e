#pragma once
// Helpers of the screenshot tests: one answer of the screen shooter, windows of
// known colours, pixels of the encoded result.
#include "tracking/snapshots/image_shooter/CAbstractImageShooter.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

struct SShotAnswer
{
    QList<QImage> thumbnails;
    QList<QByteArray> data;
    PN::ImageShooter::Dimensions dimensions;
    bool blurred = false;
    QDateTime takenAt;
    PN::ImageShooter::ImageshotId id = 0;

    QImage decoded(qsizetype index = 0) const { return QImage::fromData(data.value(index), "PNG"); }
};

// Collects the shooter's screenshotsReady answers.
class ShotAnswers : public QObject
{
public:
    explicit ShotAnswers(CAbstractImageShooter* shooter)
    {
        connect(shooter, &CAbstractImageShooter::screenshotsReady, this,
                [this](std::shared_ptr<QList<QImage>> thumbnails, std::shared_ptr<QList<QByteArray>> data,
                       PN::ImageShooter::Dimensions dimensions, bool blurred, QDateTime takenAt,
                       PN::ImageShooter::ImageshotId id) {
                    answers.append({*thumbnails, *data, dimensions, blurred, takenAt, id});
                });
    }
    QList<SShotAnswer> answers;
};

// A frameless window filled with one colour, with a second colour in its right half.
class ColourWindow : public QWidget
{
public:
    ColourWindow(const QRect& geometry, const QColor& left, const QColor& right)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
        , m_left(left)
        , m_right(right)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), m_left);
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), m_right);
    }

private:
    QColor m_left;
    QColor m_right;
};

inline QColor colourAt(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}
