// Thumbnails on a screen of pixel ratio 2: squeezed to 190 x 125 times the ratio.
#include "ui/windows/review_window/CGalleryWidget.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

class TestGalleryRatio2 : public QObject
{
    Q_OBJECT

private slots:
    void thumbnailsAtTheLargestRatio()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        QImage big(1920, 1080, QImage::Format_RGB32);
        big.fill(Qt::red);
        QCOMPARE(CGalleryWidget::thumbnailPixmap(big).size(), QSize(380, 250));
        QImage small(300, 200, QImage::Format_RGB32);
        small.fill(Qt::red);
        QCOMPARE(CGalleryWidget::thumbnailPixmap(small).size(), QSize(300, 200));
    }
};

QTEST_MAIN(TestGalleryRatio2)
#include "test_gallery_ratio2.moc"
