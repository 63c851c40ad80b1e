// The worker keeps prepared statements for reuse: a kept statement must never
// outlive the schema it was prepared for, carry values over from its last run,
// or keep a table busy.
#include "DatabaseTestSupport.h"
#include "TestLog.h"

#include <QTest>

#include <functional>

namespace {

const QString kTable = QStringLiteral("rows");
const QString kScratch = QStringLiteral("scratch");
const QStringList kFields = {QStringLiteral("id"), QStringLiteral("text"), QStringLiteral("data")};
const QStringList kTypes = {QStringLiteral("INTEGER"), QStringLiteral("TEXT"), QStringLiteral("INTEGER")};

QVariantList row(int id)
{
    return {id, QStringLiteral("row %1").arg(id), id * 10};
}

} // namespace

using SchemaChange = std::function<void(CDatabaseWorker&)>;
Q_DECLARE_METATYPE(SchemaChange)

class TestDatabaseStatementReuse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writeAfterSchemaChange_data();
    void writeAfterSchemaChange();
    void fewerValuesThanLastRunFail_data();
    void fewerValuesThanLastRunFail();
    void keptReadHoldsNothing();
    void rebuiltTableTakesNewLayout();

private:
    CDatabaseWorker& worker() { return *m_db->worker; }
    QVariantList ids(const QString& table)
    {
        QList<QVariantList> rows;
        worker().get(table, {QStringLiteral("id")}, rows, QStringLiteral("1 ORDER BY \"id\""));
        QVariantList result;
        for (const QVariantList& r : rows)
            result << r.first().toInt();
        return result;
    }

    std::unique_ptr<SDatabaseFixture> m_db;
};

void TestDatabaseStatementReuse::initTestCase()
{
    TestLog::start();
}

void TestDatabaseStatementReuse::init()
{
    m_db = std::make_unique<SDatabaseFixture>();
    m_db->open();
    worker().createTable(kTable, QStringLiteral("id"), kFields, kTypes);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseStatementReuse::cleanup()
{
    m_db.reset();
}

void TestDatabaseStatementReuse::writeAfterSchemaChange_data()
{
    // Each change removes the table that the kept statement writes to. A write
    // afterwards must fail where a fresh statement fails, in preparing it; a
    // stale one would fail only when run, with another text.
    QTest::addColumn<QString>("table");
    QTest::addColumn<SchemaChange>("change");
    QTest::newRow("dropped") << kTable << SchemaChange([](CDatabaseWorker& w) { w.dropTable(kTable); });
    QTest::newRow("renamed") << kTable
                             << SchemaChange([](CDatabaseWorker& w) { w.renameTable(kTable, QStringLiteral("old")); });
    QTest::newRow("moved") << kTable << SchemaChange([](CDatabaseWorker& w) {
        w.moveTable(kTable, QStringLiteral("moved"), kFields, kTypes, kFields, 2);
    });
    QTest::newRow("dropped by a free statement")
        << kTable << SchemaChange([](CDatabaseWorker& w) { w.runQuery(QStringLiteral("DROP TABLE \"rows\"")); });
    QTest::newRow("created in a transaction that rolled back") << kScratch << SchemaChange([](CDatabaseWorker& w) {
        w.runTransaction([&w] {
            w.createTable(kScratch, QStringLiteral("id"), kFields, kTypes);
            w.put(kScratch, kFields, row(2));
            w.rollback();
        });
    });
}

void TestDatabaseStatementReuse::writeAfterSchemaChange()
{
    QFETCH(QString, table);
    QFETCH(SchemaChange, change);
    if (table == kTable)
        worker().put(table, kFields, row(1));
    change(worker());
    QCOMPARE(m_db->errors->fatalMessage(), QString());

    worker().put(table, kFields, row(3));
    const QString fatal = m_db->errors->fatalMessage();
    QVERIFY2(fatal.startsWith(QStringLiteral("Failed to prepare query: no such table: %1").arg(table)),
             qPrintable(fatal));
}

void TestDatabaseStatementReuse::fewerValuesThanLastRunFail_data()
{
    QTest::addColumn<int>("valueCount");
    QTest::newRow("one value short") << 2;
    QTest::newRow("no values") << 0;
}

void TestDatabaseStatementReuse::fewerValuesThanLastRunFail()
{
    // The kept statement still holds the values of its last run; a write with
    // fewer values must not complete itself from them.
    QFETCH(int, valueCount);
    worker().put(kTable, kFields, row(1));
    worker().put(kTable, kFields, row(2).mid(0, valueCount));
    const QString fatal = m_db->errors->fatalMessage();
    QVERIFY2(fatal.startsWith(QStringLiteral("Failed to write data to database, query: .\nParameter count mismatch")),
             qPrintable(fatal));
    QCOMPARE(ids(kTable), QVariantList{1});
}

void TestDatabaseStatementReuse::keptReadHoldsNothing()
{
    worker().put(kTable, kFields, row(1));
    worker().put(kTable, kFields, row(2));
    // A read by key stops after the first row; its kept statement must not
    // keep the table open for dropping or the file for a vacuum.
    QVariantList values;
    QVERIFY(worker().get(kTable, QStringLiteral("id"), 1, kFields, values));
    QCOMPARE(values, row(1));
    const QString queryFailed = QStringLiteral("Database query failed: ");
    const int failedBefore = TestLog::count(queryFailed);
    worker().vacuum();
    QCOMPARE(TestLog::count(queryFailed), failedBefore);

    QVERIFY(worker().get(kTable, QStringLiteral("id"), 2, kFields, values));
    const QString dropFailed = QStringLiteral("Database drop failed for table rows");
    const int dropBefore = TestLog::count(dropFailed);
    worker().dropTable(kTable);
    QCOMPARE(TestLog::count(dropFailed), dropBefore);
    QVERIFY(!worker().tableExists(kTable));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseStatementReuse::rebuiltTableTakesNewLayout()
{
    // The same statement texts, run again after the table was rebuilt with
    // another layout, write and read the new table.
    worker().put(kTable, kFields, row(1));
    QVariantList values;
    QVERIFY(worker().get(kTable, QStringLiteral("id"), 1, kFields, values));
    worker().updateColumns(kTable, kFields + QStringList{QStringLiteral("extra")},
                           kTypes + QStringList{QStringLiteral("TEXT")}, kFields, 2);
    worker().put(kTable, kFields, row(2));
    worker().update(kTable, QStringLiteral("id"), 2, {QStringLiteral("extra")}, {QStringLiteral("x")});
    values.clear();
    QVERIFY(worker().get(kTable, QStringLiteral("id"), 2, kFields + QStringList{QStringLiteral("extra")}, values));
    QCOMPARE(values, row(2) + QVariantList{QStringLiteral("x")});
    worker().remove(kTable, QStringLiteral("id"), QVariant(1));
    QCOMPARE(ids(kTable), QVariantList{2});
    QCOMPARE(worker().getTableVersion(kTable), 2);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

QTEST_GUILESS_MAIN(TestDatabaseStatementReuse)
#include "test_database_statement_reuse.moc"
