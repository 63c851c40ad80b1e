/*
 * Loads the pictures, fonts, animations and style sheet built into the program through Qt's own
 * classes and checks what comes out: sizes, single pixels, font families and frames. Tests with a
 * _data method run once for each of its rows. Images and movies are local to a test, while added
 * fonts and the style sheet belong to the whole application, so the style sheet test takes its
 * sheet off again at the end.
 */
#include "core/common/Helpers.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QMovie>
#include <QTest>
#include <QWidget>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void picturesAreRenderedAtTheirSizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("icon 128") << ":/res/app_icon_128.png" << QSize(128, 128);
        QTest::newRow("icon 512") << ":/res/app_icon_512.png" << QSize(512, 512);
        QTest::newRow("inner shadow") << ":/resources/images/inner-shadow.png" << QSize(120, 100);
    }

    void picturesAreRenderedAtTheirSizes()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        // A path that cannot be loaded gives a null image; checking this first reports the path
        // instead of a mere size mismatch.
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
    }

    void appIconIsTheGreenTile()
    {
        const QImage icon(QStringLiteral(":/res/app_icon_512.png"));
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);                       // outside the rounded tile
        // name() leaves out the alpha, so this compares the colour only.
        QCOMPARE(icon.pixelColor(60, 256).name(), QStringLiteral("#40a06b"));   // the tile
    }

    void shadowFrameHasAClearMiddle()
    {
        const QImage shadow(QStringLiteral(":/resources/images/inner-shadow.png"));
        // The picture is 120 by 100, so this is its centre; the checks below walk along the same
        // row near the left edge, where alpha grows from x = 1 to x = 7.
        QCOMPARE(shadow.pixelColor(60, 50).alpha(), 0);
        QVERIFY(shadow.pixelColor(4, 50).alpha() > 0);
        // Darker close to the middle than further out.
        QVERIFY(shadow.pixelColor(7, 50).alpha() > shadow.pixelColor(1, 50).alpha());
    }

    void fontsResolve_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("family");
        QTest::newRow("Roboto Regular") << ":/fonts/Roboto-Regular.ttf" << "Roboto";
        QTest::newRow("Roboto Light") << ":/fonts/Roboto-Light.ttf" << "Roboto";
        QTest::newRow("Lato Regular") << ":/fonts/Lato-Regular.ttf" << "Lato";
    }

    void fontsResolve()
    {
        QFETCH(QString, path);
        QFETCH(QString, family);
        const int id = QFontDatabase::addApplicationFont(path);
        QVERIFY2(id >= 0, qPrintable(path));
        // Asking by id ties the family to this very file. Fonts stay registered between rows, so
        // after "Roboto Regular" the hasFamily() check below would hold for "Roboto Light" anyway.
        QVERIFY(QFontDatabase::applicationFontFamilies(id).contains(family));
        QVERIFY(QFontDatabase::hasFamily(family));
    }

    void loadersAnimate_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("main window") << ":/images/main_window/loader.gif" << QSize(32, 32);
        QTest::newRow("tray window") << ":/images/system_tray_window/loader.gif" << QSize(16, 16);
    }

    void loadersAnimate()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QMovie movie(path);
        QVERIFY(movie.isValid());
        QCOMPARE(movie.frameCount(), 8);
        // Frames are stepped by hand and the movie is never started, so the result does not depend
        // on timing.
        QVERIFY(movie.jumpToFrame(0));
        const QImage first = movie.currentImage();
        QCOMPARE(first.size(), size);
        QVERIFY(movie.jumpToFrame(1));
        QVERIFY(movie.currentImage() != first);
        // Only transparent and palette-green pixels.
        for (int y = 0; y < size.height(); ++y) {
            // The size was compared above, so each x and y lies inside the frame. Only the first
            // frame is scanned.
            for (int x = 0; x < size.width(); ++x) {
                const QColor c = first.pixelColor(x, y);
                // Fully transparent pixels are skipped because their colour is not seen and need
                // not be in the palette.
                if (c.alpha() == 0)
                    continue;
                QVERIFY2(QStringList({QStringLiteral("#40a06b"), QStringLiteral("#60c08b"), QStringLiteral("#bae9cf")})
                             .contains(c.name()),
                         qPrintable(c.name()));
            }
        }
    }

    void applicationStyleSheetPaintsContainers()
    {
        const QByteArray sheet = Util::readFile(QStringLiteral(":/qss/default.qss"));
        QVERIFY(!sheet.isEmpty());
        qApp->setStyleSheet(QString::fromUtf8(sheet));
        QWidget container;
        // Both widgets get this attribute and the same size, so that the StyleClass property is
        // the only difference between them.
        container.setAttribute(Qt::WA_StyledBackground);
        // Set before the first grab(): Qt matches property selectors when it polishes a widget and
        // does not look again by itself when the property changes.
        container.setProperty("StyleClass", QStringList{QStringLiteral("container")});
        container.resize(40, 30);
        QWidget plain;
        plain.setAttribute(Qt::WA_StyledBackground);
        plain.resize(40, 30);
        const QImage painted = container.grab().toImage();
        QCOMPARE(painted.pixelColor(20, 15), QColor(251, 251, 251));
        // The counter-check: without the property the same point must look different, so the
        // colour above comes from the container rule and not from a default background.
        QVERIFY(plain.grab().toImage().pixelColor(20, 15) != QColor(251, 251, 251));
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(TestResources)
#include "test_resources.moc"
