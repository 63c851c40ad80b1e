// The work log on the real database: the insertion rules, seconds since the
// epoch in its table, the version 1 table and the legacy blobs converted, and
// pruning only against lists the server sent.
#include "ProjectListFixture.h"

#include "support/LogCapture.h"

#include <QDataStream>

using namespace PN::Test;
using PN::Common::SProjectLogItem;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");

// Keeps the order of the log, which is part of what is tested: the most recent work comes first.
QList<int> idsOf(const PN::Common::ProjectLogList& items)
{
    QList<int> ids;
    for (const auto& item : items)
        ids.append(item.projectId);
    return ids;
}

} // namespace

// Each test starts with an empty database and one user with two projects. Some sign in at once,
// while the conversion tests first write an old table, because the log is read at sign-in.
class TestWorkLog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<ProjectListFixture>();
        m_userId = m_fixture->backend.addUser(kAnn, QStringLiteral("secret"));
        m_project = m_fixture->backend.addProject(QStringLiteral("Alpha"), m_userId);
        m_other = m_fixture->backend.addProject(QStringLiteral("Beta"), m_userId);
    }
    void cleanup() { m_fixture.reset(); }

    void insertionRules()
    {
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        auto& log = *m_fixture->workLog;
        QSignalSpy changed(&log, &CAbstractWorkLog::itemsChanged);
        // Mid-morning on a fixed date, so that an hour more or less stays within the day: 9:00 and
        // 11:00 belong to the same total, and the result does not depend on when the test runs.
        const QDateTime day(QDate(2026, 3, 10), QTime(10, 0));
        // An entry of 0 seconds is allowed and adds nothing: with the 600 of the next line the
        // total is 600.
        log.insertItem(m_project, 0, day);
        log.insertItem(m_project, 600, day.addSecs(3600));
        QCOMPARE(log.item(m_project), (SProjectLogItem{m_project, day.addSecs(3600), 600}));
        // Same day, earlier time: seconds added, last worked kept.
        log.insertItem(m_project, 300, day.addSecs(-3600));
        QCOMPARE(log.item(m_project), (SProjectLogItem{m_project, day.addSecs(3600), 900}));
        // An earlier day changes nothing, but still announces and saves.
        const int before = int(changed.count());
        // The total and the last time worked must both stand, since the log keeps a single day per
        // project, the latest.
        log.insertItem(m_project, 100, day.addDays(-7));
        QCOMPARE(log.item(m_project), (SProjectLogItem{m_project, day.addSecs(3600), 900}));
        QCOMPARE(changed.count(), before + 1);
        // A later day starts the day's total again.
        log.insertItem(m_project, 50, day.addDays(1));
        // 50 and not 950: the seconds of the day before are given up.
        QCOMPARE(log.item(m_project), (SProjectLogItem{m_project, day.addDays(1), 50}));
        // A new project goes in front only when it is the latest.
        log.insertItem(m_other, 20, day);
        QCOMPARE(idsOf(log.items()), (QList<int>{m_project, m_other}));
        // Now two days after the start and a day later than the other project, so an entry that
        // already exists moves to the front as well.
        log.insertItem(m_other, 20, day.addDays(2));
        QCOMPARE(idsOf(log.items()), (QList<int>{m_other, m_project}));
        QCOMPARE(log.count(), 2);

        QList<QVariantList> rows;
        // Read without a wait and without calling save(): insertItem() must have written the row
        // by the time it returns.
        QVERIFY(m_fixture->database->get(kAnn + QStringLiteral("_work_log"),
                                         {QStringLiteral("projectId"), QStringLiteral("lastWorked"),
                                          QStringLiteral("workedSeconds")},
                                         rows, QStringLiteral("projectId = %1").arg(m_project)));
        QCOMPARE(rows, (QList<QVariantList>{{m_project, day.addDays(1).toSecsSinceEpoch(), 50}}));
        QCOMPARE(m_fixture->database->getTableVersion(kAnn + QStringLiteral("_work_log")), 2);

        // Read back at the next sign-in, most recent first.
        QVERIFY(m_fixture->signOff());
        QCOMPARE(log.count(), 0);
        // A plain sign-in without waiting for the project list: the entries have to come from the
        // table.
        QVERIFY(m_fixture->signIn(kAnn));
        QCOMPARE(idsOf(log.items()), (QList<int>{m_other, m_project}));
        QCOMPARE(log.item(m_other).lastWorked, day.addDays(2));
    }

    void versionOneTableIsRebuilt()
    {
        const QString table = QStringLiteral("\"%1_work_log\"").arg(kAnn);
        m_fixture->database->runQuery(QStringLiteral("CREATE TABLE %1 (projectId INTEGER PRIMARY KEY, lastWorked INTEGER, "
                                                     "workedSeconds INTEGER, version INTEGER)").arg(table));
        // The number is in seconds since the epoch, as in the current table, so the upgrade must
        // carry it over unchanged. The last value fills the version column, which the new table no
        // longer has.
        m_fixture->database->runQuery(QStringLiteral("INSERT INTO %1 VALUES (%2, 1700000000, 120, 1)").arg(table).arg(m_project));
        LogCapture log;
        QVERIFY(m_fixture->signIn(kAnn));
        QCOMPARE(log.count(QStringLiteral("Upgrading work log table to v2")), 1);
        // projectId, lastWorked and workedSeconds remain.
        QCOMPARE(m_fixture->database->getTableInfo(kAnn + QStringLiteral("_work_log")).size(), 3);
        QCOMPARE(m_fixture->workLog->item(m_project),
                 (SProjectLogItem{m_project, QDateTime::fromSecsSinceEpoch(1700000000), 120}));
    }

    void legacyBlobsAreConvertedAndDropped()
    {
        // Differs from the current table by one underscore: "_worklog" is the old name,
        // "_work_log" the one in use.
        const QString legacy = kAnn + QStringLiteral("_worklog");
        m_fixture->database->createTable(legacy, QStringLiteral("key"), {QStringLiteral("key"), QStringLiteral("value")},
                                         {QStringLiteral("TEXT"), QStringLiteral("BLOB")}, 1);
        const QDateTime worked = QDateTime::fromSecsSinceEpoch(1700000000);
        QList<QVariantList> rows;
        // Each project gets its own seconds, and below its own time as well, so values assigned to
        // the wrong project would show.
        for (const auto& [id, seconds] : QList<QPair<int, int>>{{m_project, 90}, {m_other, 30}}) {
            QByteArray value;
            QDataStream stream(&value, QIODevice::WriteOnly);
            // The order and the types are the storage format: two texts the conversion passes
            // over, the time, the project id and the seconds. QDataStream writes no field names,
            // so the reader must take them in exactly this sequence. qint32 fixes the width of the
            // numbers.
            stream << QStringLiteral("ignored") << QStringLiteral("also ignored") << worked.addSecs(id)
                   << qint32(id) << qint32(seconds);
            rows.append({QString::number(id), value});
        }
        m_fixture->database->put(legacy, {QStringLiteral("key"), QStringLiteral("value")}, rows);

        LogCapture log;
        QVERIFY(m_fixture->signIn(kAnn));
        QCOMPARE(log.count(QStringLiteral("Converting work log legacy storage")), 1);
        // The old table must be gone, otherwise the next sign-in would convert it again over newer
        // entries.
        QVERIFY(!m_fixture->database->tableExists(legacy));
        QCOMPARE(m_fixture->workLog->item(m_project), (SProjectLogItem{m_project, worked.addSecs(m_project), 90}));
        QCOMPARE(m_fixture->workLog->item(m_other), (SProjectLogItem{m_other, worked.addSecs(m_other), 30}));
    }

    // An offline start shows only what the cache holds; the work log keeps
    // its items until the server's own list lacks them.
    void prunedOnlyAgainstServerLists()
    {
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        m_fixture->workLog->insertItem(m_project, 60);
        m_fixture->workLog->insertItem(m_other, 60);
        QVERIFY(m_fixture->signOff());
        // Done while signed off. The cache now offers nothing, so an offline start can list no
        // real project.
        m_fixture->database->runQuery(QStringLiteral("DELETE FROM \"%1_project_list_cache\"").arg(kAnn));

        QVERIFY(m_fixture->signIn(kAnn));
        m_fixture->availability->setAvailable(false);
        QVERIFY(m_fixture->projects->update());
        // The one entry is the offline project. Neither Alpha nor Beta is listed, and still both
        // must stay in the work log.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->projects->count(), 1, 5000);
        QCOMPARE(m_fixture->workLog->count(), 2);

        m_fixture->availability->setAvailable(true);
        // This time the server itself leaves out the first project, which is the only ground for
        // dropping its item.
        m_fixture->server.setReply("GET", QStringLiteral("/projects"),
                                   SScriptedReply::respond(200, ProjectListFixture::listJson({{m_other, QStringLiteral("Beta")}})));
        QVERIFY(m_fixture->fetch());
        QCOMPARE(idsOf(m_fixture->workLog->items()), (QList<int>{m_other}));
        // The next save deletes the dropped project's row.
        m_fixture->workLog->save();
        // A function and not a variable, because QTRY_COMPARE evaluates it again at each attempt
        // and must read the table anew.
        const auto storedIds = [this] {
            QList<QVariantList> rows;
            m_fixture->database->get(kAnn + QStringLiteral("_work_log"), {QStringLiteral("projectId")}, rows);
            return rows;
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedIds(), (QList<QVariantList>{{m_other}}), 10000);
    }

    // A session the server ended leaves tracking going on: its stop is that
    // user's work, and goes into that user's work log beside what it holds.
    void entryAfterTheSessionEndedKeepsTheOthers()
    {
        QVERIFY(m_fixture->signInAndFetch(kAnn));
        const QDateTime day = QDateTime::currentDateTime();
        m_fixture->workLog->insertItem(m_other, 60, day.addDays(-1));
        // The entry of 0 seconds puts the project into the log for today, as at the start of
        // tracking. The 300 added after the sign-off then make 300 in total.
        m_fixture->workLog->insertItem(m_project, 0, day);
        QVERIFY(m_fixture->signOff());
        QCOMPARE(m_fixture->workLog->count(), 0);

        // The log in memory is empty at this point. Saving just the new entry as the whole log
        // would delete the row of the other project, so the stored rows have to be taken into
        // account.
        m_fixture->workLog->insertItem(m_project, 300, day);
        QList<QVariantList> rows;
        QVERIFY(m_fixture->database->get(kAnn + QStringLiteral("_work_log"),
                                         {QStringLiteral("projectId"), QStringLiteral("workedSeconds")}, rows));
        // The query asks for no order. Sorted by id, the first project comes first, since it was
        // added to the server before the other.
        std::sort(rows.begin(), rows.end(),
                  [](const QVariantList& x, const QVariantList& y) { return x.value(0).toInt() < y.value(0).toInt(); });
        QCOMPARE(rows, (QList<QVariantList>{{m_project, 300}, {m_other, 60}}));

        QVERIFY(m_fixture->signIn(kAnn));
        // Today's work stands before yesterday's, and both entries are back after the sign-in.
        QCOMPARE(idsOf(m_fixture->workLog->items()), (QList<int>{m_project, m_other}));
    }

private:
    std::unique_ptr<ProjectListFixture> m_fixture;
    int m_userId = 0;
    // The two ids come from the fake server in init(). The tests use them and no fixed numbers,
    // because the list from the server decides which entries survive.
    int m_project = 0;
    int m_other = 0;
};

QTEST_MAIN(TestWorkLog)
#include "test_work_log.moc"
