#include "core/database/CDatabaseWorker.h"

#include "core/common/Exceptions.h"
#include "core/common/Locations.h"
#include "core/common/PrivateFiles.h"
#include "core/logging/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

const auto kDatabaseFileName = QStringLiteral("Pendulo.db");
const char* const kDatabasePathVariable = "PN_SQLITE_DB_PATH";

void appendErrorTexts(QString& text, const QSqlError& error)
{
    const QString driverText = error.driverText();
    const QString databaseText = error.databaseText();
    text += driverText;
    if (!driverText.isEmpty() && !databaseText.isEmpty())
        text += QLatin1String(": ");
    text += databaseText;
    if (!driverText.isEmpty() || !databaseText.isEmpty())
        text += QLatin1Char('\n');
}

// SQLite's primary codes for a file that is no database (26) or a damaged one (11).
bool isDamagedDatabase(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 || code == 26);
}

} // namespace

CDatabaseWorker::CDatabaseWorker(const QString& storageDirectory, di::Deps<CAbstractErrorHandler> deps)
    : m_deps(deps)
{
    qRegisterMetaType<std::function<void()>>("std::function<void()>");
    qRegisterMetaType<CAbstractDatabaseWorker::SDatabaseInfo>("SDatabaseInfo");
    qRegisterMetaType<CAbstractDatabaseWorker::STableInfo>("STableInfo");

    openDatabase(storageDirectory);
    createTable(QStringLiteral("metadata"), QStringLiteral("table"),
                {QStringLiteral("table"), QStringLiteral("version")},
                {QStringLiteral("TEXT"), QStringLiteral("INTEGER")}, 1);
}

CDatabaseWorker::~CDatabaseWorker()
{
    const QString connectionName = m_db.connectionName();
    // Kept queries hold statements of the connection: finalise them first.
    forgetQueries();
    m_db.close();
    m_db = QSqlDatabase();
    // Forget the connection too, so that a later worker opens its own file.
    if (!connectionName.isEmpty())
        QSqlDatabase::removeDatabase(connectionName);
}

QString CDatabaseWorker::databaseFileName()
{
    // Empty counts as unset: an empty name would open a temporary database.
    if (!qEnvironmentVariableIsEmpty(kDatabasePathVariable))
        return QString::fromUtf8(qgetenv(kDatabasePathVariable));
    return kDatabaseFileName;
}

void CDatabaseWorker::openDatabase(const QString& storageDirectory)
{
    if (!storageDirectory.isEmpty()) {
        try {
            Util::createDirectory(storageDirectory);
        } catch (const PN::Exceptions::CCreateDirectoryException& e) {
            ++m_failures;
            reportFatal(tr("Could not use the local storage directory.\nError: %1").arg(QString::fromUtf8(e.what())));
        }
    }

    m_db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), true);
    if (!m_db.isOpen()) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        const QString path = QDir(storageDirectory).filePath(databaseFileName());
        logInfo(QStringLiteral("Database path: %1").arg(path));
        m_db.setDatabaseName(path);
        // A new (or empty) file takes the vacuum mode before its first page is
        // written, which spares the vacuum that an existing file needs.
        const bool newFile = QFileInfo(path).size() == 0;
        if (m_db.open()) {
            // Before the journal files exist: SQLite gives them the file's mode.
            Util::restrictToOwner(path);
            if (newFile) {
                logInfo("Setting auto_vacuum=1 for the DB");
                runQuery(QStringLiteral("pragma auto_vacuum=1"));
            }
            lockDatabase();
            if (!newFile)
                migrateAutoVacuum();
        }
    }

    // The connection is not opened a second time when it is open: with the
    // SQLite driver that would close it and so drop the exclusive lock, which
    // keeps a second process from writing to the file while this one runs.
    if (!m_db.isOpen() && !m_db.open())
        fatalSqlError(tr("Could not connect to local storage database"), newQuery());
}

void CDatabaseWorker::lockDatabase()
{
    const QString message = tr("Failed to lock the database");
    execStatement(QStringLiteral("PRAGMA journal_mode = \"WAL\";"), message);
    execStatement(QStringLiteral("PRAGMA locking_mode = \"EXCLUSIVE\";"), message);
    execStatement(QStringLiteral("BEGIN EXCLUSIVE"), message);
    execStatement(QStringLiteral("COMMIT"), message);
}

void CDatabaseWorker::migrateAutoVacuum()
{
    if (pragmaValue(QStringLiteral("auto_vacuum")).toBool())
        return;
    // Only an empty database is switched; one that holds tables keeps its mode.
    if (getDatabaseInfo().pageCount != 1)
        return;
    logInfo("Setting auto_vacuum=1 for the DB");
    runQuery(QStringLiteral("pragma auto_vacuum=1"));
    logInfo("Running vacuum for auto_vacuum change to take effect");
    vacuum();
}

QString CDatabaseWorker::collectFatal(const std::function<void()>& call)
{
    QString collected;
    QString* const previous = m_collectedFatal;
    m_collectedFatal = &collected;
    struct Restore
    {
        QString*& target;
        QString* value;
        ~Restore() { target = value; }
    } restore{m_collectedFatal, previous};
    call();
    return collected;
}

void CDatabaseWorker::reportFatal(const QString& text)
{
    m_fatal = true;
    if (m_collectedFatal) {
        if (m_collectedFatal->isEmpty())
            *m_collectedFatal = text;
        return;
    }
    const std::shared_ptr<CAbstractErrorHandler> handler = m_deps.get<CAbstractErrorHandler>();
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        handler->fatal(text);
        return;
    }
    // Off the main thread the handler would block this thread until the main
    // thread has shown the error, while the main thread may be waiting for this
    // one (a blocking read, a thread move): hand the report over instead. No
    // write runs after it (writesRefused).
    QMetaObject::invokeMethod(app, [handler, text] { handler->fatal(text); }, Qt::QueuedConnection);
}

void CDatabaseWorker::fatalSqlError(const QString& message, const QSqlQuery& query)
{
    ++m_failures;
    // A damaged file fails whatever statement comes first: name the file, not the statement.
    QString text = isDamagedDatabase(query.lastError()) || isDamagedDatabase(m_db.lastError())
                       ? tr("The database file '%1' is damaged or is not a database. Pendulo cannot use it: move it "
                            "away (it may hold time not yet synced) and start Pendulo again.\n")
                             .arg(QDir::toNativeSeparators(m_db.databaseName()))
                       : message + QLatin1String(".\n");
    appendErrorTexts(text, query.lastError());
    appendErrorTexts(text, m_db.lastError());
    reportFatal(text);
}

bool CDatabaseWorker::writesRefused(const char* operation)
{
    if (!m_fatal && !m_deps.get<CAbstractErrorHandler>()->hasFatalError())
        return false;
    logWarning(QStringLiteral("Database write refused after a fatal error: %1").arg(QLatin1String(operation)));
    return true;
}

QSqlQuery CDatabaseWorker::newQuery() const
{
    return QSqlQuery(m_db);
}

bool CDatabaseWorker::execQuery(QSqlQuery& query, const QString& message, const QString& queryString)
{
    const bool ok = queryString.isEmpty() ? query.exec() : query.exec(queryString);
    if (!ok)
        fatalSqlError(tr("%1, query: %2").arg(message, queryString), query);
    return ok;
}

bool CDatabaseWorker::execReadQuery(QSqlQuery& query, const QString& queryString)
{
    return execQuery(query, tr("Failed to read data from database"), queryString);
}

bool CDatabaseWorker::execWriteQuery(QSqlQuery& query, const QString& queryString)
{
    return execQuery(query, tr("Failed to write data to database"), queryString);
}

bool CDatabaseWorker::execStatement(const QString& statement, const QString& message)
{
    QSqlQuery query = newQuery();
    if (query.exec(statement))
        return true;
    fatalSqlError(tr("%1, query = %2").arg(message, statement), query);
    return false;
}

bool CDatabaseWorker::prepareQuery(QSqlQuery& query, const QString& queryString)
{
    if (query.prepare(queryString))
        return true;
    fatalSqlError(tr("Failed to prepare query: %1, query = %2").arg(query.lastError().text(), queryString), query);
    return false;
}

bool CDatabaseWorker::prepareAndBind(QSqlQuery& query, const QString& queryString, const QVariantList& values)
{
    if (!prepareQuery(query, queryString))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return true;
}

QVariant CDatabaseWorker::pragmaValue(const QString& name)
{
    QSqlQuery query = newQuery();
    if (!execReadQuery(query, QStringLiteral("PRAGMA ") + name))
        return {};
    return query.next() ? query.value(0) : QVariant();
}

std::optional<QSqlQuery> CDatabaseWorker::reusableQuery(const QString& statement, qsizetype valueCount,
                                                        bool forwardOnly)
{
    std::optional<QSqlQuery> query = m_queries.take(statement, valueCount);
    if (query)
        return query;
    query.emplace(newQuery());
    query->setForwardOnly(forwardOnly);
    if (!prepareQuery(*query, statement))
        return std::nullopt;
    return query;
}

void CDatabaseWorker::keepQuery(const QString& statement, QSqlQuery& query, qsizetype valueCount)
{
    m_queries.give(statement, std::move(query), valueCount);
}

void CDatabaseWorker::forgetQueries()
{
    m_queries.clear();
}

bool CDatabaseWorker::beginTransaction()
{
    if (m_db.transaction())
        return true;
    ++m_failures;
    logWarning(QStringLiteral("Database transaction failed: %1").arg(m_db.lastError().text()));
    return false;
}

bool CDatabaseWorker::commitTransaction()
{
    if (m_db.commit())
        return true;
    ++m_failures;
    logWarning(QStringLiteral("Database commit failed: %1").arg(m_db.lastError().text()));
    m_db.rollback();
    forgetQueries();
    return false;
}

void CDatabaseWorker::rollbackTransaction()
{
    forgetQueries();
    if (!m_db.rollback())
        logWarning(QStringLiteral("Database rollback failed: %1").arg(m_db.lastError().text()));
}

void CDatabaseWorker::inTransaction(const std::function<void()>& body)
{
    if (m_inTransaction) {
        // Part of the transaction that is running; it rolls back on failure.
        body();
        return;
    }
    m_inTransaction = true;
    struct Clear
    {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_inTransaction};

    // Without a transaction the work would not be atomic: leave it undone.
    if (!beginTransaction())
        return;
    const quint64 failuresBefore = m_failures;
    try {
        body();
    } catch (...) {
        rollbackTransaction();
        throw;
    }
    if (m_failures != failuresBefore) {
        logWarning(QStringLiteral("Database transaction rolled back: %1 statement(s) failed")
                       .arg(m_failures - failuresBefore));
        rollbackTransaction();
        return;
    }
    commitTransaction();
}

void CDatabaseWorker::runTransaction(std::function<void()> function)
{
    if (m_inTransaction) {
        // A transaction started from inside another one runs on its own, after
        // the current one and after whatever was queued before it.
        QMetaObject::invokeMethod(this, [this, function] { runTransaction(function); }, Qt::QueuedConnection);
        return;
    }
    if (writesRefused("runTransaction"))
        return;
    inTransaction([&function] {
        if (function)
            function();
    });
}

void CDatabaseWorker::rollback()
{
    forgetQueries();
    if (!m_db.rollback())
        logWarning(QStringLiteral("Database rollback failed: %1").arg(m_db.lastError().text()));
}

void CDatabaseWorker::runQuery(const QString& queryString)
{
    if (writesRefused("runQuery"))
        return;
    // A free statement may change the schema; it also may not run while a
    // kept read is open (VACUUM).
    forgetQueries();
    QSqlQuery query = newQuery();
    if (!query.exec(queryString)) {
        ++m_failures;
        logWarning(QStringLiteral("Database query failed: %1, query: %2").arg(query.lastError().text(), queryString));
    }
}

void CDatabaseWorker::moveToThread(QThread* thread)
{
    // Statements are prepared anew on the thread that uses them.
    forgetQueries();
    QObject::moveToThread(thread);
    QSqlDriver* const driver = m_db.driver();
    if (driver && driver->thread() != thread)
        driver->moveToThread(thread);
}

void CDatabaseWorker::vacuum()
{
    if (writesRefused("vacuum"))
        return;
    emit vacuumStarted(getDatabaseInfo());
    // Receivers on this thread, and calls already queued to the worker, go first.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QElapsedTimer timer;
    timer.start();
    runQuery(QStringLiteral("VACUUM"));
    const SDatabaseInfo info = getDatabaseInfo();
    emit vacuumFinished(info, timer.elapsed());
}

CAbstractDatabaseWorker::SDatabaseInfo CDatabaseWorker::getDatabaseInfo()
{
    SDatabaseInfo info;
    info.pageSize = pragmaValue(QStringLiteral("page_size")).toUInt();
    info.pageCount = pragmaValue(QStringLiteral("page_count")).toUInt();
    info.freelistCount = pragmaValue(QStringLiteral("freelist_count")).toUInt();
    info.size = qint64(info.pageSize) * info.pageCount;
    info.fileInfo = QFileInfo(m_db.databaseName());
    return info;
}
