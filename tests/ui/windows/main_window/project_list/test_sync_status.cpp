// The status line under the project list on the program's real services: a
// real screenshot is taken, approved and sent to the fake object storage, and
// its create-image request to the fake API server. While the image is not on
// the server the line must not say that the tracked time is synced.
#include "support/FakeObjectStorage.h"
#include "support/LogCapture.h"
#include "support/ObjectStorageTestSupport.h"
#include "support/ProjectListFixture.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "ui/widgets/CAdaptiveStackedWidget.h"

#include <QLabel>
#include <QTemporaryDir>

using namespace PN::Test;

class TestSyncStatus : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    STestCertificates m_certificates;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(STestCertificates::create(m_dir.path(), {}, &m_certificates, &error), qPrintable(error));
        trustCa(m_certificates.ca);
    }

    void cleanup() { clearStorageEnvironment(); }

    void imageNotOnTheServerIsNotSynced_data()
    {
        QTest::addColumn<bool>("uploadFails");
        // The object storage refuses every attempt: the upload gives up after five.
        QTest::newRow("upload failed") << true;
        // Uploaded, but the server refuses the image: it is sent again at the next sign-in.
        QTest::newRow("image refused") << false;
    }

    void imageNotOnTheServerIsNotSynced()
    {
        QFETCH(bool, uploadFails);
        FakeObjectStorage storage;
        QVERIFY(startFakeStorage(storage, m_certificates));
        setStorageEnvironment(storage.domain());

        ProjectListFixture f;
        const int project = f.app.backend->addProject(QStringLiteral("Apollo"), f.app.userId);
        f.start(1);
        CProjectListPage* page = f.showPage();
        page->updateBottomStatus();   // the line is empty until its first signal
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("Tracked time synced"));

        if (uploadFails) {
            for (int attempt = 0; attempt < 5; ++attempt)
                storage.queueAnswer(FakeObjectStorage::Answer::Status, 500);
        } else {
            f.app.server.setReply("PUT", QStringLiteral("/activities/:activity_id/images"),
                                  SScriptedReply::respond(400));
        }
        const auto snapshots = f.app.manager->snapshotManager();
        connect(snapshots.get(), &CAbstractSnapshotManager::userApprovalRequested, page,
                [&snapshots](CAbstractSnapshotManager::SSnapshotInfo& info) {
                    snapshots->setUserApproval(info.id, true);
                });
        LogCapture log;
        snapshots->takeSnapshot(project, 1, 999999);

        const auto uploads = f.app.manager->uploadMonitor();
        if (uploadFails) {
            // The reply waits 5, 10, 20 and 45 s between its attempts.
            QTRY_VERIFY_WITH_TIMEOUT(log.texts().filter(QStringLiteral("Failed to upload the screenshot")).size() == 1,
                                     150000);
            QCOMPARE(storage.requests().size(), 5);
        } else {
            QVERIFY(f.app.server.waitForRequests("PUT", QStringLiteral("/activities/:activity_id/images"), 1, 30000));
            QCOMPARE(storage.objects().size(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!uploads->isGlobalUploadActive(), 20000);
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("Syncing tracked data..."));
        QCOMPARE(page->statusIconStack()->currentIndex(), 1);
    }
};

QTEST_MAIN(TestSyncStatus)
#include "test_sync_status.moc"
