// The database file and connection: creation, location, lock, automatic
// vacuum, and the faults that stop the program.
#include "DatabaseTestSupport.h"
#include "TestLog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Each test gets a fresh fixture from init but opens the worker itself, so it can first prepare a
// file, an environment variable or a storage directory. Results are checked through the worker, in
// the program's log, and with the sqlite3 program on the file.
class TestDatabaseFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newDatabaseIsLockedWalWithAutoVacuum();
    void databasePath_data();
    void databasePath();
    void emptyExistingDatabaseIsVacuumedIntoAutoVacuum();
    void existingDatabaseKeepsItsVacuumMode();
    void vacuumEmitsBothSignals();
    void failedVacuumStillFinishes();
    void faults_data();
    void faults();

private:
    // Held by pointer so that init and cleanup can replace the worker and its temporary directory
    // between tests.
    std::unique_ptr<SDatabaseFixture> m_db;
};

void TestDatabaseFile::initTestCase()
{
    // Started once, so the log grows over the whole run. Tests that expect a message to appear or
    // stay away therefore compare counts taken before and after.
    TestLog::start();
}

void TestDatabaseFile::init()
{
    // A value inherited from the environment would move the database file away from the path the
    // tests build from storagePath().
    qunsetenv("PN_SQLITE_DB_PATH");
    m_db = std::make_unique<SDatabaseFixture>();
    QVERIFY(m_db->directory.isValid());
}

void TestDatabaseFile::cleanup()
{
    m_db.reset();
    // cleanup also runs after a failed check, so a path set by databasePath or faults does not
    // outlive its test.
    qunsetenv("PN_SQLITE_DB_PATH");
}

void TestDatabaseFile::newDatabaseIsLockedWalWithAutoVacuum()
{
    const int vacuumLogs = TestLog::count(QStringLiteral("Running vacuum for auto_vacuum change to take effect"));
    m_db->open();
    // open() returns no status. A failure reaches the error handler instead, so an empty fatal
    // message is what shows that the start succeeded.
    QCOMPARE(m_db->errors->fatalMessage(), QString());
    const QString file = QDir(m_db->storagePath()).filePath(QStringLiteral("Pendulo.db"));
    QVERIFY(QFile::exists(file));
    QVERIFY(TestLog::contains(QStringLiteral("Database path: %1").arg(file)));
    QVERIFY(TestLog::contains(QStringLiteral("Setting auto_vacuum=1 for the DB")));
    // A new file takes the mode before its first page: no vacuum is needed.
    QCOMPARE(TestLog::count(QStringLiteral("Running vacuum for auto_vacuum change to take effect")), vacuumLogs);
    QCOMPARE(m_db->worker->getTableMetadata(QStringLiteral("metadata")), QVariantList{1});
    QCOMPARE(m_db->worker->getTableVersion(QStringLiteral("metadata")), 1);

    // The lock sequence leaves the file exclusively locked while the worker lives.
    int exitCode = 0;
    // Even a read from a second process must fail, and its message must name the lock, so that
    // some other sqlite3 error does not pass for it.
    const QString whileOpen = runSqliteCli(file, QStringLiteral("SELECT count(*) FROM metadata;"), &exitCode);
    QVERIFY2(exitCode != 0, qPrintable(whileOpen));
    QVERIFY2(whileOpen.contains(QLatin1String("locked")), qPrintable(whileOpen));

    // The worker must be gone before sqlite3 can read the file. Both modes are stored in the file
    // itself, so a later connection still reports them.
    m_db->close();
    QCOMPARE(runSqliteCli(file, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("wal"));
    QCOMPARE(runSqliteCli(file, QStringLiteral("PRAGMA auto_vacuum;")), QStringLiteral("1"));
    QCOMPARE(runSqliteCli(file, QStringLiteral("SELECT \"table\", version FROM metadata;")),
             QStringLiteral("metadata|1"));
}

void TestDatabaseFile::databasePath_data()
{
    QTest::addColumn<QString>("variable"); // "unset", a relative or an absolute name
    QTest::addColumn<bool>("absolute");
    QTest::newRow("unset") << QString() << false;
    QTest::newRow("relative") << QStringLiteral("sub/other.db") << false;
    // Just a file name here: databasePath places it in a second temporary directory, outside the
    // storage directory.
    QTest::newRow("absolute") << QStringLiteral("elsewhere.db") << true;
}

void TestDatabaseFile::databasePath()
{
    QFETCH(QString, variable);
    QFETCH(bool, absolute);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QString expected = QDir(m_db->storagePath()).filePath(QStringLiteral("Pendulo.db"));
    if (absolute) {
        expected = QDir(elsewhere.path()).filePath(variable);
        qputenv("PN_SQLITE_DB_PATH", expected.toUtf8());
    } else if (!variable.isEmpty()) {
        // SQLite creates a missing file but not a missing directory, so sub has to exist before
        // the worker opens sub/other.db.
        QVERIFY(QDir(m_db->storagePath()).mkpath(QStringLiteral("sub")));
        // A relative value is resolved against the storage directory, not against the current
        // directory of the process.
        expected = QDir(m_db->storagePath()).filePath(variable);
        qputenv("PN_SQLITE_DB_PATH", variable.toUtf8());
    }
    m_db->open();
    QCOMPARE(m_db->errors->fatalMessage(), QString());
    QCOMPARE(m_db->worker->getDatabaseInfo().fileInfo.absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
    QVERIFY(QFile::exists(expected));
    QCOMPARE(m_db->worker->getTableVersion(QStringLiteral("metadata")), 1);
}

void TestDatabaseFile::emptyExistingDatabaseIsVacuumedIntoAutoVacuum()
{
    // One page and no table, as a file left by a start that ended after the
    // journal mode was set.
    const QString file = QDir(m_db->storagePath()).filePath(QStringLiteral("Pendulo.db"));
    QCOMPARE(runSqliteCli(file, QStringLiteral("PRAGMA journal_mode=WAL;")), QStringLiteral("wal"));
    const int vacuumLogs = TestLog::count(QStringLiteral("Running vacuum for auto_vacuum change to take effect"));
    m_db->open();
    QCOMPARE(m_db->errors->fatalMessage(), QString());
    // Once the file has its first page, a new auto_vacuum value takes effect only through a
    // VACUUM. Hence one more entry here, where a brand-new file adds none.
    QCOMPARE(TestLog::count(QStringLiteral("Running vacuum for auto_vacuum change to take effect")), vacuumLogs + 1);
    m_db->close();
    QCOMPARE(runSqliteCli(file, QStringLiteral("PRAGMA auto_vacuum;")), QStringLiteral("1"));
}

void TestDatabaseFile::existingDatabaseKeepsItsVacuumMode()
{
    const QString file = QDir(m_db->storagePath()).filePath(QStringLiteral("Pendulo.db"));
    // The table makes this a database in use, created by sqlite3 with auto_vacuum at 0. The worker
    // may switch it to WAL but has to leave the vacuum mode and the row alone.
    runSqliteCli(file, QStringLiteral("CREATE TABLE kept (a TEXT); INSERT INTO kept VALUES ('x');"));
    // Counts the message that announces the mode change, not the one about running a vacuum. An
    // equal count at the end shows that the change was not even begun.
    const int vacuumLogs = TestLog::count(QStringLiteral("Setting auto_vacuum=1 for the DB"));
    m_db->open();
    QCOMPARE(m_db->errors->fatalMessage(), QString());
    QList<QVariantList> rows;
    QVERIFY(m_db->worker->get(QStringLiteral("kept"), {QStringLiteral("a")}, rows));
    QCOMPARE(rows, (QList<QVariantList>{{QStringLiteral("x")}}));
    m_db->close();
    QCOMPARE(TestLog::count(QStringLiteral("Setting auto_vacuum=1 for the DB")), vacuumLogs);
    QCOMPARE(runSqliteCli(file, QStringLiteral("PRAGMA auto_vacuum;")), QStringLiteral("0"));
    QCOMPARE(runSqliteCli(file, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("wal"));
}

void TestDatabaseFile::vacuumEmitsBothSignals()
{
    m_db->open();
    CDatabaseWorker& worker = *m_db->worker;
    worker.createTable(QStringLiteral("big"), QStringLiteral("id"), {QStringLiteral("id"), QStringLiteral("text")},
                       {QStringLiteral("INTEGER"), QStringLiteral("TEXT")});
    QList<QVariantList> rows;
    // 2000 rows of 200 characters hold at least 400,000 bytes, about 98 pages of 4096 bytes, so
    // dropping the table frees a noticeable part of the file.
    for (int i = 0; i < 2000; ++i)
        rows.append({i, QString(200, QLatin1Char('x'))});
    worker.put(QStringLiteral("big"), {QStringLiteral("id"), QStringLiteral("text")}, rows);
    worker.dropTable(QStringLiteral("big"));

    // A spy records only what is emitted after its creation, so both must exist before vacuum() is
    // called. Their sizes are read right after the call with no event loop in between, so both
    // signals have to be emitted before vacuum() returns.
    QSignalSpy started(&worker, &CAbstractDatabaseWorker::vacuumStarted);
    QSignalSpy finished(&worker, &CAbstractDatabaseWorker::vacuumFinished);
    worker.vacuum();
    QCOMPARE(started.size(), 1);
    QCOMPARE(finished.size(), 1);
    const auto before = started.at(0).at(0).value<CAbstractDatabaseWorker::SDatabaseInfo>();
    const auto after = finished.at(0).at(0).value<CAbstractDatabaseWorker::SDatabaseInfo>();
    QVERIFY(finished.at(0).at(1).toLongLong() >= 0);
    // With auto_vacuum the drop already gave the pages back.
    QVERIFY(before.pageCount > 1);
    QVERIFY(after.pageCount <= before.pageCount);
    QCOMPARE(after.freelistCount, 0u);
    // The values carried by the signal must match a fresh query, which shows they were read after
    // the vacuum and not before it.
    QCOMPARE(after.pageCount, worker.getDatabaseInfo().pageCount);
    // The size is the page size times the page count: 3 pages of 4096 bytes give 12288. The cast
    // makes the multiplication 64 bits wide, so that a large file does not overflow it.
    QCOMPARE(after.size, qint64(after.pageSize) * after.pageCount);
    QCOMPARE(before.size, qint64(before.pageSize) * before.pageCount);
    QCOMPARE(after.fileInfo.fileName(), QStringLiteral("Pendulo.db"));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseFile::failedVacuumStillFinishes()
{
    m_db->open();
    CDatabaseWorker& worker = *m_db->worker;
    QSignalSpy finished(&worker, &CAbstractDatabaseWorker::vacuumFinished);
    const QString failure = QStringLiteral("query: VACUUM");
    const int failuresBefore = TestLog::count(failure);
    // VACUUM cannot run inside a transaction.
    worker.runTransaction([&worker] { worker.vacuum(); });
    QCOMPARE(finished.size(), 1);
    // A real page size shows that the info is filled in even though the vacuum failed.
    QCOMPARE(finished.at(0).at(0).value<CAbstractDatabaseWorker::SDatabaseInfo>().pageSize, 4096u);
    // Both counts cover the log of the whole run, so this also demands that no earlier test logged
    // a different failed query. The faults test, which provokes errors on purpose, is declared
    // later and so runs later.
    QCOMPARE(TestLog::count(QStringLiteral("Database query failed: ")), TestLog::count(failure));
    QCOMPARE(TestLog::count(failure), failuresBefore + 1);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseFile::faults_data()
{
    // fault selects the branch in faults() that prepares the situation. The fatal message must
    // begin with fatalStart and have fatalContains anywhere in it.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("fatalStart");
    QTest::addColumn<QString>("fatalContains");
    QTest::newRow("locked by another process")
        << QStringLiteral("locked") << QStringLiteral("Failed to lock the database, query = PRAGMA journal_mode = \"WAL\";.\n")
        << QStringLiteral("database is locked");
    // Named as such, whatever statement fails first (the path is in the program's test).
    QTest::newRow("not a database") << QStringLiteral("garbage") << QStringLiteral("The database file '")
                                    << QStringLiteral("Pendulo.db' is damaged or is not a database");
    QTest::newRow("directory in place of the file")
        << QStringLiteral("directory") << QStringLiteral("Could not connect to local storage database.\n")
        << QStringLiteral("unable to open database file");
    // Root may write anywhere, but nobody can create files inside /proc.
    QTest::newRow("file in an unwritable place")
        << QStringLiteral("proc") << QStringLiteral("Could not connect to local storage database.\n")
        << QStringLiteral("unable to open database file");
    // Nor can a directory be made below a regular file, root or not.
    QTest::newRow("storage directory below a file")
        << QStringLiteral("below-file") << QStringLiteral("Could not use the local storage directory.\nError: ")
        << QStringLiteral("below-file");
    // There, but nobody may write in it: said as such, not as a failed creation.
    QTest::newRow("storage directory not writable")
        << QStringLiteral("unwritable") << QStringLiteral("Could not use the local storage directory.\nError: ")
        << QStringLiteral("The directory '/proc/1' is not writable for the current user.");
}

// Prepares one fault, opens the worker on it, and checks the fatal message, the refusal of later
// writes and, for a damaged file, that its content is untouched.
void TestDatabaseFile::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, fatalStart);
    QFETCH(QString, fatalContains);
    const QString file = QDir(m_db->storagePath()).filePath(QStringLiteral("Pendulo.db"));
    QString storage = m_db->storagePath();
    QProcess holder;
    if (fault == QLatin1String("locked")) {
        // The helper is expected beside the test program. It prints "locked" only once its
        // exclusive transaction has begun, so waiting for that word keeps the worker from opening
        // the file too early.
        holder.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("db_lock_holder")), {file});
        QVERIFY(holder.waitForStarted(5000));
        QByteArray output;
        // Waits at most 20 times 500 ms, 10 seconds in all. Output is collected because the word
        // may arrive in pieces, and the loop ends early if the helper exits, as it does when it
        // cannot get the lock.
        for (int i = 0; i < 20 && !output.contains("locked") && holder.state() == QProcess::Running; ++i) {
            holder.waitForReadyRead(500);
            output += holder.readAllStandardOutput();
        }
        QVERIFY2(output.contains("locked"), holder.readAllStandardError().constData());
        QCOMPARE(holder.state(), QProcess::Running);
    } else if (fault == QLatin1String("garbage")) {
        QFile garbage(file);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // 8192 bytes without the SQLite header. Leaving the branch closes the file, which flushes
        // the bytes to disk before the worker opens it.
        garbage.write(QByteArray(8192, 'g'));
    } else if (fault == QLatin1String("directory")) {
        QVERIFY(QDir(m_db->storagePath()).mkpath(QStringLiteral("Pendulo.db")));
    } else if (fault == QLatin1String("proc")) {
        // The storage directory stays usable here, so the connection is the first thing to fail.
        // In the two cases after this one the directory itself is refused first.
        qputenv("PN_SQLITE_DB_PATH", "/proc/pendulo-test.db");
    } else if (fault == QLatin1String("below-file")) {
        QFile regular(QDir(m_db->storagePath()).filePath(QStringLiteral("regular")));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        storage = QDir(regular.fileName()).filePath(QStringLiteral("below-file"));
    } else if (fault == QLatin1String("unwritable")) {
        // Refused even to root, as a process directory is.
        storage = QStringLiteral("/proc/1");
        // Checks the assumption behind this case, so that a system where it does not hold fails
        // here and not with a puzzling message further down.
        QVERIFY(QFileInfo(storage).isDir() && !QFileInfo(storage).isWritable());
    }

    // The recording handler notes a fatal error and lets the program go on, so the worker exists
    // afterwards and can still be called below.
    m_db->open(storage);
    const QString fatal = m_db->errors->fatalMessage();
    QVERIFY2(fatal.startsWith(fatalStart), qPrintable(fatal));
    QVERIFY2(fatal.contains(fatalContains), qPrintable(fatal));
    // The error has to be reported on the thread that opened the worker, which is the test's own.
    QCOMPARE(m_db->errors->fatalThread(), QThread::currentThread());
    if (fault == QLatin1String("below-file") || fault == QLatin1String("unwritable")) {
        // The connection then fails too; the handler ignores the second report.
        QVERIFY(!m_db->errors->ignoredFatals().isEmpty());
        QVERIFY(m_db->errors->ignoredFatals().first().startsWith(QLatin1String("Could not connect to local storage database.\n")));
    }

    // After a fatal error nothing is written any more.
    const QString refused = QStringLiteral("Database write refused after a fatal error: put");
    const int refusedBefore = TestLog::count(refused);
    // The table and its columns exist in a healthy database, so the values give no reason of their
    // own for a refusal.
    m_db->worker->put(QStringLiteral("metadata"), {QStringLiteral("table"), QStringLiteral("version")},
                      QVariantList{QStringLiteral("x"), 1});
    QCOMPARE(TestLog::count(refused), refusedBefore + 1);
    m_db->close();

    // A process that was not started is not running, so only the locked case gets here. Closing
    // its input gives the helper end of file, at which it rolls back, closes the database and
    // returns 0.
    if (holder.state() == QProcess::Running) {
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
    }
    // Recognizing a damaged file must not change it: every byte has to be as it was written, so
    // that its owner can still try to recover it.
    if (fault == QLatin1String("garbage")) {
        QFile garbage(file);
        QVERIFY(garbage.open(QIODevice::ReadOnly));
        QCOMPARE(garbage.readAll(), QByteArray(8192, 'g'));
    }
}

// Creates a QCoreApplication without a GUI, which applicationDirPath() and the delivery of queued
// log entries rely on.
QTEST_GUILESS_MAIN(TestDatabaseFile)
#include "test_database_file.moc"
