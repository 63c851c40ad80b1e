// Screenshots through the desktop portal, for real over the session bus: a
// test service owns the portal's name and answers as each case needs, while
// Qt runs on the X server and XDG_SESSION_TYPE says "wayland". Also run on a
// platform where pixmaps belong to the GUI thread alone.
#include "PortalTestService.h"
#include "ScreenshotTestSupport.h"
#include "support/LogCapture.h"

#include "tracking/snapshots/image_shooter/CScreenshotWorker_linux.h"
#include "tracking/snapshots/image_shooter/CThreadedImageShooter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>

using PN::ImageShooter::SImageshotRequest;

namespace {

const QColor kLeft(0xd0, 0x30, 0x30);
const QColor kRight(0x30, 0x70, 0xd0);
const QColor kSpoof(0x10, 0xa0, 0x10);

SImageshotRequest request(int policy, bool thumbnails = true)
{
    SImageshotRequest r;
    r.screenshotPolicy = policy;
    r.createThumbnails = thumbnails;
    return r;
}

// Writes a 640 x 400 picture, left half left, right half right; returns its path.
QString writePicture(const QString& name, const QColor& left, const QColor& right)
{
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(left);
    for (int y = 0; y < 400; ++y)
        for (int x = 320; x < 640; ++x)
            image.setPixelColor(x, y, right);
    const QString path = QDir::temp().filePath(name);
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestScreenshotPortal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeDesktopFromThePortal();
    void refusedAnswers_data();
    void refusedAnswers();
    void responseFromAnotherSenderIsNotHeard();
    void silentPortalIsBounded();
    void missingPortalAnswersAtOnce();
    void stopEndsAPortalWait();

private:
    SShotAnswer shoot(CThreadedImageShooter& shooter, ShotAnswers& answers, const SImageshotRequest& request);

    PortalTestService m_portal;
};

void TestScreenshotPortal::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(),
             qEnvironmentVariable("PN_TEST_EXPECTED_PLATFORM", QStringLiteral("xcb")));
    QCOMPARE(qgetenv("XDG_SESSION_TYPE"), QByteArray("wayland"));
}

void TestScreenshotPortal::init()
{
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.portal.Desktop")));
}

void TestScreenshotPortal::cleanup()
{
    m_portal.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 QStringLiteral("org.freedesktop.portal.Desktop")),
                             20000);
}

SShotAnswer TestScreenshotPortal::shoot(CThreadedImageShooter& shooter, ShotAnswers& answers,
                                        const SImageshotRequest& request)
{
    const int before = answers.answers.size();
    shooter.take(request);
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(answers.answers.size(), before + 1, 40000); }();
    return answers.answers.value(before);
}

void TestScreenshotPortal::wholeDesktopFromThePortal()
{
    PN::Test::LogCapture log;
    const QString path = writePicture(QStringLiteral("portal-shot.png"), kLeft, kRight);
    QVERIFY(m_portal.start(QStringLiteral("ok"), QUrl::fromLocalFile(path).toString()));
    CThreadedImageShooter shooter(new CScreenshotWorker_linux);
    ShotAnswers answers(&shooter);

    const SShotAnswer answer = shoot(shooter, answers, request(0));
    // One screen: the whole portal picture is the one picture.
    QCOMPARE(answer.dimensions, (PN::ImageShooter::Dimensions{QSize(640, 400)}));
    const QImage png = answer.decoded();
    QCOMPARE(png.size(), QSize(640, 400));
    QCOMPARE(colourAt(png, 100, 100), kLeft);
    QCOMPARE(colourAt(png, 500, 300), kRight);
    QCOMPARE(answer.thumbnails.size(), 1);
    QVERIFY(!QFile::exists(path));   // read, then deleted

    const QList<QJsonObject> calls = m_portal.calls(QStringLiteral("Screenshot"));
    QCOMPARE(calls.size(), 1);
    const QJsonObject call = calls.first();
    QCOMPARE(call.value(QStringLiteral("parent_window")).toString(), QString());
    QCOMPARE(call.value(QStringLiteral("interactive")).toBool(), false);
    const QString token = call.value(QStringLiteral("handle_token")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(token).hasMatch(), qPrintable(token));
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(QLatin1Char(':')).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    QCOMPARE(call.value(QStringLiteral("path")).toString(), requestPath);
    // The request is closed once the answer was used.
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.calls(QStringLiteral("Close")).size(), 1, 20000);
    QCOMPARE(m_portal.calls(QStringLiteral("Close")).first().value(QStringLiteral("path")).toString(), requestPath);

    QTRY_COMPARE(log.count(QStringLiteral("Capturing Wayland screenshot...")), 1);
    QTRY_COMPARE(log.count(QStringLiteral("Screenshot of whole desktop captured, dimensions 640 x 400")), 1);
}

void TestScreenshotPortal::refusedAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("uri");        // "%1" stands for the picture's path
    QTest::addColumn<QString>("warning");    // "%1" likewise
    QTest::addColumn<bool>("fileKept");

    QTest::newRow("cancelled") << "cancel" << QString() << "Screenshot capture error, status 1" << true;
    QTest::newRow("another scheme") << "ok" << "http://127.0.0.1:9/%1"
                                    << "Screenshot location is not a local file: http://127.0.0.1:9/%1" << true;
    QTest::newRow("bare path") << "ok" << "%1" << "Screenshot location is not a local file: %1" << true;
    QTest::newRow("no uri") << "ok" << "" << "Screenshot location is not a local file: " << true;
    QTest::newRow("unreadable file") << "ok" << "file://%1.broken" << "Error loading pixmap from file %1.broken"
                                     << true;
}

void TestScreenshotPortal::refusedAnswers()
{
    QFETCH(QString, mode);
    QFETCH(QString, uri);
    QFETCH(QString, warning);
    QFETCH(bool, fileKept);
    PN::Test::LogCapture log;
    const QString path = writePicture(QStringLiteral("refused.png"), kLeft, kRight);
    QFile broken(path + QStringLiteral(".broken"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    QVERIFY(m_portal.start(mode, uri.contains(QLatin1String("%1")) ? uri.arg(path) : uri));
    CThreadedImageShooter shooter(new CScreenshotWorker_linux);
    ShotAnswers answers(&shooter);
    const SShotAnswer answer = shoot(shooter, answers, request(0));
    QVERIFY(answer.data.isEmpty());
    QVERIFY(answer.dimensions.empty());
    QVERIFY(answer.thumbnails.isEmpty());
    QCOMPARE(answer.id, 1);

    const QString expected = warning.contains(QLatin1String("%1")) ? warning.arg(path) : warning;
    QTRY_COMPARE(log.count(expected), 1);
    QCOMPARE(log.levelOf(expected), QxtLogger::WarningLevel);
    QTRY_COMPARE(log.count(QStringLiteral("Error taking screenshot")), 1);
    QTRY_COMPARE(log.count(QStringLiteral("Failed to capture screenshots")), 1);
    QCOMPARE(QFile::exists(path), fileKept);
    QVERIFY(QFile::exists(broken.fileName()));   // never deleted unread
    QFile::remove(path);
    QFile::remove(broken.fileName());
}

void TestScreenshotPortal::responseFromAnotherSenderIsNotHeard()
{
    const QString path = writePicture(QStringLiteral("owner.png"), kLeft, kRight);
    const QString spoofPath = writePicture(QStringLiteral("spoof.png"), kSpoof, kSpoof);
    QVERIFY(m_portal.start(QStringLiteral("spoof"), QUrl::fromLocalFile(path).toString(),
                           QUrl::fromLocalFile(spoofPath).toString()));
    CThreadedImageShooter shooter(new CScreenshotWorker_linux);
    ShotAnswers answers(&shooter);
    const SShotAnswer answer = shoot(shooter, answers, request(1));
    const QImage png = answer.decoded();
    QCOMPARE(colourAt(png, 100, 100), kLeft);   // the owner's picture
    QVERIFY(QFile::exists(spoofPath));           // the other one was neither read nor deleted
    QVERIFY(!QFile::exists(path));
    QFile::remove(spoofPath);
}

void TestScreenshotPortal::silentPortalIsBounded()
{
    PN::Test::LogCapture log;
    QVERIFY(m_portal.start(QStringLiteral("silent")));
    CThreadedImageShooter shooter(new CScreenshotWorker_linux(std::chrono::milliseconds(1000)));
    ShotAnswers answers(&shooter);
    const SShotAnswer first = shoot(shooter, answers, request(0));
    QVERIFY(first.data.isEmpty());
    QTRY_COMPARE(log.count(QStringLiteral("Screenshot portal gave no answer within 1000 ms")), 1);
    // The worker is free again: the next request is answered as well.
    const SShotAnswer second = shoot(shooter, answers, request(0));
    QCOMPARE(second.id, 2);
    QVERIFY(second.data.isEmpty());
}

void TestScreenshotPortal::missingPortalAnswersAtOnce()
{
    PN::Test::LogCapture log;
    CThreadedImageShooter shooter(new CScreenshotWorker_linux);   // the full 30 s bound
    ShotAnswers answers(&shooter);
    const SShotAnswer answer = shoot(shooter, answers, request(0));
    QVERIFY(answer.data.isEmpty());
    QTRY_COMPARE(log.texts().filter(QStringLiteral("Screenshot portal call failed: ")).size(), 1);
    QTRY_COMPARE(log.count(QStringLiteral("Failed to capture screenshots")), 1);
    // The failed call ended the wait, not the time-out.
    QVERIFY2(log.texts().filter(QStringLiteral("Screenshot portal gave no answer within")).isEmpty(),
             "the failed call did not end the wait");
}

void TestScreenshotPortal::stopEndsAPortalWait()
{
    QVERIFY(m_portal.start(QStringLiteral("silent")));
    CThreadedImageShooter shooter(new CScreenshotWorker_linux);   // the full 30 s bound
    ShotAnswers answers(&shooter);
    shooter.take(request(0));
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.calls(QStringLiteral("Screenshot")).size(), 1, 20000);
    PN::Test::LogCapture log;
    shooter.stop();
    // The thread ended inside stop(), not at stop()'s own 15 s bound.
    QVERIFY2(log.texts().filter(QStringLiteral("Screenshot Thread did not stop within")).isEmpty(),
             "stop() gave up on the thread");
    QCOMPARE(shooter.take(request(0)), 0);
    // The interrupted request still got its (empty) answer, and what ended
    // its wait was stop(), not the portal's 30 s (that line would come
    // before the answer).
    QTRY_COMPARE_WITH_TIMEOUT(answers.answers.size(), 1, 20000);
    QVERIFY(answers.answers.first().data.isEmpty());
    QVERIFY2(log.texts().filter(QStringLiteral("Screenshot portal gave no answer within")).isEmpty(),
             "stop() waited for the portal");
}

QTEST_MAIN(TestScreenshotPortal)
#include "test_screenshot_portal.moc"
