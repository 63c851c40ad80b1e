// Two screens side by side with different pixel ratios (Qt's offscreen
// platform, two_screens.json: A 1280x800 at ratio 1, B 1024x600 at ratio 2 to
// its right): how the grabs are combined, and how a portal picture is cut.
#include "PortalTestService.h"
#include "ScreenshotTestSupport.h"
#include "support/LogCapture.h"

#include "tracking/snapshots/image_shooter/CScreenshotWorker_linux.h"
#include "tracking/snapshots/image_shooter/CThreadedImageShooter.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

using PN::ImageShooter::Dimensions;
using PN::ImageShooter::SImageshotRequest;

namespace {

const QColor kWindow(0xc0, 0x30, 0x30);
const QColor kGrey(QStringLiteral("#a9a9a9"));
const QColor kScreenA(0x20, 0x80, 0x20);
const QColor kScreenB(0x20, 0x20, 0x90);
const QColor kOutside(Qt::black);

SImageshotRequest request(int policy)
{
    SImageshotRequest r;
    r.screenshotPolicy = policy;
    r.createThumbnails = true;
    return r;
}

} // namespace

class TestScreenshotScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void allScreensSideBySideOnGrey();
    void primaryScreenOnly();
    void portalPictureCutPerScreen();
    void portalPrimaryScreenCutTwice();

private:
    SShotAnswer shoot(const SImageshotRequest& request);
    // The portal's picture of both screens in device pixels: A's area from
    // 0,0 (1280x800), B's from its logical left edge 1280,0 (2048x1200).
    QString writeDesktopPicture();

    std::unique_ptr<ColourWindow> m_window;
    PortalTestService m_portal;
};

void TestScreenshotScreens::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens.at(1)->geometry(), QRect(1280, 0, 1024, 600));
    QCOMPARE(screens.at(1)->devicePixelRatio(), 2.0);
    m_window = std::make_unique<ColourWindow>(QRect(100, 100, 300, 200), kWindow, kWindow);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestScreenshotScreens::cleanup()
{
    m_portal.stop();
    qunsetenv("XDG_SESSION_TYPE");
}

SShotAnswer TestScreenshotScreens::shoot(const SImageshotRequest& request)
{
    CThreadedImageShooter shooter(new CScreenshotWorker_linux);
    ShotAnswers answers(&shooter);
    shooter.take(request);
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(answers.answers.size(), 1, 40000); }();
    return answers.answers.value(0);
}

QString TestScreenshotScreens::writeDesktopPicture()
{
    QImage picture(3328, 1600, QImage::Format_RGB32);
    picture.fill(kOutside);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, 1280, 800), kScreenA);
    painter.fillRect(QRect(1280, 0, 2048, 1200), kScreenB);
    painter.end();
    const QString path = QDir::temp().filePath(QStringLiteral("desktop.png"));
    picture.save(path, "PNG");
    return path;
}

void TestScreenshotScreens::allScreensSideBySideOnGrey()
{
    PN::Test::LogCapture log;
    const SShotAnswer answer = shoot(request(0));
    QCOMPARE(answer.dimensions, (Dimensions{QSize(1280, 800), QSize(1024, 600)}));
    QCOMPARE(answer.thumbnails.size(), 2);
    QCOMPARE(answer.thumbnails.at(0).size(), QSize(380, 237));   // box of the ratio-2 screen
    QCOMPARE(answer.thumbnails.at(0).devicePixelRatio(), 2.0);
    const QImage png = answer.decoded();
    QCOMPARE(png.size(), QSize(2304, 800));
    QCOMPARE(colourAt(png, 150, 150), kWindow);            // screen A from x 0
    QCOMPARE(colourAt(png, 1280 + 500, 700), kGrey);       // below the shorter screen B
    QCOMPARE(colourAt(png, 2303, 799), kGrey);
    QVERIFY(colourAt(png, 1280 + 500, 599) != kGrey);       // B itself, top-aligned
    QTRY_COMPARE(log.count(QStringLiteral(
                     "Taking individual screenshot of screen #1 - size: 2048x1200+1280+0, DPR 2)")),
                 1);
    QTRY_COMPARE(log.count(QStringLiteral(
                     "Combining screenshots: rendering screenshot 1024x600 to canvas 2304x800+1280+0)")),
                 1);
    QTRY_COMPARE(log.count(QStringLiteral(
                     "Final screenshot captured (total size: 2304x800@32, DPR: 1, all displays: YES, blur: NO)")),
                 1);
}

void TestScreenshotScreens::primaryScreenOnly()
{
    const SShotAnswer answer = shoot(request(1));
    QCOMPARE(answer.dimensions, (Dimensions{QSize(1280, 800)}));
    QCOMPARE(answer.thumbnails.size(), 1);
    const QImage png = answer.decoded();
    QCOMPARE(png.size(), QSize(1280, 800));
    QCOMPARE(colourAt(png, 150, 150), kWindow);
}

void TestScreenshotScreens::portalPictureCutPerScreen()
{
    PN::Test::LogCapture log;
    qputenv("XDG_SESSION_TYPE", "Wayland");
    const QString path = writeDesktopPicture();
    QVERIFY(m_portal.start(QStringLiteral("ok"), QUrl::fromLocalFile(path).toString()));
    const SShotAnswer answer = shoot(request(0));
    // B is cut from its logical left edge, at its size in device pixels.
    QCOMPARE(answer.dimensions, (Dimensions{QSize(1280, 800), QSize(2048, 1200)}));
    QCOMPARE(answer.thumbnails.size(), 2);
    QCOMPARE(answer.thumbnails.at(1).size(), QSize(380, 222));
    const QImage png = answer.decoded();
    QCOMPARE(png.size(), QSize(3328, 1600));   // the whole portal picture
    QCOMPARE(colourAt(png, 1279, 799), kScreenA);
    QCOMPARE(colourAt(png, 3327, 1199), kScreenB);
    QCOMPARE(colourAt(png, 100, 1500), kOutside);
    QTRY_COMPARE(log.count(QStringLiteral("Screenshot of screen #2 captured (size: 2048x1200@32, DPR: 2, blur: NO)")),
                 1);
}

void TestScreenshotScreens::portalPrimaryScreenCutTwice()
{
    PN::Test::LogCapture log;
    qputenv("XDG_SESSION_TYPE", "wayland");
    QVERIFY(m_portal.start(QStringLiteral("ok"), QUrl::fromLocalFile(writeDesktopPicture()).toString()));
    const SShotAnswer answer = shoot(request(1));
    QCOMPARE(answer.dimensions, (Dimensions{QSize(1280, 800)}));
    QCOMPARE(answer.thumbnails.size(), 1);
    const QImage png = answer.decoded();
    QCOMPARE(png.size(), QSize(1280, 800));   // the primary screen's cut
    QCOMPARE(colourAt(png, 0, 0), kScreenA);
    QCOMPARE(colourAt(png, 1279, 799), kScreenA);
    QTRY_COMPARE(log.count(QStringLiteral("Screenshot of screen #1 captured (size: 1280x800@32, DPR: 2, blur: NO)")),
                 1);
}

QTEST_MAIN(TestScreenshotScreens)
#include "test_screenshot_screens.moc"
