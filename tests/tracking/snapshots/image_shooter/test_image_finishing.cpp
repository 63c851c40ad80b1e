// Blur and thumbnails. Run twice: on the X server (every screen at ratio 1) and
// on two offscreen screens, one at ratio 2 (PN_TEST_EXPECTED_DPR=2).
#include "support/LogCapture.h"

#include "tracking/snapshots/image_shooter/ImageFinishing.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using PN::ImageShooter::blurImage;
using PN::ImageShooter::createThumbnail;

namespace {

double expectedRatio()
{
    const QByteArray value = qgetenv("PN_TEST_EXPECTED_DPR");
    return value.isEmpty() ? 1.0 : value.toDouble();
}

} // namespace

class TestImageFinishing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blurKeepsSizeInEveryFormat_data();
    void blurKeepsSizeInEveryFormat();
    void blurLightensEdgesOfADarkPicture();
    void blurSoftensASharpEdge();
    void nullPictureStaysNull();
    void thumbnailFitsTheBoxOfTheDensestScreen_data();
    void thumbnailFitsTheBoxOfTheDensestScreen();
    void nullThumbnailIsAWarning();
};

void TestImageFinishing::initTestCase()
{
    double largest = 0;
    for (QScreen* screen : QGuiApplication::screens())
        largest = qMax(largest, screen->devicePixelRatio());
    QCOMPARE(largest, expectedRatio());
}

void TestImageFinishing::blurKeepsSizeInEveryFormat_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("rgb32") << QImage::Format_RGB32;
    QTest::newRow("argb32") << QImage::Format_ARGB32;
    QTest::newRow("rgb888") << QImage::Format_RGB888;
    QTest::newRow("grayscale8") << QImage::Format_Grayscale8;
    QTest::newRow("indexed8") << QImage::Format_Indexed8;
}

void TestImageFinishing::blurKeepsSizeInEveryFormat()
{
    QFETCH(QImage::Format, format);
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(20, 40, 60));
    picture = picture.convertToFormat(format);
    const QImage blurred = blurImage(picture, 50);
    QCOMPARE(blurred.size(), QSize(800, 600));
    QVERIFY(!blurred.isNull());
    // The frame shines in at the border: lighter there than in the middle.
    QVERIFY(qGray(blurred.pixel(0, 0)) > qGray(blurred.pixel(400, 300)) + 40);
}

void TestImageFinishing::blurLightensEdgesOfADarkPicture()
{
    QImage dark(800, 600, QImage::Format_RGB32);
    dark.fill(Qt::black);
    const QImage blurred = blurImage(dark, 50);
    QCOMPARE(blurred.size(), dark.size());
    for (const QPoint& edge : {QPoint(0, 300), QPoint(799, 300), QPoint(400, 0), QPoint(400, 599)})
        QVERIFY2(qGray(blurred.pixel(edge)) > 60, qPrintable(QStringLiteral("edge %1,%2 stayed dark: %3")
                                                                  .arg(edge.x()).arg(edge.y())
                                                                  .arg(qGray(blurred.pixel(edge)))));
    QVERIFY(qGray(blurred.pixel(400, 300)) < 10);   // far from the frame
}

void TestImageFinishing::blurSoftensASharpEdge()
{
    QImage halves(600, 400, QImage::Format_RGB32);
    halves.fill(Qt::black);
    for (int y = 0; y < 400; ++y)
        for (int x = 300; x < 600; ++x)
            halves.setPixel(x, y, qRgb(255, 255, 255));
    const QImage blurred = blurImage(halves, 50);
    const int left = qGray(blurred.pixel(290, 200));
    const int right = qGray(blurred.pixel(310, 200));
    QVERIFY2(left > 30 && right < 225, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    QVERIFY(left < right);
}

void TestImageFinishing::nullPictureStaysNull()
{
    QVERIFY(blurImage(QImage(), 50).isNull());
}

void TestImageFinishing::thumbnailFitsTheBoxOfTheDensestScreen_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("atRatio1");
    QTest::addColumn<QSize>("atRatio2");
    QTest::newRow("wide") << QSize(1920, 1080) << QSize(190, 106) << QSize(380, 213);
    QTest::newRow("tall") << QSize(100, 400) << QSize(31, 125) << QSize(62, 250);
    QTest::newRow("small") << QSize(95, 50) << QSize(190, 100) << QSize(380, 200);
}

void TestImageFinishing::thumbnailFitsTheBoxOfTheDensestScreen()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, atRatio1);
    QFETCH(QSize, atRatio2);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QImage thumbnail = createThumbnail(image);
    QCOMPARE(thumbnail.size(), expectedRatio() == 2.0 ? atRatio2 : atRatio1);
    QCOMPARE(thumbnail.devicePixelRatio(), expectedRatio());
    QCOMPARE(thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2), QColor(Qt::darkCyan));
}

void TestImageFinishing::nullThumbnailIsAWarning()
{
    PN::Test::LogCapture log;
    QVERIFY(createThumbnail(QImage()).isNull());
    QTRY_COMPARE(log.count(QStringLiteral("Null screen/camera shot given to createThumbnail()")), 1);
    QCOMPARE(log.levelOf(QStringLiteral("Null screen/camera shot given to createThumbnail()")),
             QxtLogger::WarningLevel);
}

QTEST_MAIN(TestImageFinishing)
#include "test_image_finishing.moc"
