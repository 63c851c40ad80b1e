// Webcam shots. There is no camera here: the camera list is empty and the
// failure paths run for real; the success paths run through a camera session
// of the test that saves a known picture, as the multimedia backend would.
#include "support/LogCapture.h"

#include "core/settings/CSettingList.h"
#include "tracking/snapshots/image_shooter/CCameraList.h"
#include "tracking/snapshots/image_shooter/CCamerashot.h"
#include "tracking/snapshots/image_shooter/CCamerashotWorker.h"
#include "tracking/snapshots/image_shooter/CThreadedImageShooter.h"
#include "tracking/snapshots/image_shooter/ImageShooterFactory.h"

#include <QDir>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QScreen>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using PN::ImageShooter::ImageshotId;
using PN::ImageShooter::SImageshotRequest;

namespace {

const QColor kLeft(0xe0, 0x40, 0x20);
const QColor kRight(0x20, 0x40, 0xe0);

struct SCameraAnswer
{
    QImage thumbnail;
    QByteArray bytes;
    bool blurred = false;
    QDateTime takenAt;
    ImageshotId id = 0;
};

// Collects camerashotReady answers.
class CameraAnswers : public QObject
{
public:
    explicit CameraAnswers(CAbstractImageShooter* shooter)
    {
        connect(shooter, &CAbstractImageShooter::camerashotReady, this,
                [this](std::shared_ptr<QImage> thumbnail, std::shared_ptr<QByteArray> bytes, bool blurred,
                       QDateTime takenAt, ImageshotId id) {
                    answers.append({*thumbnail, *bytes, blurred, takenAt, id});
                });
    }
    QList<SCameraAnswer> answers;
};

// What the test's camera does when asked for a picture.
enum class Behaviour { Saves, BecomesReadyThenSaves, SavesGarbage, FailsCapture, NeverAnswers, Unavailable };

// A camera session that saves a 320 x 240 JPEG (left half kLeft, right half
// kRight) where the backend would, into a file it names itself.
class CTestCameraSession : public CAbstractCameraSession
{
public:
    explicit CTestCameraSession(Behaviour behaviour) : m_behaviour(behaviour) {}

    bool isCaptureAvailable() const override { return m_behaviour != Behaviour::Unavailable; }
    bool isReadyForCapture() const override { return m_ready; }
    void setActive(bool) override {}
    int captureToFile(const QString&) override
    {
        ++captures;
        QTimer::singleShot(10, this, [this]() { answer(); });
        return captures;
    }

    // Only a camera that becomes ready later starts unready.
    void start()
    {
        m_ready = m_behaviour != Behaviour::BecomesReadyThenSaves;
        if (!m_ready)
            QTimer::singleShot(50, this, [this]() {
                m_ready = true;
                emit readyForCaptureChanged(true);
            });
    }

    static inline QString savedFile;
    int captures = 0;

private:
    void answer()
    {
        savedFile = QDir::temp().filePath(QStringLiteral("camera-%1.jpg").arg(captures));
        switch (m_behaviour) {
        case Behaviour::FailsCapture:
            emit captureErrorOccurred(captures, QImageCapture::ResourceError, QStringLiteral("no device"));
            return;
        case Behaviour::NeverAnswers:
            return;
        case Behaviour::SavesGarbage: {
            QFile file(savedFile);
            if (file.open(QIODevice::WriteOnly))
                file.write("not a jpeg");
            break;
        }
        default: {
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(kLeft);
            for (int y = 0; y < 240; ++y)
                for (int x = 160; x < 320; ++x)
                    picture.setPixelColor(x, y, kRight);
            picture.save(savedFile, "JPEG", 95);
        }
        }
        emit imageSaved(captures, savedFile);
    }

    Behaviour m_behaviour;
    bool m_ready = true;
};

CameraSessionFactory testSessions(Behaviour behaviour)
{
    // The device is whatever the list has selected (here none): the test's
    // camera opens in its place.
    return [behaviour](const QCameraDevice&) {
        auto session = std::make_unique<CTestCameraSession>(behaviour);
        session->start();
        return std::unique_ptr<CAbstractCameraSession>(std::move(session));
    };
}

SImageshotRequest webcamRequest(bool blur)
{
    SImageshotRequest request;
    request.type = 1;
    request.blur = blur;
    request.createThumbnails = false;   // the webcam worker makes one anyway
    return request;
}

bool isJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xff\xd8\xff");
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

} // namespace

class TestWebcamShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void emptyCameraList();
    void selectingACameraThatIsNotThere();
    void shotWithoutCameraAnswersEmpty();
    void shotThroughTheCamera_data();
    void shotThroughTheCamera();
    void failedShotsAnswerEmpty_data();
    void failedShotsAnswerEmpty();
    void shotThatNeverEndsTimesOut();
    void mockAnswersWithTheSamePictureAsJpeg();
    void factoryKinds();

private:
    std::shared_ptr<CCameraList> cameraList()
    {
        return std::make_shared<CCameraList>(di::Deps<CAbstractSettingList>(m_settings));
    }
    // A webcam shooter whose shots open the test's camera.
    std::unique_ptr<CThreadedImageShooter> testShooter(Behaviour behaviour)
    {
        return std::make_unique<CThreadedImageShooter>(
            new CCamerashotWorker(di::Deps<CAbstractCameraList>(cameraList()), testSessions(behaviour)));
    }

    QTemporaryDir m_directory;
    std::shared_ptr<CSettingList> m_settings;
};

void TestWebcamShots::initTestCase()
{
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
    m_settings = std::make_shared<CSettingList>(m_directory.filePath(QStringLiteral("settings.ini")));
}

void TestWebcamShots::emptyCameraList()
{
    auto list = cameraList();
    QSignalSpy changed(list.get(), &CAbstractCameraList::cameraListChanged);
    QVERIFY(list->isEmpty());
    QVERIFY(list->cameraNames().isEmpty());
    QVERIFY(!list->hasSelectedCamera());
    QVERIFY(list->selectedCamera().isNull());
    QVERIFY(list->camera(QStringLiteral("Any Camera")).isNull());
    QCOMPARE(list->cameraDisplayName(QStringLiteral("Any Camera")), QString());
    QCOMPARE(list->permissionStatus(), 3);
    list->refresh();
    list->refresh();
    QCOMPARE(changed.count(), 0);   // nothing changed, nothing announced
}

void TestWebcamShots::selectingACameraThatIsNotThere()
{
    PN::Test::LogCapture log;
    auto list = cameraList();
    QSignalSpy selected(list.get(), &CAbstractCameraList::selectedCameraChanged);
    list->setSelectedCamera(QStringLiteral("USB Camera"));
    list->setSelectedCamera(QString());   // already the selection: nothing happens
    QTRY_COMPARE(log.count(QStringLiteral("Could not set active camera to 'USB Camera', it's not present in the list")),
                 1);
    QCOMPARE(log.texts().size(), 1);
    QCOMPARE(selected.count(), 0);
    QVERIFY(!list->hasSelectedCamera());
}

void TestWebcamShots::shotWithoutCameraAnswersEmpty()
{
    PN::Test::LogCapture log;
    std::unique_ptr<CAbstractImageShooter> shooter(
        PN::ImageShooter::createImageShooter(di::Deps<CAbstractCameraList>(cameraList()), 1));
    QVERIFY(shooter);
    CameraAnswers answers(shooter.get());
    QCOMPARE(shooter->take(webcamRequest(false)), 1);
    QCOMPARE(answers.answers.size(), 0);   // the shot starts on the next loop turn
    QCOMPARE(shooter->take(webcamRequest(true)), 2);
    QTRY_COMPARE_WITH_TIMEOUT(answers.answers.size(), 2, 20000);
    QCOMPARE(answers.answers.at(0).id, 1);
    QCOMPARE(answers.answers.at(1).id, 2);
    QCOMPARE(answers.answers.at(1).blurred, true);
    for (const SCameraAnswer& answer : std::as_const(answers.answers)) {
        QVERIFY(answer.bytes.isEmpty());
        QVERIFY(answer.thumbnail.isNull());
    }
    QTRY_COMPARE(log.count(QStringLiteral("Trying to set invalid camera device")), 2);
    QCOMPARE(log.count(QStringLiteral("Camera not initialized")), 2);
    QCOMPARE(log.count(QStringLiteral("A camerashot aborted")), 2);
    QCOMPARE(log.count(QStringLiteral("Null screen/camera shot given to createThumbnail()")), 2);
    shooter->stop();   // nothing to stop for the webcam shooter
    QCOMPARE(shooter->take(webcamRequest(false)), 3);
}

void TestWebcamShots::shotThroughTheCamera_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<bool>("blur");
    QTest::addColumn<QString>("startLine");
    QTest::newRow("ready") << Behaviour::Saves << false
                           << "Camera ready for immediate capture, capturing image...";
    QTest::newRow("ready, blurred") << Behaviour::Saves << true
                                    << "Camera ready for immediate capture, capturing image...";
    QTest::newRow("ready later") << Behaviour::BecomesReadyThenSaves << false
                                 << "Camera not ready for capture, waiting for ready signal...";
}

void TestWebcamShots::shotThroughTheCamera()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(bool, blur);
    QFETCH(QString, startLine);
    PN::Test::LogCapture log;
    auto shooter = testShooter(behaviour);
    CameraAnswers answers(shooter.get());
    const QDateTime before = QDateTime::currentDateTime();
    QCOMPARE(shooter->take(webcamRequest(blur)), 1);
    QTRY_COMPARE_WITH_TIMEOUT(answers.answers.size(), 1, 20000);
    const SCameraAnswer answer = answers.answers.first();
    QCOMPARE(answer.id, 1);
    QCOMPARE(answer.blurred, blur);
    QVERIFY(answer.takenAt >= before.addMSecs(-1));
    QVERIFY(isJpeg(answer.bytes));
    const QImage picture = QImage::fromData(answer.bytes, "JPEG");
    QCOMPARE(picture.size(), QSize(320, 240));
    QCOMPARE(answer.thumbnail.size(), QSize(166, 125));
    if (blur) {
        // Radius 60 inside a white frame: the halves run into each other and into white.
        QVERIFY(!near(picture.pixelColor(150, 120), kLeft));
        QVERIFY(!near(answer.thumbnail.pixelColor(78, 62), kLeft));
    } else {
        QVERIFY(near(picture.pixelColor(80, 120), kLeft));
        QVERIFY(near(picture.pixelColor(240, 120), kRight));
        QVERIFY(near(answer.thumbnail.pixelColor(40, 62), kLeft));
    }
    QVERIFY(!QFile::exists(CTestCameraSession::savedFile));   // read, then deleted

    QTRY_COMPARE(log.count(startLine), 1);
    QTRY_COMPARE(log.count(QStringLiteral("Captured an image from the camera (size: 320x240@32, blur: %1)")
                               .arg(blur ? QStringLiteral("YES") : QStringLiteral("NO"))),
                 1);
    if (behaviour == Behaviour::BecomesReadyThenSaves)
        QCOMPARE(log.count(QStringLiteral("Camera status changed to ready")), 1);
}

void TestWebcamShots::failedShotsAnswerEmpty_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QString>("warning");   // "%1" stands for the saved file
    QTest::newRow("capture error") << Behaviour::FailsCapture
                                   << "An error (2) has occurred while capturing an image from camera: no device)";
    QTest::newRow("unreadable file")
        << Behaviour::SavesGarbage << "Captured an image from the camera but failed to read it from the file: %1";
    QTest::newRow("no image capture") << Behaviour::Unavailable << "Image capture is not available";
}

void TestWebcamShots::failedShotsAnswerEmpty()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(QString, warning);
    PN::Test::LogCapture log;
    auto shooter = testShooter(behaviour);
    CameraAnswers answers(shooter.get());
    shooter->take(webcamRequest(false));
    QTRY_COMPARE_WITH_TIMEOUT(answers.answers.size(), 1, 20000);
    QVERIFY(answers.answers.first().bytes.isEmpty());
    QVERIFY(answers.answers.first().thumbnail.isNull());
    const QString expected =
        warning.contains(QLatin1String("%1")) ? warning.arg(CTestCameraSession::savedFile) : warning;
    QTRY_COMPARE(log.count(expected), 1);
    QCOMPARE(log.levelOf(expected), QxtLogger::WarningLevel);
    if (behaviour == Behaviour::SavesGarbage)
        QVERIFY(!QFile::exists(CTestCameraSession::savedFile));   // deleted although unreadable
    QTest::qWait(100);
    QCOMPARE(answers.answers.size(), 1);   // one answer, however the shot ended
}

void TestWebcamShots::shotThatNeverEndsTimesOut()
{
    PN::Test::LogCapture log;
    auto shooter = testShooter(Behaviour::NeverAnswers);
    CameraAnswers answers(shooter.get());
    QElapsedTimer elapsed;
    elapsed.start();
    shooter->take(webcamRequest(false));
    QTRY_COMPARE_WITH_TIMEOUT(answers.answers.size(), 1, 30000);
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(elapsed.elapsed() >= CCamerashot::kTimeoutMs * 95 / 100 - 50,
             qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(answers.answers.first().bytes.isEmpty());
    QTRY_COMPARE(log.count(QStringLiteral("Camera shot timeout")), 1);
    QCOMPARE(log.count(QStringLiteral("A camerashot aborted")), 1);
}

void TestWebcamShots::mockAnswersWithTheSamePictureAsJpeg()
{
    auto mock = PN::ImageShooter::createMockCamerashooter();
    CameraAnswers answers(mock.get());
    SImageshotRequest request = webcamRequest(true);
    request.createThumbnails = true;
    QCOMPARE(mock->take(request), 1);
    QCOMPARE(answers.answers.size(), 0);   // only after take has returned
    QCOMPARE(mock->take(request), 2);
    request.blur = false;
    request.createThumbnails = false;
    QCOMPARE(mock->take(request), 3);
    QTRY_COMPARE_WITH_TIMEOUT(answers.answers.size(), 3, 20000);

    const SCameraAnswer blurred = answers.answers.at(0);
    QVERIFY(isJpeg(blurred.bytes));   // uploaded as "JPG"
    QCOMPARE(QImage::fromData(blurred.bytes, "JPEG").size(), QSize(640, 480));
    QCOMPARE(blurred.blurred, true);
    QCOMPARE(blurred.thumbnail.size(), QSize(190, 125));
    QCOMPARE(blurred.thumbnail.devicePixelRatio(), 1.0);
    QCOMPARE(answers.answers.at(1).bytes, blurred.bytes);   // never blurred twice
    const SCameraAnswer plain = answers.answers.at(2);
    QVERIFY(plain.bytes != blurred.bytes);
    QVERIFY(plain.thumbnail.isNull());
    QCOMPARE(plain.id, 3);
    mock->stop();
}

void TestWebcamShots::factoryKinds()
{
    const di::Deps<CAbstractCameraList> deps(cameraList());
    QVERIFY(!PN::ImageShooter::createImageShooter(deps, 2));
    QVERIFY(!PN::ImageShooter::createImageShooter(deps, -1));

    std::unique_ptr<CAbstractImageShooter> screens(PN::ImageShooter::createImageShooter(deps, 0));
    QVERIFY(screens);
    QSignalSpy ready(screens.get(), &CAbstractImageShooter::screenshotsReady);
    SImageshotRequest request;
    request.screenshotPolicy = 1;
    QCOMPARE(screens->take(request), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 30000);
    const auto data = ready.at(0).at(1).value<std::shared_ptr<QList<QByteArray>>>();
    QCOMPARE(data->size(), 1);
    QCOMPARE(QImage::fromData(data->first(), "PNG").size(), QGuiApplication::primaryScreen()->size());
    screens->stop();
}

QTEST_MAIN(TestWebcamShots)
#include "test_webcam_shots.moc"
