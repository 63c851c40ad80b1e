// Table creation with its compatibility check, versions and table rebuilds.
#include "DatabaseTestSupport.h"
#include "TestLog.h"

#include <QTest>

namespace {

// The schema that most tests share. The two lists run in parallel: the type at position i belongs
// to the field at position i, so "count" at position 2 is an INTEGER. The messages in
// compatibility_data spell out these names and types and must change with them.
const QStringList kFields = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("count")};
const QStringList kTypes = {QStringLiteral("INTEGER"), QStringLiteral("TEXT"), QStringLiteral("INTEGER")};

} // namespace

// Each test function and each data row runs against its own fixture. They can therefore reuse the
// table name "items", and none relies on rows left by another.
class TestDatabaseTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs this with compatibility() by the _data suffix and calls it first to fill the
    // rows.
    void compatibility_data();
    void compatibility();
    void createTableKeepsRowsAndOverwritesVersion();
    void versionsAndMetadata();
    void dropTable();
    void addColumnRenameTruncate();
    void updateColumnsRebuildsTable();
    void updateColumnsFailureLeavesOldTable();
    void moveTableQuotesNames();

private:
    // Dereferences m_db, so it may be called only between init() and cleanup().
    CDatabaseWorker& worker() { return *m_db->worker; }
    // Reads whole rows with the values in the order of the given fields. No sort order is passed,
    // so a test that compares rows by position relies on the order in which get() delivers them.
    QList<QVariantList> rows(const QString& table, const QStringList& fields)
    {
        QList<QVariantList> result;
        worker().get(table, fields, result);
        return result;
    }

    // Owns the worker and the error recorder. It is replaced before each test, so a fatal message
    // from one test cannot show up in the next.
    std::unique_ptr<SDatabaseFixture> m_db;
};

void TestDatabaseTables::initTestCase()
{
    // Started once for the whole run; updateColumnsFailureLeavesOldTable searches this log for the
    // rollback message.
    TestLog::start();
}

void TestDatabaseTables::init()
{
    m_db = std::make_unique<SDatabaseFixture>();
    m_db->open();
    // A failure in init() makes Qt Test skip the test function, so no test runs on a database that
    // did not open.
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseTables::cleanup()
{
    // Runs after a failed test as well, so the database is released before the next init() opens
    // one.
    m_db.reset();
}

void TestDatabaseTables::compatibility_data()
{
    QTest::addColumn<QString>("existing"); // column declarations of the table already in the file
    QTest::addColumn<QString>("fatal");    // the expected reason, empty when compatible
    // The start that all refusals have in common. The test compares the whole message, so any
    // change of wording in createTable has to be repeated here.
    const QString prefix = QStringLiteral("Database error. Table \"items\" already exists, but is not compatible because ");
    QTest::newRow("same") << QStringLiteral("\"id\" INTEGER PRIMARY KEY, \"name\" TEXT, \"count\" INTEGER") << QString();
    // Names and types are matched without regard to letter case.
    QTest::newRow("case of names and types")
        << QStringLiteral("\"ID\" integer PRIMARY KEY, \"Name\" text, \"COUNT\" Integer") << QString();
    // Columns beyond the expected three are accepted.
    QTest::newRow("extra trailing column")
        << QStringLiteral("\"id\" INTEGER PRIMARY KEY, \"name\" TEXT, \"count\" INTEGER, \"extra\" BLOB") << QString();
    // A table with no primary key passes, while a key on another column is refused, as the "other
    // key" row shows.
    QTest::newRow("no primary key") << QStringLiteral("\"id\" INTEGER, \"name\" TEXT, \"count\" INTEGER") << QString();
    QTest::newRow("fewer columns") << QStringLiteral("\"id\" INTEGER PRIMARY KEY, \"name\" TEXT")
                                   << prefix + QStringLiteral("number of columns is insufficient");
    // The number in the message counts from zero: "title" is the second column and is reported as
    // column 1.
    QTest::newRow("other name") << QStringLiteral("\"id\" INTEGER PRIMARY KEY, \"title\" TEXT, \"count\" INTEGER")
                                << prefix + QStringLiteral("column 1 has invalid name 'title' (expecting 'name')");
    QTest::newRow("other type") << QStringLiteral("\"id\" INTEGER PRIMARY KEY, \"name\" BLOB, \"count\" INTEGER")
                                << prefix + QStringLiteral("column 'name' has invalid type BLOB (expecting TEXT)");
    // The message gives the key that was found first and the expected one second.
    QTest::newRow("other key") << QStringLiteral("\"id\" INTEGER, \"name\" TEXT PRIMARY KEY, \"count\" INTEGER")
                               << prefix + QStringLiteral("primary column key 'name' doesn't match 'id'");
}

void TestDatabaseTables::compatibility()
{
    QFETCH(QString, existing);
    QFETCH(QString, fatal);
    // Raw SQL creates the table without a metadata row. A version read later can therefore come
    // only from the createTable call below.
    worker().runQuery(QStringLiteral("CREATE TABLE \"items\" (%1)").arg(existing));
    QVERIFY(worker().tableExists(QStringLiteral("items")));
    worker().createTable(QStringLiteral("items"), QStringLiteral("id"), kFields, kTypes, 3);
    QCOMPARE(m_db->errors->fatalMessage(), fatal);
    // A compatible table is adopted: version 3 is recorded although createTable did not build the
    // table.
    if (fatal.isEmpty())
        QCOMPARE(worker().getTableVersion(QStringLiteral("items")), 3);
    else // no write after the fatal error
        QCOMPARE(worker().getTableVersion(QStringLiteral("items")), -1);
}

void TestDatabaseTables::createTableKeepsRowsAndOverwritesVersion()
{
    worker().createTable(QStringLiteral("items"), QStringLiteral("id"), kFields, kTypes, 5);
    worker().put(QStringLiteral("items"), kFields, QVariantList{1, QStringLiteral("one"), 10});
    // A lambda called on the spot flattens each column to "name type key", with the key flag
    // printed as 1 or 0, so that one comparison covers the names, types, key and order.
    const QStringList info = [&] {
        QStringList text;
        for (const auto& column : worker().getTableInfo(QStringLiteral("items")))
            text << QStringLiteral("%1 %2 %3").arg(column.name, column.type).arg(column.primaryKey);
        return text;
    }();
    QCOMPARE(info, (QStringList{QStringLiteral("id INTEGER 1"), QStringLiteral("name TEXT 0"),
                                QStringLiteral("count INTEGER 0")}));
    // The second call passes a lower version, 2 after 5. The stored version follows the last call
    // even downwards, and the row put in between stays.
    worker().createTable(QStringLiteral("items"), QStringLiteral("id"), kFields, kTypes, 2);
    QCOMPARE(worker().getTableVersion(QStringLiteral("items")), 2);
    QCOMPARE(rows(QStringLiteral("items"), kFields), (QList<QVariantList>{{1, QStringLiteral("one"), 10}}));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseTables::versionsAndMetadata()
{
    // -1 stands for a table without a recorded version, so callers can tell it from any version
    // stored here.
    QCOMPARE(worker().getTableVersion(QStringLiteral("never_created")), -1);
    QCOMPARE(worker().getTableMetadata(QStringLiteral("never_created")), QVariantList());
    // The table that holds the versions has a version of its own.
    QCOMPARE(worker().getTableVersion(QStringLiteral("metadata")), 1);
    // The lookup ignores letter case.
    QVERIFY(worker().tableExists(QStringLiteral("METADATA")));
    QVERIFY(!worker().tableExists(QStringLiteral("never_created")));
    // Asking about an unknown table gives an empty list and is no fatal error, which the last
    // check of this test confirms.
    QVERIFY(worker().getTableInfo(QStringLiteral("never_created")).isEmpty());

    // A name that holds a double quote stays one identifier.
    const QString odd = QStringLiteral("user\"s table");
    worker().createTable(odd, QStringLiteral("id"), kFields, kTypes, 7);
    QVERIFY(worker().tableExists(odd));
    QCOMPARE(worker().getTableVersion(odd), 7);
    // Removes the version record only; the table itself must survive.
    worker().removeTableMetadata(odd);
    QCOMPARE(worker().getTableVersion(odd), -1);
    QVERIFY(worker().tableExists(odd));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseTables::dropTable()
{
    worker().createTable(QStringLiteral("items"), QStringLiteral("id"), kFields, kTypes, 4);
    worker().dropTable(QStringLiteral("items"));
    QVERIFY(!worker().tableExists(QStringLiteral("items")));
    QCOMPARE(worker().getTableVersion(QStringLiteral("items")), -1);

    // Dropping a missing table succeeds and still forgets a stale metadata row.
    worker().put(QStringLiteral("metadata"), {QStringLiteral("table"), QStringLiteral("version")},
                 QVariantList{QStringLiteral("ghost"), 9});
    // Shows that the hand-written row is readable, so the -1 after dropTable proves that the row
    // was removed.
    QCOMPARE(worker().getTableVersion(QStringLiteral("ghost")), 9);
    worker().dropTable(QStringLiteral("ghost"));
    QCOMPARE(worker().getTableVersion(QStringLiteral("ghost")), -1);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseTables::addColumnRenameTruncate()
{
    worker().createTable(QStringLiteral("items"), QStringLiteral("id"), kFields, kTypes, 6);
    worker().put(QStringLiteral("items"), kFields, QVariantList{1, QStringLiteral("one"), 10});
    worker().addColumn(QStringLiteral("items"), QStringLiteral("added \"col\""), QStringLiteral("TEXT"));
    const auto info = worker().getTableInfo(QStringLiteral("items"));
    // Three columns plus the added one. The new column comes last and its quotes are kept in the
    // name, while the version stays at 6.
    QCOMPARE(info.size(), 4);
    QCOMPARE(info.last().name, QStringLiteral("added \"col\""));
    QCOMPARE(worker().getTableVersion(QStringLiteral("items")), 6);

    // The version record moves along with the table: 6 is now found under the new name and nothing
    // under the old one.
    worker().renameTable(QStringLiteral("items"), QStringLiteral("things"));
    QVERIFY(!worker().tableExists(QStringLiteral("items")));
    QCOMPARE(worker().getTableVersion(QStringLiteral("items")), -1);
    QCOMPARE(worker().getTableVersion(QStringLiteral("things")), 6);
    QCOMPARE(rows(QStringLiteral("things"), kFields).size(), 1);

    worker().truncateTable(QStringLiteral("things"));
    QVERIFY(rows(QStringLiteral("things"), kFields).isEmpty());
    QVERIFY(worker().tableExists(QStringLiteral("things")));
    // Checked before the next call, which fails on purpose and sets the fatal message.
    QCOMPARE(m_db->errors->fatalMessage(), QString());

    // Altering a missing table is a fatal error. Only the start of the message is compared, up to
    // the line break after the query.
    worker().addColumn(QStringLiteral("missing"), QStringLiteral("c"), QStringLiteral("TEXT"));
    QVERIFY(m_db->errors->fatalMessage().startsWith(
        QStringLiteral("Failed to write data to database, query: ALTER TABLE \"missing\" ADD COLUMN \"c\" TEXT.\n")));
}

void TestDatabaseTables::updateColumnsRebuildsTable()
{
    worker().createTable(QStringLiteral("items"), QStringLiteral("id"), kFields, kTypes, 1);
    worker().put(QStringLiteral("items"), kFields,
                 QList<QVariantList>{{1, QStringLiteral("one"), 10}, {2, QStringLiteral("two"), 20}});
    const QStringList newFields = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("note")};
    const QStringList newTypes = {QStringLiteral("INTEGER"), QStringLiteral("TEXT"), QStringLiteral("TEXT")};
    // The fourth argument lists the columns whose values are carried over. "count" is not in the
    // new schema and disappears; "note" is new and not copied, so it ends up null in both rows.
    worker().updateColumns(QStringLiteral("items"), newFields, newTypes,
                           {QStringLiteral("id"), QStringLiteral("name")}, 2);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
    // The rebuild must leave neither a table nor a version record under the name items_new.
    QVERIFY(!worker().tableExists(QStringLiteral("items_new")));
    QCOMPARE(worker().getTableVersion(QStringLiteral("items_new")), -1);
    QCOMPARE(worker().getTableVersion(QStringLiteral("items")), 2);
    const auto info = worker().getTableInfo(QStringLiteral("items"));
    QCOMPARE(info.size(), 3);
    QCOMPARE(info[2].name, QStringLiteral("note"));
    // updateColumns is not told the key column, yet the rebuilt table must still have "id" as its
    // primary key.
    QVERIFY(info[0].primaryKey);
    const QList<QVariantList> copied = rows(QStringLiteral("items"), newFields);
    QCOMPARE(copied.size(), 2);
    // Compares only id and name; the third value is checked for null below.
    QCOMPARE(copied[0].mid(0, 2), (QVariantList{1, QStringLiteral("one")}));
    QCOMPARE(copied[1].mid(0, 2), (QVariantList{2, QStringLiteral("two")}));
    QVERIFY(copied[0][2].isNull() && copied[1][2].isNull());
}

void TestDatabaseTables::updateColumnsFailureLeavesOldTable()
{
    worker().createTable(QStringLiteral("items"), QStringLiteral("id"), kFields, kTypes, 1);
    worker().put(QStringLiteral("items"), kFields, QVariantList{1, QStringLiteral("one"), 10});
    // The copy fails half-way through the rebuild: a column to copy is missing.
    worker().updateColumns(QStringLiteral("items"), kFields, kTypes, {QStringLiteral("id"), QStringLiteral("gone")}, 2);
    QVERIFY2(m_db->errors->fatalMessage().startsWith(QStringLiteral("Copy table columns error, query = ")),
             qPrintable(m_db->errors->fatalMessage()));
    // The rollback has to undo the whole rebuild: no items_new table, version still 1 and not 2,
    // and the old row unchanged.
    QVERIFY(TestLog::contains(QStringLiteral("Database transaction rolled back")));
    QVERIFY(!worker().tableExists(QStringLiteral("items_new")));
    QCOMPARE(worker().getTableVersion(QStringLiteral("items")), 1);
    QCOMPARE(rows(QStringLiteral("items"), kFields), (QList<QVariantList>{{1, QStringLiteral("one"), 10}}));
}

void TestDatabaseTables::moveTableQuotesNames()
{
    // Two of the names are SQL keywords and one holds double quotes, so a statement that leaves
    // any of them unquoted fails.
    const QStringList fields = {QStringLiteral("key"), QStringLiteral("odd \"name\""), QStringLiteral("order")};
    worker().createTable(QStringLiteral("source"), QStringLiteral("key"), fields, kTypes, 1);
    worker().put(QStringLiteral("source"), fields, QVariantList{7, QStringLiteral("seven"), 70});
    // The target does not exist yet, so the move has to create it, copy the row and then remove
    // the source with its version record.
    worker().moveTable(QStringLiteral("source"), QStringLiteral("target"), fields, kTypes, fields, 3);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
    QVERIFY(!worker().tableExists(QStringLiteral("source")));
    QCOMPARE(worker().getTableVersion(QStringLiteral("source")), -1);
    QCOMPARE(worker().getTableVersion(QStringLiteral("target")), 3);
    QCOMPARE(rows(QStringLiteral("target"), fields), (QList<QVariantList>{{7, QStringLiteral("seven"), 70}}));
    // The key column is carried over too, although moveTable is not given its name.
    QVERIFY(worker().getTableInfo(QStringLiteral("target")).first().primaryKey);

    // Into an existing, compatible table.
    worker().createTable(QStringLiteral("source"), QStringLiteral("key"), fields, kTypes, 1);
    // Key 8 differs from the 7 already in the target, so the copied row does not clash with the
    // primary key.
    worker().put(QStringLiteral("source"), fields, QVariantList{8, QStringLiteral("eight"), 80});
    worker().moveTable(QStringLiteral("source"), QStringLiteral("target"), fields, kTypes, fields, 4);
    // One row from each move: the second move adds to the table instead of replacing its content,
    // and raises the version from 3 to 4.
    QCOMPARE(rows(QStringLiteral("target"), fields).size(), 2);
    QCOMPARE(worker().getTableVersion(QStringLiteral("target")), 4);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

// Supplies a main() with a QCoreApplication and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestDatabaseTables)
#include "test_database_tables.moc"
