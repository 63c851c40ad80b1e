// The snapshot table and its images on a real SQLite file: writes, removal
// with the blobs, the upload order, every upgrade of an older table made at
// run time, and the conversion of the legacy proof images.
#include "ActivityTestFixture.h"
#include "LegacyTables.h"
#include "support/CRecordingUploadFileReply.h"
#include "support/LogCapture.h"
#include "tracking/activity/LegacyActivityId.h"
#include "tracking/snapshots/storage/CSnapshotStorageDb.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace PN::Test;
using PN::Snapshot::Snapshot;
namespace State = PN::Snapshot::State;
namespace ShotState = PN::Snapshot::ShotState;

namespace {

const QString Email = QStringLiteral("o\"brien@example.org");
const QString Table = Email + QStringLiteral("_snapshot");
const QString Blobs = Email + QStringLiteral("_blobs");

PN::Api::SUserInfo userInfo()
{
    PN::Api::SUserInfo info;
    info.id = 3;
    info.email = Email;
    return info;
}

QDateTime at(int minute)
{
    return QDateTime(QDate(2022, 3, 4), QTime(10, minute), Qt::UTC);
}

Snapshot snapshot(int id, PN::Api::ActivityId activityId, int state = State::Uploaded)
{
    Snapshot s;
    s.id = id;
    s.activityId = activityId;
    s.projectId = 40 + id;
    s.apiActivityId = 500 + activityId;
    s.state = state;
    s.screenshotBytes = {QByteArray("first png"), QByteArray("png of snapshot ") + QByteArray::number(id)};
    s.screenshotBlurred = true;
    s.screenshotState = ShotState::Uploaded;
    s.screenshotUrl = QUrl(QStringLiteral("https://objects.test/s%1.png").arg(id));
    s.screenshotTakenAt = at(id);
    s.camerashotBytes = QByteArray("jpeg ") + QByteArray::number(id);
    s.camerashotState = ShotState::Approved;
    s.camerashotTakenAt = at(id).addSecs(2);
    s.randomized = true;
    return s;
}

QStringList latin(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromLatin1(text);
    return list;
}

QByteArray legacyImage(const QString& proofId, const QByteArray& image)
{
    QByteArray value;
    QDataStream stream(&value, QIODevice::WriteOnly);
    stream << QStringLiteral("unused") << proofId << image;
    return value;
}

QStringList version1Names(bool upperCase)
{
    QStringList names = latin({"id", "activityId", "projectId", "apiActivityId", "state", "screenshotThumbnails",
                      "screenshotBytes", "screenshotBlurred", "screenshotState", "screenshotUrl", "screenshotTakenAt",
                      "camerashotThumbnail", "camerashotBytes", "camerashotBlurred", "camerashotState",
                      "camerashotUrl", "camerashotTakenAt", "version"});
    if (upperCase)
        for (QString& name : names)
            if (name != QLatin1String("screenshotThumbnails") && name != QLatin1String("camerashotThumbnail"))
                name = name.toUpper();
    return names;
}

QStringList typesOf(const QStringList& names)
{
    QStringList types;
    for (const QString& name : names) {
        const QString lower = name.toLower();
        types << (lower.endsWith(QLatin1String("url")) ? QStringLiteral("TEXT")
                  : lower.contains(QLatin1String("thumbnail")) || lower.endsWith(QLatin1String("bytes"))
                      ? QStringLiteral("BLOB")
                      : QStringLiteral("INTEGER"));
    }
    return types;
}

} // namespace

class TestSnapshotStorage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ActivityTestFixture> m_f;
    std::unique_ptr<CSnapshotStorageDb> m_storage;

    CAbstractDatabaseManager& db() { return *m_f->database; }
    // A new storage, as at the next start, loaded for the user.
    CSnapshotStorageDb& reload()
    {
        m_storage = std::make_unique<CSnapshotStorageDb>(CSnapshotStorageDb::Deps(m_f->database, m_f->user, m_f->proofs));
        m_storage->load(userInfo());
        return *m_storage;
    }
    QList<int> ids() const
    {
        QList<int> list;
        for (const Snapshot& s : m_storage->snapshots())
            list << s.id;
        return list;
    }
    int rowCount(const QString& table)
    {
        QList<QVariantList> rows;
        db().get(table, {QStringLiteral("id")}, rows, QString());
        return int(rows.size());
    }
    QStringList columnNames(const QString& table)
    {
        QStringList names;
        for (const auto& column : db().getTableInfo(table))
            names << column.name;
        return names;
    }
    void createOldTable(const QStringList& names)
    {
        db().createTable(Table, names.first(), names, typesOf(names), 1);
    }

private slots:
    void init() { m_f = std::make_unique<ActivityTestFixture>(); }
    void cleanup()
    {
        m_storage.reset();
        m_f.reset();
    }

    void rowsAndImagesComeBackAtTheNextLoad()
    {
        reload();
        Snapshot first = snapshot(1, 7);
        Snapshot second = snapshot(2, 8);
        second.camerashotBytes.clear();
        m_storage->add(first);
        m_storage->add(second);
        QCOMPARE(ids(), (QList<int>{1, 2}));

        Snapshot& stored = m_storage->snapshots().front();
        QVERIFY(stored.screenshotBlobId != 0);
        QVERIFY(stored.camerashotBlobId != 0);
        QCOMPARE(m_storage->snapshots().back().camerashotBlobId, 0);
        stored.screenshotBytes = {QByteArray("replaced")};
        stored.state = State::CreatingImage;
        stored.screenshotUrl = QUrl(QStringLiteral("https://objects.test/x y.png"));
        m_storage->update(stored, false, true);

        reload();
        QCOMPARE(ids(), (QList<int>{1, 2}));
        const Snapshot loaded = m_storage->snapshots().front();
        const Snapshot expected = snapshot(1, 7);
        QCOMPARE(loaded.activityId, expected.activityId);
        QCOMPARE(loaded.projectId, expected.projectId);
        QCOMPARE(loaded.apiActivityId, expected.apiActivityId);
        QCOMPARE(loaded.state, State::CreatingImage);
        QCOMPARE(loaded.screenshotBlurred, true);
        QCOMPARE(loaded.camerashotBlurred, false);
        QCOMPARE(loaded.screenshotState, ShotState::Uploaded);
        QCOMPARE(loaded.camerashotState, ShotState::Approved);
        QCOMPARE(loaded.screenshotUrl, QUrl(QStringLiteral("https://objects.test/x y.png")));
        QCOMPARE(loaded.screenshotTakenAt, expected.screenshotTakenAt);
        QCOMPARE(loaded.camerashotTakenAt, expected.camerashotTakenAt);
        QVERIFY(loaded.randomized);
        QVERIFY(loaded.screenshotBytes.isEmpty()); // the list holds no image bytes

        std::optional<Snapshot> read;
        m_storage->loadSnapshotBytesAsync(this, loaded, [&read](Snapshot& s) { read = s; });
        QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
        QCOMPARE(read->screenshotBytes, (QList<QByteArray>{QByteArray("replaced")}));
        QCOMPARE(read->camerashotBytes, QByteArray("jpeg 1"));
        QCOMPARE(read->id, 1);
    }

    void damagedBlobReadsAsNoImage()
    {
        reload();
        Snapshot s = snapshot(1, 7);
        m_storage->add(s);
        const Snapshot stored = m_storage->snapshots().front();
        db().update(Blobs, QStringLiteral("id"), stored.screenshotBlobId, {QStringLiteral("id"), QStringLiteral("blob")},
                    {stored.screenshotBlobId, QByteArray("\x00\x00\x00\x05garbage", 11)}, QString());
        m_storage->removeBlob(stored.camerashotBlobId);
        Snapshot withoutBytes = stored;
        withoutBytes.screenshotBytes.clear();
        withoutBytes.camerashotBytes.clear();
        int calls = 0;
        std::optional<Snapshot> read;
        m_storage->loadSnapshotBytesAsync(this, withoutBytes, [&](Snapshot& copy) { ++calls; read = copy; });
        QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
        QVERIFY(read->camerashotBytes.isEmpty());
        QVERIFY(read->screenshotBytes.size() <= 1);
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    void removeDeletesRowBlobsAndAbortsUploads()
    {
        reload();
        Snapshot a = snapshot(1, 7);
        Snapshot b = snapshot(2, 7);
        Snapshot c = snapshot(3, 7);
        m_storage->add(a);
        m_storage->add(b);
        m_storage->add(c);
        Snapshot& middle = m_storage->snapshots()[1];
        middle.screenshotUpload = std::make_shared<CRecordingUploadFileReply>(CUploadFileRequest(), 0, 31);
        middle.camerashotUpload = std::make_shared<CRecordingUploadFileReply>(CUploadFileRequest(), 0, 32);
        QSignalSpy aborted(m_storage.get(), &CSnapshotStorageDb::uploadAborted);
        LogCapture log;
        m_storage->remove(middle);
        QCOMPARE(aborted.size(), 2);
        QCOMPARE(aborted[0][0].toUInt(), 31u);
        QCOMPARE(aborted[1][0].toUInt(), 32u);
        QCOMPARE(log.count(QStringLiteral("Removing snapshot with id: 2, activity id: 7, state: 8, screenshotState: 8, "
                                          "camerashotState: 5")),
                 1);
        QCOMPARE(ids(), (QList<int>{1, 3}));
        QCOMPARE(rowCount(Table), 2);
        QCOMPARE(rowCount(Blobs), 4);

        Snapshot unknown = snapshot(9, 7);
        m_storage->remove(unknown);
        QCOMPARE(ids(), (QList<int>{1, 3}));
    }

    // Snapshots taken out for a removed or orphaned activity must not come back
    // at the next load nor keep their images.
    void removalByActivityDeletesRowsAndBlobs()
    {
        reload();
        for (int id = 1; id <= 5; ++id) {
            Snapshot s = snapshot(id, id <= 2 ? 7 : id == 3 ? 8 : 9);
            m_storage->add(s);
        }
        QSignalSpy aborted(m_storage.get(), &CSnapshotStorageDb::uploadAborted);
        m_storage->snapshots()[0].screenshotUpload = std::make_shared<CRecordingUploadFileReply>(CUploadFileRequest(), 0, 4);

        LogCapture log;
        m_storage->removeOrphaned({7, 8, 9});
        QVERIFY(log.texts().filter(QStringLiteral("Removed snapshots:")).isEmpty());
        QCOMPARE(ids(), (QList<int>{1, 2, 3, 4, 5}));

        m_storage->removeForActivity(7);
        QCOMPARE(ids(), (QList<int>{3, 4, 5}));
        QCOMPARE(aborted.size(), 1);
        m_storage->removeOrphaned({8});
        QCOMPARE(log.count(QStringLiteral("Removed snapshots: 4 5")), 1);
        QCOMPARE(ids(), (QList<int>{3}));

        QCOMPARE(rowCount(Table), 1);
        QCOMPARE(rowCount(Blobs), 2);
        reload();
        QCOMPARE(ids(), (QList<int>{3}));
    }

    void listOnlyChangesAndSignOff()
    {
        reload();
        for (int id = 1; id <= 3; ++id) {
            Snapshot s = snapshot(id, id == 2 ? 8 : 7);
            s.apiActivityId = 0;
            m_storage->add(s);
        }
        m_storage->setApiActivityId(7, 77);
        QCOMPARE(m_storage->snapshots()[0].apiActivityId, 77);
        QCOMPARE(m_storage->snapshots()[1].apiActivityId, 0);
        QCOMPARE(m_storage->snapshots()[2].apiActivityId, 77);

        emit m_f->user->signedOff();
        QVERIFY(m_storage->snapshots().empty());
        m_storage->load(userInfo());
        QCOMPARE(ids(), (QList<int>{1, 2, 3}));
        QCOMPARE(m_storage->snapshots()[0].apiActivityId, 0); // rows follow at the next update only
    }

    void nextQueuedSnapshot_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<int>("expected"); // index into the list, -1 none
        QTest::newRow("empty") << QList<int>{} << -1;
        QTest::newRow("none queued") << QList<int>{3, 4, 8} << -1;
        QTest::newRow("last queued wins") << QList<int>{5, 4, 5, 8} << 2;
        QTest::newRow("four uploading") << QList<int>{4, 4, 5, 4, 4} << 2;
        QTest::newRow("five uploading") << QList<int>{5, 4, 4, 4, 4, 4} << -1;
        QTest::newRow("queued after five uploading") << QList<int>{4, 4, 4, 4, 4, 5} << -1;
    }
    void nextQueuedSnapshot()
    {
        QFETCH(QList<int>, states);
        QFETCH(int, expected);
        reload();
        for (int i = 0; i < states.size(); ++i) {
            Snapshot s = snapshot(i + 1, 7, states[i]);
            s.screenshotBytes.clear();
            s.camerashotBytes.clear();
            m_storage->add(s);
        }
        const Snapshot* next = m_storage->nextQueuedSnapshot();
        if (expected < 0)
            QCOMPARE(next, nullptr);
        else
            QCOMPARE(next, &m_storage->snapshots()[size_t(expected)]);
    }

    void upgradesOlderTables_data()
    {
        QTest::addColumn<bool>("version1");
        QTest::addColumn<bool>("upperCase");
        QTest::addColumn<bool>("onDatabaseThread");
        QTest::newRow("version 1") << true << false << false;
        QTest::newRow("version 1, other letter case") << true << true << false;
        QTest::newRow("version 2") << false << false << false;
        QTest::newRow("version 2 on the database thread") << false << false << true;
    }
    void upgradesOlderTables()
    {
        QFETCH(bool, version1);
        QFETCH(bool, upperCase);
        QFETCH(bool, onDatabaseThread);
        QStringList names = version1Names(upperCase);
        if (!version1)
            names << QStringLiteral("randomized");
        createOldTable(names);
        const auto row = [&](int id, const QList<QByteArray>& screenshots, const QByteArray& camerashot) {
            QVariantList values{id, 7, 40, 507, State::Uploaded, QByteArray("thumbs"),
                                CSnapshotStorageDb::encodeScreenshots(screenshots), 1, ShotState::Uploaded,
                                QStringLiteral("https://objects.test/%1.png").arg(id), at(id).toMSecsSinceEpoch(),
                                QByteArray("thumb"), camerashot, 0, ShotState::Approved, QString(),
                                at(id).addSecs(1).toMSecsSinceEpoch(), 2};
            if (!version1)
                values << 1;
            db().put(Table, names, values);
        };
        row(1, {QByteArray("a"), QByteArray("b"), QByteArray("last")}, QByteArray());
        row(2, {}, QByteArray("jpeg"));
        if (onDatabaseThread)
            m_f->moveToDatabaseThread();

        m_storage = std::make_unique<CSnapshotStorageDb>(CSnapshotStorageDb::Deps(m_f->database, m_f->user, m_f->proofs));
        QSignalSpy progress(m_storage.get(), &CSnapshotStorageDb::migrationProgress);
        QSignalSpy loaded(m_storage.get(), &CSnapshotStorageDb::snapshotsChanged);
        LogCapture log;
        m_storage->load(userInfo());
        // From the database thread the list arrives later.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);

        QCOMPARE(log.count(QStringLiteral("Upgrading snapshot table to v2")), version1 ? 1 : 0);
        QCOMPARE(log.count(QStringLiteral("Upgrading snapshot table to v3")), 1);
        QCOMPARE(log.count(QStringLiteral("Upgraded snapshot table to v3")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(progress.size(), 6, 10000);
        QList<QPair<int, int>> steps;
        for (const auto& args : progress)
            steps << qMakePair(args[0].toInt(), args[1].toInt());
        QCOMPARE(steps, (QList<QPair<int, int>>{{0, 3}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));

        QCOMPARE(columnNames(Table), CSnapshotStorageDb::columns());
        QCOMPARE(db().getTableVersion(Table), 3);
        QVERIFY(!db().tableExists(Table + QStringLiteral("_new")));
        QCOMPARE(ids(), (QList<int>{1, 2}));
        const Snapshot first = m_storage->snapshots()[0];
        const Snapshot second = m_storage->snapshots()[1];
        QCOMPARE(first.apiActivityId, 507);
        QCOMPARE(first.screenshotUrl, QUrl(QStringLiteral("https://objects.test/1.png")));
        QCOMPARE(first.screenshotTakenAt, at(1));
        QCOMPARE(first.camerashotTakenAt, at(1).addSecs(1));
        QVERIFY(first.screenshotBlurred);
        QCOMPARE(first.randomized, !version1);
        QCOMPARE(first.camerashotBlobId, 0);
        QCOMPARE(second.screenshotBlobId, 0);
        QVERIFY(second.camerashotBlobId != 0);

        std::optional<Snapshot> read;
        m_storage->loadSnapshotBytesAsync(this, first, [&read](Snapshot& s) { read = s; });
        QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
        QCOMPARE(read->screenshotBytes, (QList<QByteArray>{QByteArray("last")}));
        read.reset();
        m_storage->loadSnapshotBytesAsync(this, second, [&read](Snapshot& s) { read = s; });
        QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
        QCOMPARE(read->camerashotBytes, QByteArray("jpeg"));
    }

    void oldLayoutsAreDropped_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("warning");
        QStringList foreign = version1Names(false);
        foreign[17] = QStringLiteral("comment");
        QTest::newRow("18 columns, one unknown")
            << foreign
            << QStringLiteral("Incompatible snapshot table detected, fields: ") + foreign.join(QLatin1Char(' '))
                   + QLatin1Char(' ');
        QTest::newRow("13-column layout")
            << latin({"id", "activityId", "projectId", "apiActivityId", "state", "screenshot", "screenshotUrl",
                      "ScreenshotStatus", "camerashot", "camerashotUrl", "takenAt", "CAMERASHOTSTATUS", "version"})
            << QString();
    }
    void oldLayoutsAreDropped()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, warning);
        createOldTable(names);
        db().put(Table, names, QVariantList(names.size(), 1));
        LogCapture log;
        reload();
        if (!warning.isEmpty())
            QCOMPARE(log.count(warning), 1);
        QVERIFY(log.texts().filter(QStringLiteral("Incompatible")).size() == (warning.isEmpty() ? 0 : 1));
        QVERIFY(m_storage->snapshots().empty());
        QCOMPARE(columnNames(Table), CSnapshotStorageDb::columns());
        QCOMPARE(rowCount(Table), 0);
    }

    void legacyImagesBecomeSnapshots()
    {
        const QString proofTable = Email + QStringLiteral("_proof");
        createKeyValueTable(db(), proofTable);
        const auto proof = [](const QString& id, int apiId, bool withUrls) {
            SLegacyProof p;
            p.id = id;
            p.activityId = QStringLiteral("activity-") + id;
            p.activityApiId = apiId;
            p.projectId = 12;
            p.startTime = at(5);
            p.endTime = at(15);
            if (withUrls) {
                p.screenshotUrl = QUrl(QStringLiteral("https://objects.test/%1.png").arg(id));
                p.camerashotUrl = QUrl(QStringLiteral("https://objects.test/%1.jpg").arg(id));
            }
            p.screenshotBlurred = true;
            p.isRandomized = true;
            return p;
        };
        SLegacyProof offline = proof(QStringLiteral("p-offline"), 0, false);
        offline.noImages = false; // images kept locally, never uploaded
        SLegacyProof uploaded = proof(QStringLiteral("p-uploaded"), 88, true);
        SLegacyProof service = proof(QStringLiteral("p-service"), 88, true);
        service.service = true;
        SLegacyProof noImages = proof(QStringLiteral("p-none"), 88, false);
        noImages.noImages = true;
        SLegacyProof unmatched = proof(QStringLiteral("p-unmatched"), 88, true);
        for (const SLegacyProof& p : {offline, uploaded, service, noImages, unmatched})
            putKeyValue(db(), proofTable, p.id, legacyProofBlob(p));
        m_f->proofs->load(Email);

        const QString screenshots = Email + QStringLiteral("_screenshot");
        const QString camerashots = Email + QStringLiteral("_camerashot");
        createKeyValueTable(db(), screenshots);
        createKeyValueTable(db(), camerashots);
        for (const QString& id : {QStringLiteral("p-offline"), QStringLiteral("p-uploaded"), QStringLiteral("p-service"),
                                  QStringLiteral("p-none")})
            putKeyValue(db(), screenshots, id, legacyImage(id, "png of " + id.toUtf8()));
        putKeyValue(db(), camerashots, QStringLiteral("c1"), legacyImage(QStringLiteral("p-offline"), "jpeg"));

        LogCapture log;
        reload();
        QCOMPARE(log.count(QStringLiteral("Converting legacy storage proofs")), 1);
        QVERIFY(!db().tableExists(screenshots));
        QVERIFY(!db().tableExists(camerashots));
        const int offlineId = int(qHash(QStringView(offline.id), size_t(0)));
        const int uploadedId = int(qHash(QStringView(uploaded.id), size_t(0)));
        QList<int> converted = ids();
        std::sort(converted.begin(), converted.end());
        QList<int> expected{offlineId, uploadedId};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(converted, expected);
        QCOMPARE(log.count(QStringLiteral("Converted legacy snapshot, activity id: %1, activity API id: 0, project id: "
                                          "12, screenshot URL: , camerashot URL: , screenshot blurred: 1, camerashot "
                                          "blurred: 0")
                               .arg(PN::Tracking::legacyActivityId(offline.activityId))),
                 1);

        // Reloaded from the table: the conversion happens once.
        reload();
        QCOMPARE(ids().size(), 2);
        const auto find = [this](int id) {
            for (const Snapshot& s : m_storage->snapshots())
                if (s.id == id)
                    return s;
            return Snapshot();
        };
        const Snapshot s = find(offlineId);
        QCOMPARE(s.activityId, PN::Tracking::legacyActivityId(offline.activityId));
        QCOMPARE(s.state, State::Uploaded);
        QCOMPARE(s.screenshotState, ShotState::CreateImageFailed);
        QCOMPARE(s.camerashotState, ShotState::CreateImageFailed);
        QCOMPARE(s.screenshotTakenAt, at(5));
        QVERIFY(s.randomized);
        const Snapshot u = find(uploadedId);
        QCOMPARE(u.state, State::CreatingImage);
        QCOMPARE(u.screenshotState, ShotState::Uploaded);
        QCOMPARE(u.apiActivityId, 88);
        QCOMPARE(u.camerashotBlobId, 0);

        std::optional<Snapshot> read;
        m_storage->loadSnapshotBytesAsync(this, s, [&read](Snapshot& copy) { read = copy; });
        QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
        QCOMPARE(read->screenshotBytes, (QList<QByteArray>{QByteArray("png of p-offline")}));
        QCOMPARE(read->camerashotBytes, QByteArray("jpeg"));
    }

    void legacyTablesGoEvenWithoutProofs()
    {
        const QString screenshots = Email + QStringLiteral("_screenshot");
        createKeyValueTable(db(), screenshots);
        putKeyValue(db(), screenshots, QStringLiteral("x"), legacyImage(QStringLiteral("x"), "png"));
        LogCapture log;
        reload();
        QVERIFY(!db().tableExists(screenshots));
        QCOMPARE(log.count(QStringLiteral("Converting legacy storage proofs")), 0);
        QVERIFY(m_storage->snapshots().empty());
    }

    // A shot taken between sign-in and the delivery of the load must not be
    // lost: it is written once the storage is loaded and keeps its id, which a
    // review may hold; the stored snapshot with that id takes another.
    void snapshotTakenWhileLoadingIsStored()
    {
        reload();
        Snapshot stored = snapshot(1, 7);
        m_storage->add(stored);
        m_f->moveToDatabaseThread();
        m_storage = std::make_unique<CSnapshotStorageDb>(CSnapshotStorageDb::Deps(m_f->database, m_f->user, m_f->proofs));
        CDatabaseThreadHold hold(db());
        QVERIFY(hold.waitUntilHeld());
        m_storage->load(userInfo());

        Snapshot taken = snapshot(1, 9, State::WaitingForBoth);
        taken.screenshotBytes.clear();
        taken.camerashotBytes.clear();
        m_storage->add(taken);
        Snapshot& listed = m_storage->snapshots().back();
        listed.screenshotBytes = {QByteArray("late png")};
        m_storage->update(listed, false, true);
        listed.camerashotBytes = QByteArray("late jpeg");
        listed.state = State::QueuedForUpload;
        m_storage->update(listed, true, false);
        // The manager lets the bytes go once they count as stored.
        listed.screenshotBytes.clear();
        listed.camerashotBytes.clear();
        m_storage->update(listed, false, false);

        LogCapture log;
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(ids().size(), 2, 10000);
        QCOMPARE(ids(), (QList<int>{2, 1}));
        QCOMPARE(m_storage->snapshots().front().activityId, 7);
        QCOMPARE(log.count(QStringLiteral("Stored snapshot 1, taken while the snapshot storage was loading")), 1);

        reload();
        QVERIFY(waitForDatabaseThread(db()));
        QCOMPARE(ids(), (QList<int>{1, 2})); // in the order of the ids
        for (const Snapshot& loaded : m_storage->snapshots()) {
            const bool late = loaded.activityId == 9;
            QCOMPARE(loaded.state, late ? State::QueuedForUpload : State::Uploaded);
            std::optional<Snapshot> read;
            m_storage->loadSnapshotBytesAsync(this, loaded, [&read](Snapshot& s) { read = s; });
            QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
            QCOMPARE(read->screenshotBytes, late ? QList<QByteArray>{QByteArray("late png")}
                                                 : snapshot(1, 7).screenshotBytes);
            QCOMPARE(read->camerashotBytes, late ? QByteArray("late jpeg") : QByteArray("jpeg 1"));
        }
    }

    // Only a session that ended first drops it, saying so.
    void snapshotTakenWhileLoadingGoesWithTheSession()
    {
        m_f->moveToDatabaseThread();
        m_storage = std::make_unique<CSnapshotStorageDb>(CSnapshotStorageDb::Deps(m_f->database, m_f->user, m_f->proofs));
        CDatabaseThreadHold hold(db());
        QVERIFY(hold.waitUntilHeld());
        m_storage->load(userInfo());
        Snapshot taken = snapshot(4, 9);
        m_storage->add(taken);

        LogCapture log;
        emit m_f->user->signedOff();
        hold.release();
        QVERIFY(waitForDatabaseThread(db()));
        QCOMPARE(log.count(QStringLiteral("Snapshot 4 dropped: the session ended before the snapshot storage was loaded")),
                 1);
        QVERIFY(m_storage->snapshots().empty());
        QCOMPARE(rowCount(Table), 0);
        QCOMPARE(rowCount(Blobs), 0);
    }

    void emptyAddressLoadsNothing()
    {
        m_storage = std::make_unique<CSnapshotStorageDb>(CSnapshotStorageDb::Deps(m_f->database, m_f->user, m_f->proofs));
        LogCapture log;
        m_storage->load(PN::Api::SUserInfo());
        QCOMPARE(log.count(QStringLiteral("Loading snapshot storage from database")), 0);
        QVERIFY(!db().tableExists(QStringLiteral("_snapshot")));
    }
};

QTEST_MAIN(TestSnapshotStorage)
#include "test_snapshot_storage.moc"
