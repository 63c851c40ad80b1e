// The activity table: writes, the unsynced rule, the stamps, and every
// migration of older storage, against a real SQLite file.
#include "ActivityTestFixture.h"
#include "LegacyTables.h"
#include "core/database/SqlText.h"
#include "support/LogCapture.h"
#include "tracking/activity/CActivityStorageDb.h"
#include "tracking/activity/LegacyActivityId.h"

#include <QTest>
#include <QThread>

using namespace PN::Test;
using PN::Api::SActivity;
using PN::Tracking::legacyActivityId;

namespace {

// A double quote in the address: the table name must stay one identifier.
const QString Email = QStringLiteral("o\"neil@example.org");
const QString Table = Email + QStringLiteral("_activity");

QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2021, 5, 6), QTime(hour, minute));
}

SActivity activity(int projectId, QDateTime start = at(9, 0), QDateTime end = at(9, 30))
{
    SActivity a;
    a.projectId = projectId;
    a.startTime = start;
    a.endTime = end;
    a.description = QStringLiteral("Work \"quoted\"");
    a.keyboardHits = 5'000'000'000LL; // beyond 32 bits
    a.mouseClicks = -2;
    a.isRandomized = true;
    return a;
}

SLegacyProof proofOf(const QString& key, QDateTime start, QDateTime end, int keys, int clicks, int apiId = 0)
{
    SLegacyProof p;
    p.id = key + QString::number(start.toSecsSinceEpoch());
    p.activityId = key;
    p.startTime = start;
    p.endTime = end;
    p.keyboardHits = keys;
    p.mouseClicks = clicks;
    p.activityApiId = apiId;
    return p;
}

} // namespace

class TestActivityStorage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ActivityTestFixture> m_f;

    CActivityStorageDb& storage() { return *m_f->storage; }
    CAbstractDatabaseManager& db() { return *m_f->database; }

    const CAbstractActivityStorage::DbActivity* row(const std::vector<CAbstractActivityStorage::DbActivity>& rows,
                                                     PN::Api::ActivityId id)
    {
        for (const auto& r : rows)
            if (r.id == id)
                return &r;
        return nullptr;
    }

    void putProofs(const std::vector<SLegacyProof>& proofs)
    {
        const QString table = Email + QStringLiteral("_proof");
        if (!db().tableExists(table))
            createKeyValueTable(db(), table);
        for (const SLegacyProof& p : proofs)
            putKeyValue(db(), table, p.id, legacyProofBlob(p));
        m_f->proofs->load(Email);
    }

    void putLegacyActivity(const QString& table, const SLegacyActivityRecord& record)
    {
        putKeyValue(db(), table, record.key, legacyActivityBlob(record));
    }

    QStringList columnNames(const QString& table)
    {
        QStringList names;
        for (const auto& column : db().getTableInfo(table))
            names.append(column.name);
        return names;
    }

private slots:
    void init() { m_f = std::make_unique<ActivityTestFixture>(); }
    void cleanup() { m_f.reset(); }

    void prepareCreatesVersion3Table()
    {
        storage().prepare(Email);
        QCOMPARE(columnNames(Table), CActivityStorageDb::columns());
        QCOMPARE(db().getTableVersion(Table), 3);
        QVERIFY(db().getTableInfo(Table).first().primaryKey);
        QVERIFY(m_f->errors->fatalMessage().isEmpty());
    }

    void writesKeepServerIdAndStamp()
    {
        storage().prepare(Email);
        const SActivity a = activity(7);
        storage().add(Email, 11, a);
        auto rows = storage().loadAll(Email);
        QCOMPARE(rows.size(), std::size_t(1));
        QVERIFY(rows[0].activity == a);
        QCOMPARE(rows[0].activity.keyboardHits, 5'000'000'000LL);
        QCOMPARE(rows[0].activity.startTime.toMSecsSinceEpoch(), a.startTime.toMSecsSinceEpoch());
        QCOMPARE(rows[0].lastSynced.toMSecsSinceEpoch(), 0);
        QCOMPARE(storage().loadUnsynced(Email).size(), std::size_t(1));

        const qint64 changed = rows[0].lastChanged.toMSecsSinceEpoch();
        storage().setApiId(Email, 11, 900);
        storage().setLastSynced(Email, 11, changed);
        QVERIFY(storage().loadUnsynced(Email).empty());

        SActivity later = a;
        later.endTime = at(9, 45);
        later.apiId = 0; // an update never writes the server id
        storage().update(Email, 11, later);
        rows = storage().loadAll(Email);
        QCOMPARE(rows[0].activity.apiId, 900);
        QCOMPARE(rows[0].lastSynced.toMSecsSinceEpoch(), changed);
        QVERIFY(rows[0].lastChanged.toMSecsSinceEpoch() > changed);
        QCOMPARE(rows[0].activity.endTime, at(9, 45));
        QCOMPARE(storage().loadUnsynced(Email).size(), std::size_t(1));
    }

    void lastSyncedNeverMovesBack()
    {
        storage().prepare(Email);
        storage().add(Email, 1, activity(7));
        storage().setLastSynced(Email, 1, 5000);
        storage().setLastSynced(Email, 1, 4000);
        QCOMPARE(storage().loadAll(Email)[0].lastSynced.toMSecsSinceEpoch(), 5000);
        storage().setLastSynced(Email, 1, 6000);
        QCOMPARE(storage().loadAll(Email)[0].lastSynced.toMSecsSinceEpoch(), 6000);
    }

    // Writes in one millisecond still order: a confirmation of the earlier
    // state leaves the later one unsynced.
    void confirmationOfEarlierStateKeepsLaterWriteUnsynced()
    {
        storage().prepare(Email);
        storage().add(Email, 1, activity(7));
        const qint64 first = storage().loadAll(Email)[0].lastChanged.toMSecsSinceEpoch();
        storage().update(Email, 1, activity(7));
        storage().setLastSynced(Email, 1, first);
        QCOMPARE(storage().loadUnsynced(Email).size(), std::size_t(1));
    }

    void unsyncedLeavesOutOfflineAndNoProject()
    {
        storage().prepare(Email);
        storage().add(Email, 1, activity(-1));
        storage().add(Email, 2, activity(0));
        storage().add(Email, 3, activity(5));
        auto unsynced = storage().loadUnsynced(Email);
        QCOMPARE(unsynced.size(), std::size_t(1));
        QCOMPARE(unsynced[0].id, 3);

        storage().setLastSynced(Email, 3, QDateTime::currentMSecsSinceEpoch() + 60000);
        storage().moveOfflineActivities(Email, 42);
        unsynced = storage().loadUnsynced(Email);
        QCOMPARE(unsynced.size(), std::size_t(1));
        QCOMPARE(unsynced[0].id, 1);
        QCOMPARE(unsynced[0].activity.projectId, 42);
        QCOMPARE(unsynced[0].activity.offlineType, 2);
        QVERIFY(m_f->errors->fatalMessage().isEmpty());
    }

    void removeAndRemoveForProjects()
    {
        storage().prepare(Email);
        storage().add(Email, 1, activity(5));
        storage().add(Email, 2, activity(6));
        storage().add(Email, 3, activity(7));
        storage().add(Email, 4, activity(7));
        storage().remove(Email, 1);
        LogCapture log;
        storage().removeForProjects(Email, {{7, QStringLiteral("x"), false}, {8, QStringLiteral("y"), true}});
        QCOMPARE(log.count(QStringLiteral("Removing all activities associated with projects: 7 8")), 1);
        const auto rows = storage().loadAll(Email);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].id, 2);
        log.clear();
        storage().removeForProjects(Email, {});
        QVERIFY(log.texts().isEmpty());
        storage().clear(Email);
        QVERIFY(storage().loadAll(Email).empty());
    }

    void emptyEmailDoesNothing()
    {
        LogCapture log;
        storage().prepare(QString());
        storage().add(QString(), 1, activity(5));
        storage().update(QString(), 1, activity(5));
        QVERIFY(storage().loadAll(QString()).empty());
        QVERIFY(storage().loadUnsynced(QString()).empty());
        QCOMPARE(log.count(QStringLiteral("Trying to add activity without user")), 1);
        QCOMPARE(log.count(QStringLiteral("Trying to update activity without user")), 1);
        QVERIFY(!db().tableExists(QStringLiteral("_activity")));
    }

    void moveToThreadSlot()
    {
        QThread thread;
        thread.start();
        QVERIFY(QMetaObject::invokeMethod(&storage(), "moveToThread", Qt::DirectConnection,
                                          Q_ARG(QThread*, &thread)));
        QCOMPARE(storage().thread(), &thread);
        QVERIFY(QMetaObject::invokeMethod(&storage(), "moveToThread", Qt::BlockingQueuedConnection,
                                          Q_ARG(QThread*, QThread::currentThread())));
        QCOMPARE(storage().thread(), QThread::currentThread());
        thread.quit();
        thread.wait();
    }

    // Key-value table under the current name: converted through the
    // temporary table, proofs add their counts and extend the end forward.
    void keyValueTableConvertedThroughTemporary_data()
    {
        QTest::addColumn<int>("leftover"); // 0 none, 1 current layout with a row, 2 other layout
        QTest::newRow("no leftover") << 0;
        QTest::newRow("leftover reused") << 1;
        QTest::newRow("leftover of another layout dropped") << 2;
    }

    void keyValueTableConvertedThroughTemporary()
    {
        QFETCH(int, leftover);
        const QString tmp = Table + QStringLiteral("_tmp");
        if (leftover == 1) {
            db().createTable(tmp, QStringLiteral("id"), CActivityStorageDb::columns(), CActivityStorageDb::columnTypes(), 3);
            db().put(tmp, {QStringLiteral("id"), QStringLiteral("projectId"), QStringLiteral("lastChanged")},
                     QVariantList{77, 5, 1});
        } else if (leftover == 2) {
            db().runQuery(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, junk TEXT)")
                              .arg(PN::Database::quoteName(tmp)));
        }
        putProofs({proofOf(QStringLiteral("k1"), at(9, 0), at(10, 0), 3, 4),
                   proofOf(QStringLiteral("k1"), at(8, 0), at(8, 30), 10, 0)});
        createKeyValueTable(db(), Table, true);
        putLegacyActivity(Table, {QStringLiteral("k1"), QStringLiteral("old work"), 321, 0, 5, 0, at(9, 0), at(9, 20)});
        putLegacyActivity(Table, {QStringLiteral("k2"), QStringLiteral("no end"), 0, 2, 6, 0, at(11, 0), QDateTime()});

        LogCapture log;
        storage().prepare(Email);
        QCOMPARE(log.count(QStringLiteral("Old activity table v1 found")), 1);
        QCOMPARE(log.count(QStringLiteral("Converting activity legacy storage: ") + Table), 1);
        QVERIFY(!db().tableExists(tmp));
        QCOMPARE(columnNames(Table), CActivityStorageDb::columns());
        QCOMPARE(db().getTableVersion(Table), 3);

        const auto rows = storage().loadAll(Email);
        QCOMPARE(rows.size(), std::size_t(leftover == 1 ? 3 : 2));
        QCOMPARE(row(rows, 77) != nullptr, leftover == 1);
        const auto* k1 = row(rows, legacyActivityId(QStringLiteral("k1")));
        QVERIFY(k1);
        QCOMPARE(k1->activity.apiId, 321);
        QCOMPARE(k1->activity.projectId, 5);
        QCOMPARE(k1->activity.description, QStringLiteral("old work"));
        QCOMPARE(k1->activity.startTime, at(9, 0));
        QCOMPARE(k1->activity.endTime, at(10, 0)); // forward only
        QCOMPARE(k1->activity.keyboardHits, 13);
        QCOMPARE(k1->activity.mouseClicks, 4);
        QVERIFY(!k1->activity.active);
        const auto* k2 = row(rows, legacyActivityId(QStringLiteral("k2")));
        QVERIFY(k2);
        QCOMPARE(k2->activity.endTime, at(11, 0));
        QCOMPARE(k2->activity.offlineType, 2);
        // Converted activities are unsynced; the proofs' own activity is already in the table.
        const auto unsynced = storage().loadUnsynced(Email);
        QVERIFY(row(unsynced, k1->id) && row(unsynced, k2->id));
        QCOMPARE(log.count(QStringLiteral("Adding 1 activity from proofs")), 0);
        QVERIFY(m_f->errors->fatalMessage().isEmpty());
    }

    void offlineKeyValueAndLayout2Migrated()
    {
        storage().prepare(Email); // an existing current table keeps its rows
        storage().add(Email, 1, activity(5));
        const QString offline = Email + QStringLiteral("_offline_activity");
        createKeyValueTable(db(), offline, false);
        putLegacyActivity(offline, {QStringLiteral("off"), QStringLiteral("offline work"), 0, 2, 9, 0, at(7, 0), at(7, 30)});
        const QString v2 = Email + QStringLiteral("_activity_v2");
        createLayout2Table(db(), v2);
        db().put(v2, {QStringLiteral("id"), QStringLiteral("version"), QStringLiteral("apiId"), QStringLiteral("projectId"),
                      QStringLiteral("startTime"), QStringLiteral("endTime"), QStringLiteral("description"),
                      QStringLiteral("keyboardHits"), QStringLiteral("lastChanged"), QStringLiteral("lastSynced")},
                 QVariantList{2, 2, 555, 8, at(6, 0).toMSecsSinceEpoch(), at(6, 30).toMSecsSinceEpoch(),
                              QStringLiteral("v2 work"), 12, 2000, 2000});

        LogCapture log;
        storage().prepare(Email);
        QCOMPARE(log.count(QStringLiteral("Converting activity legacy storage: ") + offline), 1);
        QCOMPARE(log.count(QStringLiteral("Migrating activity table v2 to v3")), 1);
        QCOMPARE(log.count(QStringLiteral("Old activity table v1 found")), 0);
        QVERIFY(!db().tableExists(offline));
        QVERIFY(!db().tableExists(v2));
        const auto rows = storage().loadAll(Email);
        QCOMPARE(rows.size(), std::size_t(3));
        const auto* fromV2 = row(rows, 2);
        QVERIFY(fromV2);
        QCOMPARE(fromV2->activity.apiId, 555);
        QCOMPARE(fromV2->activity.description, QStringLiteral("v2 work"));
        QCOMPARE(fromV2->activity.keyboardHits, 12);
        QCOMPARE(fromV2->lastSynced.toMSecsSinceEpoch(), 2000);
        QVERIFY(row(rows, legacyActivityId(QStringLiteral("off"))));
        QCOMPARE(db().getTableVersion(Table), 3);
    }

    void damagedLayout2DroppedUnread()
    {
        const QString v2 = Email + QStringLiteral("_activity_v2");
        createLayout2Table(db(), v2, true);
        db().put(v2, {QStringLiteral("id"), QStringLiteral("apiId")}, QVariantList{5, 9});
        storage().prepare(Email);
        QVERIFY(!db().tableExists(v2));
        QVERIFY(storage().loadAll(Email).empty());
    }

    // An existing table that is not key-value is never rebuilt, whatever its version says.
    void existingTableNotRestructured()
    {
        db().createTable(Table, QStringLiteral("id"), CActivityStorageDb::columns(), CActivityStorageDb::columnTypes(), 1);
        storage().add(Email, 4, activity(5));
        storage().prepare(Email);
        QCOMPARE(db().getTableVersion(Table), 1);
        QCOMPARE(storage().loadAll(Email).size(), std::size_t(1));
    }

    // Activities known only from proofs arrive as synced; only those the server knows get an end-time update.
    void proofActivitiesAddedAsSynced_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("one") << 1 << QStringLiteral("Adding 1 activity from proofs");
        QTest::newRow("two") << 2 << QStringLiteral("Adding 2 activities from proofs");
    }

    void proofActivitiesAddedAsSynced()
    {
        QFETCH(int, count);
        QFETCH(QString, line);
        const int userId = m_f->backend.addUser(QStringLiteral("p@example.org"), QStringLiteral("pw"));
        m_f->tokenSource->token = m_f->backend.issueToken(userId);
        std::vector<SLegacyProof> proofs{proofOf(QStringLiteral("a"), at(9, 0), at(9, 10), 1, 1, 7001)};
        if (count == 2)
            proofs.push_back(proofOf(QStringLiteral("b"), at(10, 0), at(10, 10), 1, 1, 0));
        putProofs(proofs);

        LogCapture log;
        storage().prepare(Email);
        QCOMPARE(log.count(line), 1);
        const auto rows = storage().loadAll(Email);
        QCOMPARE(int(rows.size()), count);
        QVERIFY(storage().loadUnsynced(Email).empty());
        const auto* a = row(rows, legacyActivityId(QStringLiteral("a")));
        QVERIFY(a);
        QCOMPARE(a->activity.apiId, 7001);
        QVERIFY(a->lastSynced > a->lastChanged);
        QVERIFY(a->lastSynced < QDateTime::currentDateTime().addDays(-27));

        QVERIFY(m_f->server.waitForRequests(1, 10000));
        QTest::qWait(300);
        const auto requests = m_f->server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, QStringLiteral("/activities/7001/track"));

        // A second prepare adds nothing again.
        log.clear();
        storage().prepare(Email);
        QCOMPARE(log.count(line), 0);
    }
};

QTEST_MAIN(TestActivityStorage)
#include "test_activity_storage.moc"
