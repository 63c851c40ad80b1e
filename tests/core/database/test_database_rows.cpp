// Row operations and transactions of the worker.
#include "DatabaseTestSupport.h"
#include "TestLog.h"

#include <QTest>

namespace {

// Checks the worker's row operations and transactions directly, with the worker on the test's own
// thread, so a call has done its work when it returns; a nested transaction is the exception and
// waits for the event loop. init() gives each test a new database with one empty table, and all()
// and ids() read it back. Failures surface in two ways: fatal ones in the fixture's error handler,
// milder ones only in the log. A fatal error makes the worker refuse later writes, so tests that
// provoke one do it after the writes they depend on.
const QString kTable = QStringLiteral("rows");
const QStringList kFields = {QStringLiteral("id"), QStringLiteral("text"), QStringLiteral("data")};
const QStringList kTypes = {QStringLiteral("INTEGER"), QStringLiteral("TEXT"), QStringLiteral("BLOB")};

} // namespace

class TestDatabaseRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void putOneRow();
    void putManyRows_data();
    void putManyRows();
    void putManyRowsIsAtomic();
    void update();
    void getByKeyAppends();
    void getWhere();
    void valuesNeverBecomeSql();
    void removeByValueAndList();
    void removeNotIn();
    void failedDeleteIsOnlyAWarning();
    void transactionCommits();
    void transactionRollsBackOnFailure();
    void nestedTransactionRunsAfterward();
    void failedBeginDoesNotRunFunction();
    void failedPrepareIsFatalAndStopsWrites();

private:
    // Valid only between init() and cleanup(), while the fixture exists.
    CDatabaseWorker& worker() { return *m_db->worker; }
    QList<QVariantList> all(const QString& where = QString())
    {
        QList<QVariantList> result;
        // The return value is dropped on purpose: false also stands for an empty table, which
        // callers see as an empty list.
        worker().get(kTable, kFields, result, where.isEmpty() ? QString() : where);
        return result;
    }
    // Gives the keys as plain ints, so expected lists can be written as such. It asks for no
    // particular order.
    QVariantList ids()
    {
        QVariantList result;
        for (const QVariantList& row : all())
            result << row.first().toInt();
        return result;
    }

    std::unique_ptr<SDatabaseFixture> m_db;
};

void TestDatabaseRows::initTestCase()
{
    TestLog::start();
}

void TestDatabaseRows::init()
{
    m_db = std::make_unique<SDatabaseFixture>();
    m_db->open();
    worker().createTable(kTable, QStringLiteral("id"), kFields, kTypes);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::cleanup()
{
    m_db.reset();
}

void TestDatabaseRows::putOneRow()
{
    worker().put(kTable, kFields, QVariantList{1, QStringLiteral("one"), QByteArray("\x01\xab", 2)});
    // The same key again replaces the whole row. The invalid variant is stored as NULL, so nothing
    // of the first row's data remains.
    worker().put(kTable, kFields, QVariantList{1, QStringLiteral("replaced"), QVariant()});
    QVariantList row;
    QVERIFY(worker().get(kTable, QStringLiteral("id"), 1, kFields, row));
    QCOMPARE(row.mid(0, 2), (QVariantList{1, QStringLiteral("replaced")}));
    QVERIFY(row[2].isNull());
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::putManyRows_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<bool>("limitLogged");
    // Three values go with each row, so these two cases sit on either side of the limit: 332 * 3 =
    // 996 values pass without a log line, 333 * 3 = 999 cause one.
    QTest::newRow("332 rows, 996 values") << 332 << false;
    QTest::newRow("333 rows, 999 values") << 333 << true;
    QTest::newRow("1000 rows") << 1000 << true;
}

void TestDatabaseRows::putManyRows()
{
    QFETCH(int, rowCount);
    QFETCH(bool, limitLogged);
    // The row count is part of the text, so each data row looks for a message of its own.
    const QString limit = QStringLiteral("SQLite variable limit surpassed (table 'rows', %1 rows)").arg(rowCount);
    const int limitBefore = TestLog::count(limit);
    QList<QVariantList> rows;
    for (int i = 0; i < rowCount; ++i) {
        // A quote, a byte array, a flag and an invalid value along the way.
        const QVariant data = i % 4 == 0 ? QVariant(QByteArray("\x01\xab", 2))
                              : i % 4 == 1 ? QVariant(true)
                              : i % 4 == 2 ? QVariant()
                                           : QVariant(QStringLiteral("say \"%1\"").arg(i));
        // The single quotes would end a string literal if the text were pasted into the statement.
        rows.append({i, QStringLiteral("row '%1'").arg(i), data});
    }
    worker().put(kTable, kFields, rows);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
    // One message per call, not one per statement: 1000 rows add a single line as well.
    QCOMPARE(TestLog::count(limit), limitBefore + (limitLogged ? 1 : 0));

    // Sorted by key, so the row at index i is the one written with id i.
    const QList<QVariantList> stored = all(QStringLiteral("1 ORDER BY \"id\""));
    QCOMPARE(stored.size(), rowCount);
    for (int i = 0; i < rowCount; ++i) {
        QCOMPARE(stored[i][0].toInt(), i);
        QCOMPARE(stored[i][1].toString(), QStringLiteral("row '%1'").arg(i));
        switch (i % 4) {
        case 0: QCOMPARE(stored[i][2].toByteArray(), QByteArray("\x01\xab", 2)); break;
        // SQLite has no boolean type; true comes back as the integer 1.
        case 1: QCOMPARE(stored[i][2].toInt(), 1); break;
        case 2: QVERIFY2(stored[i][2].isNull(), "an invalid value is stored as NULL"); break;
        default: QCOMPARE(stored[i][2].toString(), QStringLiteral("say \"%1\"").arg(i));
        }
    }
    QList<QVariantList> nulls;
    QVERIFY(worker().get(kTable, {QStringLiteral("id")}, nulls, QStringLiteral("\"data\" IS NULL")));
    // Rows 2, 6, 10 and so on hold NULL. For 332 rows the last is 330, which makes 83 = (332 + 1)
    // / 4; 1000 rows give 250.
    QCOMPARE(nulls.size(), (rowCount + 1) / 4);
    // Declared with its type so that the overload for many rows is called. An empty list writes
    // nothing and is no error.
    QList<QVariantList> none;
    worker().put(kTable, kFields, none);
    QCOMPARE(all().size(), rowCount);
}

void TestDatabaseRows::putManyRowsIsAtomic()
{
    // Made by a free statement because the test needs a NOT NULL column.
    worker().runQuery(QStringLiteral("CREATE TABLE strict (\"id\" INTEGER PRIMARY KEY, \"v\" TEXT NOT NULL)"));
    QList<QVariantList> rows;
    // The bad row lies far enough in that earlier statements have already succeeded; a bad row in
    // the first one would say nothing about rolling them back.
    for (int i = 0; i < 1200; ++i)
        rows.append({i, i == 1100 ? QVariant() : QVariant(QStringLiteral("v"))});
    // Row 1100 breaks NOT NULL in the third statement; the first two roll back.
    worker().put(QStringLiteral("strict"), {QStringLiteral("id"), QStringLiteral("v")}, rows);
    QVERIFY2(m_db->errors->fatalMessage().startsWith(QStringLiteral("Failed to write data to database, query: .\n")),
             qPrintable(m_db->errors->fatalMessage()));
    QList<QVariantList> stored;
    // Reads still answer after a fatal error, so the empty table can be seen directly.
    QVERIFY(!worker().get(QStringLiteral("strict"), {QStringLiteral("id")}, stored));
    QVERIFY(stored.isEmpty());
}

void TestDatabaseRows::update()
{
    worker().put(kTable, kFields, QList<QVariantList>{{1, QStringLiteral("a"), 1}, {2, QStringLiteral("b"), 2}});
    // With no condition given, the key alone selects the row.
    worker().update(kTable, QStringLiteral("id"), 1, {QStringLiteral("text")}, {QStringLiteral("A")});
    // The condition must hold as well as the key.
    worker().update(kTable, QStringLiteral("id"), 2, {QStringLiteral("text")}, {QStringLiteral("B")},
                    QStringLiteral("\"data\" = 5"));
    QCOMPARE(all(QStringLiteral("1 ORDER BY \"id\"")),
             (QList<QVariantList>{{1, QStringLiteral("A"), 1}, {2, QStringLiteral("b"), 2}}));
    // Four values are bound here besides the key: two for the new columns, two for the condition.
    // The condition is tested against the row as it was, so text = 'b' holds although the same
    // statement sets it to 'B'; 99 matches nothing and is not needed because of the OR.
    worker().update(kTable, QStringLiteral("id"), 2, {QStringLiteral("text"), QStringLiteral("data")},
                    {QStringLiteral("B"), 3}, QStringLiteral("\"text\" = ? OR \"data\" = ?"),
                    {QStringLiteral("b"), 99});
    QCOMPARE(all(QStringLiteral("1 ORDER BY \"id\"")),
             (QList<QVariantList>{{1, QStringLiteral("A"), 1}, {2, QStringLiteral("B"), 3}}));
    QCOMPARE(m_db->errors->fatalMessage(), QString());

    // The condition has a placeholder but no value comes with it. This must fail loudly and not
    // run with something unbound, and it stands last because it is fatal.
    worker().update(kTable, QStringLiteral("id"), 2, {QStringLiteral("text")}, {QStringLiteral("C")},
                    QStringLiteral("\"id\" = ?"), {});
    QVERIFY2(m_db->errors->fatalMessage().startsWith(QStringLiteral("Failed to update data in database.\n")),
             qPrintable(m_db->errors->fatalMessage()));
}

void TestDatabaseRows::getByKeyAppends()
{
    worker().put(kTable, kFields, QVariantList{1, QStringLiteral("one"), 10});
    QVariantList values{QStringLiteral("kept")};
    QVERIFY(worker().get(kTable, QStringLiteral("id"), 1, {QStringLiteral("text"), QStringLiteral("data")}, values));
    // The found values go behind what the list already held: one kept entry plus two fields makes
    // three.
    QCOMPARE(values, (QVariantList{QStringLiteral("kept"), QStringLiteral("one"), 10}));
    QVERIFY(!worker().get(kTable, QStringLiteral("id"), 2, kFields, values));
    // A key that is not there returns false and adds nothing.
    QCOMPARE(values.size(), 3);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::getWhere()
{
    QList<QVariantList> rows;
    QVERIFY(!worker().get(kTable, kFields, rows));
    worker().put(kTable, kFields, QList<QVariantList>{{1, QStringLiteral("a"), 1}, {2, QStringLiteral("b"), 2}});
    QVERIFY(worker().get(kTable, {QStringLiteral("id"), QStringLiteral("text")}, rows));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].size(), 2);
    // Results are appended, so the two rows read before would otherwise stay in front.
    rows.clear();
    QVERIFY(worker().get(kTable, kFields, rows, QStringLiteral("\"data\" > ?"), {1}));
    QCOMPARE(rows, (QList<QVariantList>{{2, QStringLiteral("b"), 2}}));
    QVERIFY(!worker().get(kTable, kFields, rows, QStringLiteral("\"data\" > ?"), {5}));
    // The one row is left from the read before; a read without a match does not clear the list.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(m_db->errors->fatalMessage(), QString());

    // An unknown column fails when the statement is prepared, which is fatal, unlike the reads
    // above that merely found nothing. The caller's rows stay untouched here too.
    QVERIFY(!worker().get(kTable, kFields, rows, QStringLiteral("no_such_column = 1")));
    QVERIFY2(m_db->errors->fatalMessage().startsWith(QStringLiteral("Failed to prepare query: ")),
             qPrintable(m_db->errors->fatalMessage()));
    QCOMPARE(rows.size(), 1);
}

void TestDatabaseRows::valuesNeverBecomeSql()
{
    // Pasted into a statement, this text would close the literal and drop the table. It is sent
    // through the single and the many-row put, through conditions and through the list form of
    // remove.
    const QString hostile = QStringLiteral("x'); DROP TABLE \"rows\"; --\"");
    worker().put(kTable, kFields, QVariantList{1, hostile, 1});
    worker().put(kTable, kFields, QList<QVariantList>{{2, hostile, 2}});
    worker().update(kTable, QStringLiteral("id"), 1, {QStringLiteral("data")}, {5}, QStringLiteral("\"text\" = ?"),
                    {hostile});
    QList<QVariantList> rows;
    QVERIFY(worker().get(kTable, kFields, rows, QStringLiteral("\"text\" = ?"), {hostile}));
    QCOMPARE(rows, (QList<QVariantList>{{1, hostile, 5}, {2, hostile, 2}}));
    // Both rows have the text, but only row 2 still has 2 as its data, since the update set row 1
    // to 5. The values must therefore be bound in the order of their placeholders.
    worker().removeWhere(kTable, QStringLiteral("\"text\" = ? AND \"data\" = ?"), {hostile, 2});
    QCOMPARE(ids(), QVariantList{1});
    worker().remove(kTable, QStringLiteral("text"), QStringList{hostile});
    QVERIFY(ids().isEmpty());
    // The real proof: an empty id list alone would not tell a removed row from a dropped table.
    QVERIFY(worker().tableExists(kTable));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::removeByValueAndList()
{
    QList<QVariantList> rows;
    for (int i = 1; i <= 5; ++i)
        rows.append({i, QStringLiteral("t"), i});
    worker().put(kTable, kFields, rows);
    // The explicit QVariant picks the overload for a single value; the next call uses the one for
    // a list.
    worker().remove(kTable, QStringLiteral("id"), QVariant(1));
    QCOMPARE(ids(), (QVariantList{2, 3, 4, 5}));
    // The keys are given as text and still match the integer column.
    worker().remove(kTable, QStringLiteral("id"), QStringList{QStringLiteral("2"), QStringLiteral("4")});
    QCOMPARE(ids(), (QVariantList{3, 5}));
    // An empty list removes nothing.
    worker().remove(kTable, QStringLiteral("id"), QStringList());
    QCOMPARE(ids(), (QVariantList{3, 5}));
    // An empty condition removes nothing either. It must not be read as "no restriction", which
    // would empty the table.
    worker().removeWhere(kTable, QString(), {});
    QCOMPARE(ids(), (QVariantList{3, 5}));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::removeNotIn()
{
    QList<QVariantList> rows;
    for (int i = 1; i <= 4; ++i)
        rows.append({i, QStringLiteral("t"), i});
    worker().put(kTable, kFields, rows);
    // Taken literally, "not in an empty list" is true for every row. The worker leaves the table
    // alone instead, so a caller with nothing to keep does not lose everything by it.
    worker().removeNotIn(kTable, QStringLiteral("id"), QStringList());
    QCOMPARE(ids().size(), 4);
    // The list names the rows to keep: 3 and 4 go.
    worker().removeNotIn(kTable, QStringLiteral("id"), {QStringLiteral("1"), QStringLiteral("2")});
    QCOMPARE(ids(), (QVariantList{1, 2}));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::failedDeleteIsOnlyAWarning()
{
    const QString warning = QStringLiteral("Database delete failed, table: missing column: id, values: 1,2");
    const int before = TestLog::count(warning);
    // The failure is reported with table, column and the values joined by commas, and the worker
    // stays usable.
    worker().remove(QStringLiteral("missing"), QStringLiteral("id"), {QStringLiteral("1"), QStringLiteral("2")});
    QCOMPARE(TestLog::count(warning), before + 1);
    const QString queryWarning = QStringLiteral("query: NOT SQL");
    const int queryBefore = TestLog::count(queryWarning);
    // A free statement that fails is treated the same way: logged, not fatal.
    worker().runQuery(QStringLiteral("NOT SQL"));
    QCOMPARE(TestLog::count(queryWarning), queryBefore + 1);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
    QVERIFY(!m_db->errors->hasFatalError());
}

void TestDatabaseRows::transactionCommits()
{
    worker().runTransaction([this] {
        worker().put(kTable, kFields, QVariantList{1, QStringLiteral("a"), 1});
        worker().put(kTable, kFields, QVariantList{2, QStringLiteral("b"), 2});
    });
    QCOMPARE(ids(), (QVariantList{1, 2}));
    // A transaction without a function is accepted and changes nothing.
    worker().runTransaction({});
    QCOMPARE(ids(), (QVariantList{1, 2}));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::transactionRollsBackOnFailure()
{
    // Written outside the transaction, so it has to be there again after the rollback although the
    // function removes it.
    worker().put(kTable, kFields, QVariantList{1, QStringLiteral("a"), 1});
    worker().runTransaction([this] {
        worker().put(kTable, kFields, QVariantList{2, QStringLiteral("b"), 2});
        worker().remove(kTable, QStringLiteral("id"), QStringList{QStringLiteral("1")});
        // Not fatal, but the transaction's work is kept only when all of it ran.
        worker().remove(QStringLiteral("missing"), QStringLiteral("id"), QStringList{QStringLiteral("1")});
    });
    // Both effects are undone: row 2 is gone and row 1 is back.
    QCOMPARE(ids(), QVariantList{1});
    QVERIFY(TestLog::contains(QStringLiteral("Database transaction rolled back: 1 statement(s) failed")));

    // A function may abandon its work itself.
    worker().runTransaction([this] {
        worker().put(kTable, kFields, QVariantList{3, QStringLiteral("c"), 3});
        // An explicit rollback discards the put before it without any statement having failed, and
        // without a fatal error.
        worker().rollback();
    });
    QCOMPARE(ids(), QVariantList{1});
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::nestedTransactionRunsAfterward()
{
    QStringList order;
    worker().runTransaction([this, &order] {
        order << QStringLiteral("outer");
        worker().runTransaction([this, &order] {
            QVariantList row;
            // The outer transaction has committed by now.
            order << (worker().get(kTable, QStringLiteral("id"), 1, kFields, row) ? QStringLiteral("inner sees outer")
                                                                                 : QStringLiteral("inner alone"));
            worker().put(kTable, kFields, QVariantList{2, QStringLiteral("inner"), 2});
        });
        order << QStringLiteral("outer continues");
        worker().put(kTable, kFields, QVariantList{1, QStringLiteral("outer"), 1});
    });
    // The inner function has not run yet, although the outer call has returned: it was set aside,
    // and the outer one went on.
    QCOMPARE(order, (QStringList{QStringLiteral("outer"), QStringLiteral("outer continues")}));
    QCOMPARE(ids(), QVariantList{1});
    // The inner transaction runs from the event loop, which this macro turns. The wait is also
    // needed because the inner function writes to the local list by reference.
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(order.last(), QStringLiteral("inner sees outer"));
    QCOMPARE(ids(), (QVariantList{1, 2}));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::failedBeginDoesNotRunFunction()
{
    // Leaves a transaction open behind the worker's back. SQLite does not nest BEGIN, so the
    // worker's own one fails, and the function must not run outside a transaction.
    worker().runQuery(QStringLiteral("BEGIN"));
    bool ran = false;
    worker().runTransaction([&ran] { ran = true; });
    QVERIFY(!ran);
    QVERIFY(TestLog::contains(QStringLiteral("Database transaction failed: ")));
    worker().runQuery(QStringLiteral("COMMIT"));
    // Once the open transaction has ended, the same call works again; the failure left nothing
    // behind and was not fatal.
    worker().runTransaction([&ran] { ran = true; });
    QVERIFY(ran);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseRows::failedPrepareIsFatalAndStopsWrites()
{
    worker().put(QStringLiteral("missing"), kFields, QVariantList{1, QStringLiteral("a"), 1});
    const QString fatal = m_db->errors->fatalMessage();
    // The message carries the whole statement. It shows that a put is a REPLACE with quoted names
    // and one placeholder per field, and that the values are not part of the text.
    QVERIFY2(fatal.startsWith(QStringLiteral(
                 "Failed to prepare query: no such table: missing Unable to execute statement, query = "
                 "REPLACE INTO \"missing\" (\"id\",\"text\",\"data\") VALUES(?,?,?).\n")),
             qPrintable(fatal));
    // This write would succeed on its own; it is refused because of the earlier error. The read
    // that follows still works and finds nothing.
    worker().put(kTable, kFields, QVariantList{1, QStringLiteral("a"), 1});
    QVERIFY(ids().isEmpty());
    QVERIFY(TestLog::contains(QStringLiteral("Database write refused after a fatal error: put")));
}

// Provides the QCoreApplication whose event loop nestedTransactionRunsAfterward() needs.
QTEST_GUILESS_MAIN(TestDatabaseRows)
#include "test_database_rows.moc"
