// Rows per second written through the database manager from a thread other
// than the database thread, beside the same rows written with SQLite's C API
// on a file with the same pragmas, in the same run.
#include "core/database/CDatabaseManager.h"
#include "core/database/CDatabaseWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kTable = QStringLiteral("bench");
// The order matters: kTypes and the values of each row passed to put() are matched to these names
// by position.
const QStringList kFields = {QStringLiteral("id"), QStringLiteral("text"), QStringLiteral("value")};
const QStringList kTypes = {QStringLiteral("INTEGER"), QStringLiteral("TEXT"), QStringLiteral("INTEGER")};

class CStderrErrorHandler : public CAbstractErrorHandler
{
public:
    void warning(const QString& message) override { std::fprintf(stderr, "warning: %s\n", qPrintable(message)); }
    // Ends the process, so no figures are printed after a fatal database error. That is also why
    // hasFatalError() can answer false: nothing runs on after a fatal one.
    void fatal(const QString& message) override
    {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
        std::exit(1);
    }
    bool hasFatalError() const override { return false; }
};

QString rowText(int i)
{
    return QStringLiteral("row number %1 with some text").arg(i);
}

// 2,000 rows in 500,000,000 ns give 4,000 per second. A time of zero gives 0 instead of a division
// by zero.
double perSecond(int rows, qint64 nanoseconds)
{
    return nanoseconds > 0 ? rows * 1e9 / double(nanoseconds) : 0;
}

// SQLite directly: the pragmas of the worker's lock sequence and automatic vacuum.
struct SDirect
{
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;

    explicit SDirect(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr))
            std::abort();
        sqlite3_busy_timeout(db, 5000);
        // The order counts. auto_vacuum is set before any table exists, and VACUUM applies it even
        // to a file already laid out. Exclusive locking mode takes its lock on the next access and
        // then keeps it, so the empty transaction takes it here and not during the timed writes.
        exec("PRAGMA auto_vacuum = 1; PRAGMA journal_mode = \"WAL\"; PRAGMA locking_mode = \"EXCLUSIVE\";"
             "BEGIN EXCLUSIVE; COMMIT; VACUUM;"
             "CREATE TABLE IF NOT EXISTS \"bench\" (\"id\" INTEGER PRIMARY KEY, \"text\" TEXT, \"value\" INTEGER)");
        // Prepared once and reused for each row; the table must exist by now or the statement
        // would not compile. REPLACE overwrites a row with the same id, so callers must pass
        // distinct ids to get distinct rows.
        sqlite3_prepare_v2(db, "REPLACE INTO \"bench\" (\"id\",\"text\",\"value\") VALUES(?,?,?)", -1, &insert,
                           nullptr);
    }
    ~SDirect()
    {
        // Before the close, because sqlite3_close() refuses to close a connection that still has a
        // prepared statement.
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", error);
            std::abort();
        }
    }
    void put(int i)
    {
        const QByteArray text = rowText(i).toUtf8();
        sqlite3_bind_int(insert, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlives this call, since a
        // reset does not clear it, while the byte array does not.
        sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, i * 7);
        if (sqlite3_step(insert) != SQLITE_DONE)
            std::abort();
        // Needed before the next call, as a statement that has been stepped does not accept new
        // bindings until it is reset.
        sqlite3_reset(insert);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int singleRows = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int transactionRows = argc > 2 ? std::atoi(argv[2]) : 100000;
    QTemporaryDir directory;
    qputenv("PN_SQLITE_DB_PATH", "manager.db");

    auto errors = std::make_shared<CStderrErrorHandler>();
    auto worker = std::make_shared<CDatabaseWorker>(directory.path(), di::Deps<CAbstractErrorHandler>(errors));
    auto manager = std::make_shared<CDatabaseManager>(
        di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker>(errors, worker));
    manager->createTable(kTable, QStringLiteral("id"), kFields, kTypes);
    QThread databaseThread;
    databaseThread.setObjectName(QStringLiteral("Database thread"));
    databaseThread.start();
    // An object can be moved only by the thread it currently lives in, so this is called here, and
    // the way back further down has to be asked of the database thread.
    worker->moveToThread(&databaseThread);

    QElapsedTimer timer;
    // The caller is the main thread, the worker on the database thread; a
    // blocking read at the end waits until every posted write has run.
    timer.start();
    for (int i = 0; i < singleRows; ++i)
        manager->put(kTable, kFields, QVariantList{i, rowText(i), i * 7});
    manager->tableExists(kTable);
    const qint64 managerSingle = timer.nsecsElapsed();

    // Built before the timer restarts, so this case times the put and not the making of the rows.
    QList<QVariantList> rows;
    rows.reserve(transactionRows);
    for (int i = 0; i < transactionRows; ++i)
        rows.append({singleRows + i, rowText(i), i * 7});
    timer.restart();
    manager->put(kTable, kFields, rows);
    manager->tableExists(kTable);
    const qint64 managerMany = timer.nsecsElapsed();

    std::shared_ptr<CDatabaseManager> shared = manager;
    const int base = singleRows + transactionRows;
    timer.restart();
    // The functor holds its own shared pointer and copies of the numbers, so it does not depend on
    // this scope still being there when it runs.
    manager->runTransaction([shared, base, transactionRows] {
        for (int i = 0; i < transactionRows; ++i)
            shared->put(kTable, kFields, QVariantList{base + i, rowText(i), i * 7});
    });
    manager->tableExists(kTable);
    const qint64 managerTransaction = timer.nsecsElapsed();

    QList<QVariantList> count;
    manager->get(kTable, {QStringLiteral("id")}, count);
    // Brings the worker back to the main thread, where it is destroyed. Blocking makes sure the
    // move is done before the database thread's loop is told to quit.
    QMetaObject::invokeMethod(worker.get(), "moveToThread", Qt::BlockingQueuedConnection,
                              Q_ARG(QThread*, QThread::currentThread()));
    databaseThread.quit();
    // A QThread must not be destroyed while it is still running.
    databaseThread.wait();

    qint64 directSingle = 0;
    qint64 directTransaction = 0;
    {
        SDirect direct(QDir(directory.path()).filePath(QStringLiteral("direct.db")));
        timer.restart();
        for (int i = 0; i < singleRows; ++i)
            direct.put(i);
        directSingle = timer.nsecsElapsed();
        timer.restart();
        // BEGIN and COMMIT lie inside the timed part, so the direct figure carries the cost of its
        // one commit.
        direct.exec("BEGIN");
        for (int i = 0; i < transactionRows; ++i)
            direct.put(singleRows + i);
        direct.exec("COMMIT");
        directTransaction = timer.nsecsElapsed();
    }

    std::printf("SQLite %s, database in %s\n", sqlite3_libversion(), qPrintable(directory.path()));
    std::printf("%-52s %14s %14s %8s\n", "case", "manager rows/s", "C API rows/s", "ratio");
    const auto line = [](const char* name, int n, qint64 manager, qint64 direct) {
        // The ratio is of times, not rates: 3 s through the manager against 2 s directly prints
        // 1.50x, and a larger number means a slower manager.
        std::printf("%-52s %14.0f %14.0f %7.2fx\n", name, perSecond(n, manager), perSecond(n, direct),
                    direct > 0 ? double(manager) / double(direct) : 0.0);
    };
    char label[128];
    std::snprintf(label, sizeof label, "one row per call, %d rows", singleRows);
    line(label, singleRows, managerSingle, directSingle);
    std::snprintf(label, sizeof label, "many rows in one put (one transaction), %d rows", transactionRows);
    line(label, transactionRows, managerMany, directTransaction);
    std::snprintf(label, sizeof label, "one put per row in runTransaction, %d rows", transactionRows);
    // Both bulk cases are compared with the same direct run, which also puts one row at a time
    // inside one transaction.
    line(label, transactionRows, managerTransaction, directTransaction);
    std::printf("rows in the manager's table: %lld (expected %d)\n", static_cast<long long>(count.size()),
                singleRows + 2 * transactionRows);
    return 0;
}
