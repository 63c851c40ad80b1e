// Screenshots straight from the X server (a private Xvfb): a window of known
// colours is shown and found again in the pixels of the PNG.
#include "ScreenshotTestSupport.h"
#include "support/LogCapture.h"

#include "tracking/snapshots/image_shooter/CScreenshotWorker_linux.h"
#include "tracking/snapshots/image_shooter/CThreadedImageShooter.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSemaphore>

using PN::ImageShooter::SImageshotRequest;

namespace {

const QColor kLeft(0xc0, 0x20, 0x20);
const QColor kRight(0x20, 0x60, 0xc0);
const QRect kWindow(200, 150, 400, 300);

SImageshotRequest request(int policy, bool blur, bool thumbnails)
{
    SImageshotRequest r;
    r.screenshotPolicy = policy;
    r.blur = blur;
    r.createThumbnails = thumbnails;
    return r;
}

} // namespace

class TestScreenshotX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void primaryScreenPolicy();
    void allScreensPolicyOnOneScreen();
    void blurredShot();
    void invalidPolicyGetsNoAnswer();
    void grabOnGuiThreadFinishOnScreenshotThread();

private:
    // Takes one request and waits for its answer.
    SShotAnswer shoot(const SImageshotRequest& request);

    std::unique_ptr<ColourWindow> m_window;
    CScreenshotWorker_linux* m_worker = nullptr;   // owned by the shooter
    std::unique_ptr<CThreadedImageShooter> m_shooter;
    std::unique_ptr<ShotAnswers> m_answers;
};

void TestScreenshotX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    qunsetenv("XDG_SESSION_TYPE");
    m_window = std::make_unique<ColourWindow>(kWindow, kLeft, kRight);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The X server shows the window before any shot is taken.
    QTRY_COMPARE_WITH_TIMEOUT(
        colourAt(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), 250, 200), kLeft, 20000);
}

void TestScreenshotX11::cleanupTestCase()
{
    m_window.reset();
}

void TestScreenshotX11::init()
{
    m_worker = new CScreenshotWorker_linux;
    m_shooter = std::make_unique<CThreadedImageShooter>(m_worker);
    m_answers = std::make_unique<ShotAnswers>(m_shooter.get());
}

void TestScreenshotX11::cleanup()
{
    m_shooter->stop();
    m_answers.reset();
    m_shooter.reset();
}

SShotAnswer TestScreenshotX11::shoot(const SImageshotRequest& request)
{
    const int before = m_answers->answers.size();
    const int id = m_shooter->take(request);
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(m_answers->answers.size(), before + 1, 30000); }();
    SShotAnswer answer = m_answers->answers.value(before);
    [&]() { QCOMPARE(answer.id, id); }();
    return answer;
}

void TestScreenshotX11::primaryScreenPolicy()
{
    PN::Test::LogCapture log;
    const QDateTime before = QDateTime::currentDateTime();
    const SShotAnswer answer = shoot(request(1, false, true));
    QVERIFY(answer.takenAt >= before.addMSecs(-1) && answer.takenAt <= QDateTime::currentDateTime());
    QCOMPARE(answer.dimensions, (PN::ImageShooter::Dimensions{QSize(1920, 1080)}));
    QCOMPARE(answer.data.size(), 1);
    const QImage png = answer.decoded();
    QCOMPARE(png.size(), QSize(1920, 1080));
    QCOMPARE(colourAt(png, 250, 200), kLeft);
    QCOMPARE(colourAt(png, 550, 400), kRight);
    QCOMPARE(answer.thumbnails.size(), 1);
    QCOMPARE(answer.thumbnails.at(0).size(), QSize(190, 106));
    QCOMPARE(answer.blurred, false);

    QTRY_COMPARE(log.count(QStringLiteral("Taking individual screenshot of screen #0 - size: 1920x1080+0+0, DPR 1)")),
                 1);
    QTRY_COMPARE(log.count(QStringLiteral(
                     "Final screenshot captured (total size: 1920x1080@32, DPR: 1, all displays: NO, blur: NO)")),
                 1);
    QCOMPARE(log.texts().filter(QStringLiteral("Screenshot of screen #")).size(), 0);
    QCOMPARE(log.count(QStringLiteral("Capturing screenshot...")), 1);
}

void TestScreenshotX11::allScreensPolicyOnOneScreen()
{
    PN::Test::LogCapture log;
    const SShotAnswer answer = shoot(request(0, false, true));
    QCOMPARE(answer.dimensions, (PN::ImageShooter::Dimensions{QSize(1920, 1080)}));
    const QImage png = answer.decoded();
    QCOMPARE(png.size(), QSize(1920, 1080));   // the canvas of the one screen
    QCOMPARE(colourAt(png, 250, 200), kLeft);
    QCOMPARE(colourAt(png, 550, 400), kRight);
    QCOMPARE(answer.thumbnails.size(), 1);     // from the per-screen picture only
    QTRY_COMPARE(log.count(QStringLiteral(
                     "Combining screenshots: rendering screenshot 1920x1080 to canvas 1920x1080+0+0)")),
                 1);
    QTRY_COMPARE(
        log.count(QStringLiteral("Screenshot of screen #1 captured (size: 1920x1080@32, DPR: 1, blur: NO)")), 1);
    QTRY_COMPARE(log.count(QStringLiteral(
                     "Final screenshot captured (total size: 1920x1080@32, DPR: 1, all displays: YES, blur: NO)")),
                 1);
}

void TestScreenshotX11::blurredShot()
{
    const SShotAnswer sharp = shoot(request(0, false, true));
    const SShotAnswer blurred = shoot(request(0, true, true));
    QCOMPARE(blurred.blurred, true);
    QCOMPARE(blurred.dimensions, sharp.dimensions);   // sizes before blurring; blurring keeps them
    const QImage png = blurred.decoded();
    QCOMPARE(png.size(), QSize(1920, 1080));
    // The boundary between the window's halves is no longer sharp.
    const QColor nearLeft = colourAt(png, 395, 300);
    QVERIFY2(nearLeft != kLeft && nearLeft.blue() > kLeft.blue() + 10, qPrintable(nearLeft.name()));
    QVERIFY(blurred.thumbnails.at(0) != sharp.thumbnails.at(0));
}

void TestScreenshotX11::invalidPolicyGetsNoAnswer()
{
    PN::Test::LogCapture log;
    const int before = m_answers->answers.size();
    QCOMPARE(m_shooter->take(request(2, false, false)), 1);
    QCOMPARE(m_shooter->take(request(1, false, false)), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_answers->answers.size(), before + 1, 30000);
    QCOMPARE(m_answers->answers.last().id, 2);   // requests run in order: the first one got none
    QTRY_COMPARE(log.count(QStringLiteral("Invalid screenshot policy: 2")), 1);
    QCOMPARE(log.levelOf(QStringLiteral("Invalid screenshot policy: 2")), QxtLogger::WarningLevel);
}

// Pixmaps and the X connection belong to the GUI thread: the screen is read
// there when the shot is asked for; the Screenshot Thread only finishes the
// picture (blur, thumbnails, PNG).
void TestScreenshotX11::grabOnGuiThreadFinishOnScreenshotThread()
{
    QSemaphore entered;
    QSemaphore release;
    struct SRelease
    {
        QSemaphore& semaphore;
        ~SRelease() { semaphore.release(); }
    } releaseAtEnd{release};
    // The Screenshot Thread is busy until released.
    QMetaObject::invokeMethod(
        m_worker, [&] { entered.release(); release.acquire(); }, Qt::QueuedConnection);
    QVERIFY(entered.tryAcquire(1, 20000));

    const int id = m_shooter->take(request(1, false, false));
    // The screen changes after the shot was asked for.
    const QColor cover(0x20, 0xa0, 0x40);
    ColourWindow coverWindow(kWindow, cover, cover);
    coverWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&coverWindow));
    QTRY_COMPARE_WITH_TIMEOUT(
        colourAt(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), 250, 200), cover, 20000);
    QCOMPARE(m_answers->answers.size(), 0);   // the finishing waits for the Screenshot Thread

    release.release();
    QTRY_COMPARE_WITH_TIMEOUT(m_answers->answers.size(), 1, 30000);
    const SShotAnswer answer = m_answers->answers.first();
    QCOMPARE(answer.id, id);
    const QImage png = answer.decoded();
    QCOMPARE(colourAt(png, 250, 200), kLeft);
    QCOMPARE(colourAt(png, 550, 400), kRight);
}

QTEST_MAIN(TestScreenshotX11)
#include "test_screenshot_x11.moc"
