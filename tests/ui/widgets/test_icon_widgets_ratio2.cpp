// Icons and the cached renderer on a screen of pixel ratio 2 (QT_SCREEN_SCALE_FACTORS=2).
#include "IconFiles.h"
#include "ui/widgets/CCachedSvgRenderer.h"
#include "ui/widgets/CUniversalIconWidget.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace PN::Test;

// Checks that icons and cached pixmaps are made in device pixels, not in logical ones. The first
// slot confirms the pixel ratio on which the expected sizes rest; the others load a generated
// square SVG and compare size, ratio and colour.
class TestIconWidgetsRatio2 : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the remaining tests if it fails, so a run without the
    // scale factor stops here.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0); }

    void svgRenderedAtDevicePixels()
    {
        QTemporaryDir dir;
        CUniversalIconWidget icon;
        icon.setFixedSize(16, 16);
        icon.load(writeSquareSvg(QDir(dir.path()), QStringLiteral("x.SVG")));
        // 16 logical pixels at ratio 2 give 32 device pixels each way.
        QCOMPARE(icon.pixmap().size(), QSize(32, 32));
        QCOMPARE(icon.pixmap().devicePixelRatio(), 2.0);
        const QImage image = icon.pixmap().toImage();
        // The square fills every device pixel: rendered at the ratio, not scaled up.
        QCOMPARE(image.pixelColor(0, 0), QColor(0x40, 0xa0, 0x6b));
        QCOMPARE(image.pixelColor(31, 31), QColor(0x40, 0xa0, 0x6b));
        const qint64 key = icon.pixmap().cacheKey();
        icon.load(dir.filePath(QStringLiteral("missing.svg")));
        QCOMPARE(icon.pixmap().cacheKey(), key);
    }

    void cacheKeyedByDevicePixels()
    {
        QTemporaryDir dir;
        CCachedSvgRenderer renderer(writeSquareSvg(QDir(dir.path()), QStringLiteral("border.svg")), 10);
        QPixmap target(20, 20);
        // Set before the painter starts, since the renderer is handed only the painter and a
        // logical size.
        target.setDevicePixelRatio(2.0);
        QPainter painter(&target);
        const QPixmap pixmap = renderer.pixmap(&painter, 100, 30);
        // The logical 100 by 30 doubled.
        QCOMPARE(pixmap.size(), QSize(200, 60));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    }
};

QTEST_MAIN(TestIconWidgetsRatio2)
#include "test_icon_widgets_ratio2.moc"
