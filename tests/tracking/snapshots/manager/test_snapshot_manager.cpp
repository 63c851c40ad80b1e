// The snapshot manager end to end: real screen grabs on the X server, the
// fake object storage over TLS receiving the images, the fake API server
// receiving the create-image requests, the local database keeping what waits.
#include "ActivityTestFixture.h"
#include "support/FakeObjectStorage.h"
#include "support/LogCapture.h"
#include "support/ObjectStorageTestSupport.h"
#include "core/projects/CUploadMonitor.h"
#include "core/server/CCreateActivityRequest.h"
#include "core/server/storage/CAmazonS3FileStorage.h"
#include "core/settings/CSetting.h"
#include "tracking/snapshots/image_shooter/CCameraList.h"
#include "tracking/snapshots/image_shooter/ImageShooterFactory.h"
#include "tracking/snapshots/image_shooter/SImageshotRequest.h"
#include "tracking/snapshots/manager/CSnapshotManager.h"
#include "tracking/timers/CTrackingTimer.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

class TestSnapshotManager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    STestCertificates m_certificates;
    std::unique_ptr<ActivityTestFixture> m_f;
    std::unique_ptr<FakeObjectStorage> m_objects;
    std::shared_ptr<CAbstractImageShooter> m_screens;
    std::shared_ptr<CAbstractImageShooter> m_webcam;
    std::shared_ptr<CCameraList> m_cameras;
    std::shared_ptr<CTrackingTimer> m_timer;
    std::shared_ptr<CUploadMonitor> m_monitor;
    std::shared_ptr<CAmazonS3FileStorage> m_fileStorage;
    std::unique_ptr<CSnapshotManager> m_manager;
    int m_apiActivityId = 0;
    // The review answer given from inside userApprovalRequested; unset: none.
    std::optional<bool> m_answer;

    void set(Settings::Id id, const QVariant& value) { m_f->settings->setting(id)->setValue(value); }
    int rows(const QString& table)
    {
        QList<QVariantList> list;
        m_f->database->get(table, {QStringLiteral("id")}, list, QString());
        return int(list.size());
    }
    QString snapshotTable() const { return ActivityTestFixture::UserEmail + QStringLiteral("_snapshot"); }
    QString blobTable() const { return ActivityTestFixture::UserEmail + QStringLiteral("_blobs"); }
    // A manager as the program builds it; the sign-in loads its snapshots.
    void newManager()
    {
        m_manager = std::make_unique<CSnapshotManager>(CSnapshotManager::Deps(
            m_screens, m_webcam, m_f->settings, m_f->user, m_fileStorage, m_f->availability, m_f->database,
            m_monitor, m_timer, m_f->communicator, m_f->proofs, m_f->manager, m_cameras));
        connect(m_manager.get(), &CAbstractSnapshotManager::userApprovalRequested, this,
                [this](CAbstractSnapshotManager::SSnapshotInfo& info) {
                    if (m_answer)
                        m_manager->setUserApproval(info.id, *m_answer);
                });
    }
    int activityOnServer()
    {
        PN::Api::SActivity activity;
        activity.projectId = m_f->projectId;
        activity.startTime = QDateTime::currentDateTime().addSecs(-600);
        activity.endTime = activity.startTime.addSecs(300);
        const auto result = m_f->runAs<PN::Server::Request::SCreateActivityResult>(
            new CCreateActivityRequest(activity));
        return result ? result->apiId : 0;
    }
    QList<SFakeImage> announced() { return m_f->backend.images().values(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(STestCertificates::create(m_dir.path(), {}, &m_certificates, &error), qPrintable(error));
        trustCa(m_certificates.ca);
        PN::ImageShooter::registerImageShooterMetaTypes();
    }

    void init()
    {
        m_f = std::make_unique<ActivityTestFixture>();
        m_f->addServerUserAndProject();
        m_objects = std::make_unique<FakeObjectStorage>();
        QVERIFY(startFakeStorage(*m_objects, m_certificates));
        m_cameras = std::make_shared<CCameraList>(di::Deps<CAbstractSettingList>(m_f->settings));
        m_screens.reset(PN::ImageShooter::createImageShooter(di::Deps<CAbstractCameraList>(m_cameras), 0));
        m_webcam.reset(PN::ImageShooter::createImageShooter(di::Deps<CAbstractCameraList>(m_cameras), 1));
        m_timer = std::make_shared<CTrackingTimer>(CTrackingTimer::Deps(m_f->settings));
        m_monitor = std::make_shared<CUploadMonitor>(
            CUploadMonitor::Deps(m_f->communicator, m_f->availability, m_f->user));
        m_fileStorage = std::make_shared<CAmazonS3FileStorage>(
            CAmazonS3FileStorage::Deps(m_f->nam, m_f->availability), storageSettings(m_objects->domain()));
        set(Settings::TakeScreenshots, true);
        set(Settings::ReviewImagesBeforeUpload, false);
        m_answer = true;
        m_f->availability->setAvailable(true);
        newManager();
        QVERIFY(m_f->signIn());
        m_apiActivityId = activityOnServer();
        QVERIFY(m_apiActivityId != 0);
    }

    void cleanup()
    {
        m_manager.reset();
        if (m_screens)
            m_screens->stop();
        if (m_webcam)
            m_webcam->stop();
        m_screens.reset();
        m_webcam.reset();
        m_fileStorage.reset();
        m_monitor.reset();
        m_timer.reset();
        m_cameras.reset();
        m_objects.reset();
        m_f.reset();
    }

    void proofMomentWithReviewOff_data()
    {
        QTest::addColumn<bool>("blur");
        QTest::newRow("sharp") << false;
        QTest::newRow("blurred") << true;
    }
    void proofMomentWithReviewOff()
    {
        QFETCH(bool, blur);
        set(Settings::BlurScreenshots, blur);
        QSignalSpy approved(m_manager.get(), &CAbstractSnapshotManager::screenshotsApproved);
        m_manager->takeSnapshot(m_f->projectId, 5, m_apiActivityId);
        QTRY_COMPARE_WITH_TIMEOUT(announced().size(), 1, 30000);

        QCOMPARE(m_objects->objects().size(), 1);
        const QImage image = QImage::fromData(m_objects->objects().first(), "PNG");
        const QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(image.size(), screen->geometry().size() * screen->devicePixelRatio());
        QCOMPARE(approved.size(), 1);
        QCOMPARE(approved[0][0].toInt(), 5);

        const SFakeImage sent = announced().first();
        QCOMPARE(sent.activityId, m_apiActivityId);
        QCOMPARE(FakeApiBackend::field(sent.fields, QStringLiteral("type")), QStringLiteral("screenshot"));
        QCOMPARE(FakeApiBackend::field(sent.fields, QStringLiteral("blurred")), blur ? QStringLiteral("1") : QStringLiteral("0"));
        QVERIFY(FakeApiBackend::field(sent.fields, QStringLiteral("url")).contains(kImageBucket)
                || FakeApiBackend::field(sent.fields, QStringLiteral("url")).contains(m_objects->domain()));
        QVERIFY(!FakeApiBackend::field(sent.fields, QStringLiteral("taken_at")).isEmpty());
        // Finished: nothing is kept.
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->storage().snapshots().empty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rows(snapshotTable()), 0, 10000);
        QCOMPARE(rows(blobTable()), 0);
        QVERIFY(!m_monitor->isGlobalUploadActive());
        QVERIFY(!m_monitor->hasPendingUploads());
    }

    void rejectedShotsAreNeverStoredOrUploaded()
    {
        m_answer = false;
        QSignalSpy asked(m_manager.get(), &CAbstractSnapshotManager::userApprovalRequested);
        m_manager->takeSnapshot(m_f->projectId, 5, m_apiActivityId);
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 30000);
        QVERIFY(m_manager->storage().snapshots().empty());
        QCOMPARE(rows(snapshotTable()), 0);
        QCOMPARE(rows(blobTable()), 0);
        QVERIFY(m_objects->requests().isEmpty());
        QVERIFY(announced().isEmpty());
    }

    void queuedWhileOfflineUploadedOnceAfterRestart()
    {
        m_f->availability->setAvailable(false);
        LogCapture log;
        QSignalSpy asked(m_manager.get(), &CAbstractSnapshotManager::userApprovalRequested);
        m_manager->takeSnapshot(m_f->projectId, 5, m_apiActivityId);
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 30000);
        QCOMPARE(log.count(QStringLiteral("Queuing snapshot 1 because Internet connection is unavailable")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rows(snapshotTable()), 1, 10000);
        QCOMPARE(rows(blobTable()), 1);
        QVERIFY(m_objects->requests().isEmpty());
        QVERIFY(m_monitor->hasPendingUploads());

        // A restart with the server up.
        m_manager.reset();
        m_f->availability->setAvailable(true);
        newManager();
        emit m_f->user->userInfoChanged(m_f->user->userInfo());
        QTRY_COMPARE_WITH_TIMEOUT(announced().size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(rows(snapshotTable()), 0, 10000);
        QCOMPARE(m_objects->objects().size(), 1);
        QVERIFY(!QImage::fromData(m_objects->objects().first(), "PNG").isNull());
        QCOMPARE(rows(blobTable()), 0);
        QVERIFY(!m_monitor->hasPendingUploads());
        // Nothing more goes out afterwards.
        emit m_f->availability->availabilityChanged(true);
        QTest::qWait(300);
        QCOMPARE(announced().size(), 1);
        QCOMPARE(m_objects->objects().size(), 1);
    }

    void createImageRefusedDeletesTheSnapshot()
    {
        m_manager->takeSnapshot(m_f->projectId, 5, 999999); // the server knows no such activity: 404
        QVERIFY(m_f->server.waitForRequests("PUT", QStringLiteral("/activities/:activity_id/images"), 1, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->storage().snapshots().empty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rows(snapshotTable()), 0, 10000);
        QCOMPARE(rows(blobTable()), 0);
        QVERIFY(announced().isEmpty());
    }

    void uploadsBeyondTheLimitWaitTheirTurn()
    {
        m_f->availability->setAvailable(false);
        QSignalSpy asked(m_manager.get(), &CAbstractSnapshotManager::userApprovalRequested);
        for (int i = 0; i < 5; ++i)
            m_manager->takeSnapshot(m_f->projectId, 5, m_apiActivityId);
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 5, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(rows(blobTable()), 5, 10000);

        LogCapture log;
        int running = 0;
        int most = 0;
        const auto uploading = [&] {
            running = 0;
            for (const auto& s : m_manager->storage().snapshots())
                running += s.screenshotUpload ? 1 : 0;
            most = std::max(most, running);
        };
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, uploading);
        probe.start(1);
        m_f->availability->setAvailable(true);
        QCOMPARE(log.count(QStringLiteral("Queuing snapshot 4 because upload limit is reached")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(announced().size(), 5, 60000);
        probe.stop();
        QVERIFY(most <= 3);
        QCOMPARE(m_objects->objects().size(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(rows(snapshotTable()), 0, 10000);
    }
};

QTEST_MAIN(TestSnapshotManager)
#include "test_snapshot_manager.moc"
