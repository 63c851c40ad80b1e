// The snapshot record: a new record waits for both shots, and the rule that
// ends a snapshot's life.
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "tracking/snapshots/Snapshot.h"

#include <QTest>

using namespace PN::Snapshot;

class TestSnapshotRecord : public QObject
{
    Q_OBJECT

private slots:
    void newRecordIsEmptyAndWaitsForBothShots()
    {
        const Snapshot snapshot;
        QCOMPARE(snapshot.id, 0);
        QCOMPARE(snapshot.apiActivityId, 0);
        QCOMPARE(snapshot.state, 0);
        QCOMPARE(snapshot.screenshotState, 0);
        QCOMPARE(snapshot.camerashotState, 0);
        QCOMPARE(snapshot.screenshotShotId, 0);
        QVERIFY(!snapshot.screenshotUpload && !snapshot.camerashotUpload);
        QVERIFY(snapshot.screenshotBytes.isEmpty() && snapshot.camerashotBytes.isEmpty());
        QVERIFY(!snapshot.screenshotTakenAt.isValid() && snapshot.dimensions.empty());
        QVERIFY(!snapshot.bytesStored && !isFinished(snapshot));

        const CAbstractSnapshotManager::SSnapshotInfo info;
        QCOMPARE(info.id, 0);
        QVERIFY(info.screenshotThumbnails.isEmpty() && info.camerashotThumbnail.isNull());
    }

    void finishedWhenBothShotsAreDoneOrNotTaken_data()
    {
        QTest::addColumn<int>("screenshot");
        QTest::addColumn<int>("camerashot");
        QTest::addColumn<bool>("finished");
        QTest::newRow("both finished") << 11 << 11 << true;
        QTest::newRow("screenshot finished, no webcam shot") << 11 << 1 << true;
        QTest::newRow("webcam shot finished, no screenshot") << 1 << 11 << true;
        QTest::newRow("neither taken") << 1 << 1 << false;
        QTest::newRow("webcam shot still uploading") << 11 << 6 << false;
        QTest::newRow("screenshot request refused") << 10 << 11 << false;
        QTest::newRow("screenshot uploaded, request not sent") << 8 << 1 << false;
        QTest::newRow("requested") << 0 << 0 << false;
    }
    void finishedWhenBothShotsAreDoneOrNotTaken()
    {
        QFETCH(int, screenshot);
        QFETCH(int, camerashot);
        QFETCH(bool, finished);
        Snapshot snapshot;
        snapshot.screenshotState = screenshot;
        snapshot.camerashotState = camerashot;
        QCOMPARE(isFinished(snapshot), finished);
    }
};

QTEST_GUILESS_MAIN(TestSnapshotRecord)
#include "test_snapshot_record.moc"
