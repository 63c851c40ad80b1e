#include "core/database/CDatabaseManager.h"

#include "core/database/CAsyncReadRelay.h"
#include "core/logging/Log.h"

#include <QCoreApplication>
#include <QThread>

CDatabaseManager::CDatabaseManager(di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker> deps)
    : m_deps(deps)
{
    if (CAbstractDatabaseWorker* const w = m_deps.get<CAbstractDatabaseWorker>().get()) {
        connect(w, &CAbstractDatabaseWorker::vacuumStarted, this, &CAbstractDatabaseWorker::vacuumStarted);
        connect(w, &CAbstractDatabaseWorker::vacuumFinished, this, &CAbstractDatabaseWorker::vacuumFinished);
    }
}

CAbstractDatabaseWorker* CDatabaseManager::worker()
{
    return m_deps.get<CAbstractDatabaseWorker>().get();
}

CAbstractDatabaseWorker* CDatabaseManager::workerOrFatal()
{
    CAbstractDatabaseWorker* const w = worker();
    if (!w)
        m_deps.get<CAbstractErrorHandler>()->fatal(QStringLiteral("Database worker is not created!"));
    return w;
}

template <typename Call>
void CDatabaseManager::post(Call call)
{
    CAbstractDatabaseWorker* const w = workerOrFatal();
    if (!w)
        return;
    // On the worker's thread the call runs now (what an automatic connection
    // would do, without wrapping it for the event system: a transaction's
    // function writes row by row this way).
    if (QThread::currentThread() == w->thread()) {
        call(w);
        return;
    }
    queue(w, [w, call = std::move(call)] { call(w); });
}

void CDatabaseManager::queue(CAbstractDatabaseWorker* w, std::function<void()> call)
{
    ++*m_queued;
    // The worker as context: the call is queued behind everything posted
    // before and dropped with the worker.
    QMetaObject::invokeMethod(
        w,
        [queued = m_queued, call = std::move(call)] {
            --*queued;
            call();
        },
        Qt::QueuedConnection);
}

bool CDatabaseManager::runBlocking(const std::function<void()>& call, CAbstractDatabaseWorker* w)
{
    QThread* const thread = w->thread();
    QCoreApplication* const app = QCoreApplication::instance();
    if (!thread || (app && thread != app->thread() && !thread->isRunning())) {
        logWarning("Database thread is not running, the read is not served");
        return false;
    }
    QString fatal;
    const bool invoked = QMetaObject::invokeMethod(
        w, [w, &call, &fatal] { fatal = w->collectFatal(call); }, Qt::BlockingQueuedConnection);
    // Reported here, after the worker's thread let this one go: reported from
    // there, the error handler would wait for this thread while it waited for
    // the worker.
    if (!fatal.isEmpty())
        m_deps.get<CAbstractErrorHandler>()->fatal(fatal);
    return invoked;
}

template <typename Result>
Result CDatabaseManager::read(Result defaultResult, const std::function<Result(CAbstractDatabaseWorker*)>& call)
{
    CAbstractDatabaseWorker* const w = workerOrFatal();
    if (!w)
        return defaultResult;
    if (QThread::currentThread() == w->thread())
        return call(w);
    // The caller waits for the worker's thread: the program reads through
    // jobs, so this is a misplaced call.
    logWarning("Database called from invalid thread!");
    Result result = defaultResult;
    Result served = defaultResult;
    if (runBlocking([&] { served = call(w); }, w))
        result = served;
    return result;
}

template <typename Result>
void CDatabaseManager::readAsync(QObject* dest, std::function<Result(CAbstractDatabaseWorker*)> read,
                                 std::function<void(const Result&)> deliver)
{
    CAbstractDatabaseWorker* const w = workerOrFatal();
    if (!w || !dest)
        return;
    auto result = std::make_shared<Result>();
    // The relay never receives events; it is deleted with the worker's call.
    auto relay = std::make_shared<CAsyncReadRelay>();
    QObject::connect(relay.get(), &CAsyncReadRelay::ready, dest,
                     [result, deliver = std::move(deliver)] { deliver(*result); }, Qt::QueuedConnection);
    queue(w, [w, relay, result, read = std::move(read)] {
        *result = read(w);
        emit relay->ready();
    });
}

void CDatabaseManager::runJob(QObject* context, std::function<void()> work, std::function<void()> deliver)
{
    CAbstractDatabaseWorker* const w = workerOrFatal();
    if (!w || !context)
        return;
    if (QThread::currentThread() == w->thread()) {
        work();
        if (context->thread() == QThread::currentThread())
            deliver();
        else
            QMetaObject::invokeMethod(context, std::move(deliver), Qt::QueuedConnection);
        return;
    }
    // The relay never receives events; it is deleted with the worker's call.
    auto relay = std::make_shared<CAsyncReadRelay>();
    QObject::connect(relay.get(), &CAsyncReadRelay::ready, context, std::move(deliver), Qt::QueuedConnection);
    queue(w, [relay, work = std::move(work)] {
        work();
        emit relay->ready();
    });
}

// Operations without a result.

void CDatabaseManager::createTable(const QString& tableName, const QString& idColumn, const QStringList& fields,
                                   const QStringList& types, const int version)
{
    post([=](CAbstractDatabaseWorker* w) { w->createTable(tableName, idColumn, fields, types, version); });
}

void CDatabaseManager::truncateTable(const QString& tableName)
{
    post([=](CAbstractDatabaseWorker* w) { w->truncateTable(tableName); });
}

void CDatabaseManager::dropTable(const QString& tableName)
{
    post([=](CAbstractDatabaseWorker* w) { w->dropTable(tableName); });
}

void CDatabaseManager::addColumn(const QString& tableName, const QString& columnName, const QString& type)
{
    post([=](CAbstractDatabaseWorker* w) { w->addColumn(tableName, columnName, type); });
}

void CDatabaseManager::updateColumns(const QString& tableName, const QStringList& fields, const QStringList& types,
                                     const QStringList& columnsToCopy, const int version)
{
    post([=](CAbstractDatabaseWorker* w) { w->updateColumns(tableName, fields, types, columnsToCopy, version); });
}

void CDatabaseManager::moveTable(const QString& from, const QString& to, const QStringList& fields,
                                 const QStringList& types, const QStringList& columnsToCopy, const int version)
{
    post([=](CAbstractDatabaseWorker* w) { w->moveTable(from, to, fields, types, columnsToCopy, version); });
}

void CDatabaseManager::put(const QString& tableName, const QStringList& fields, const QVariantList& values)
{
    post([=](CAbstractDatabaseWorker* w) { w->put(tableName, fields, values); });
}

void CDatabaseManager::put(const QString& tableName, const QStringList& fields, const QList<QVariantList>& values)
{
    post([=](CAbstractDatabaseWorker* w) { w->put(tableName, fields, values); });
}

void CDatabaseManager::update(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                              const QStringList& fields, const QVariantList& values, const QString& condition)
{
    post([=](CAbstractDatabaseWorker* w) { w->update(tableName, idColumn, idValue, fields, values, condition); });
}

void CDatabaseManager::update(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                              const QStringList& fields, const QVariantList& values, const QString& condition,
                              const QVariantList& conditionValues)
{
    post([=](CAbstractDatabaseWorker* w) {
        w->update(tableName, idColumn, idValue, fields, values, condition, conditionValues);
    });
}

void CDatabaseManager::remove(const QString& tableName, const QString& idColumn, const QVariant& idValue)
{
    post([=](CAbstractDatabaseWorker* w) { w->remove(tableName, idColumn, idValue); });
}

void CDatabaseManager::remove(const QString& tableName, const QString& idColumn, const QStringList& idValues)
{
    post([=](CAbstractDatabaseWorker* w) { w->remove(tableName, idColumn, idValues); });
}

void CDatabaseManager::removeNotIn(const QString& tableName, const QString& idColumn, const QStringList& idValues)
{
    post([=](CAbstractDatabaseWorker* w) { w->removeNotIn(tableName, idColumn, idValues); });
}

void CDatabaseManager::removeWhere(const QString& tableName, const QString& where, const QVariantList& whereValues)
{
    post([=](CAbstractDatabaseWorker* w) { w->removeWhere(tableName, where, whereValues); });
}

void CDatabaseManager::runQuery(const QString& queryString)
{
    post([=](CAbstractDatabaseWorker* w) { w->runQuery(queryString); });
}

void CDatabaseManager::runTransaction(std::function<void()> function)
{
    post([function = std::move(function)](CAbstractDatabaseWorker* w) { w->runTransaction(function); });
}

void CDatabaseManager::rollback()
{
    post([](CAbstractDatabaseWorker* w) { w->rollback(); });
}

void CDatabaseManager::moveToThread(QThread* thread)
{
    QObject::moveToThread(thread);
}

void CDatabaseManager::vacuum()
{
    post([](CAbstractDatabaseWorker* w) { w->vacuum(); });
}

void CDatabaseManager::removeTableMetadata(const QString& tableName)
{
    post([=](CAbstractDatabaseWorker* w) { w->removeTableMetadata(tableName); });
}

void CDatabaseManager::renameTable(const QString& oldTableName, const QString& newTableName)
{
    post([=](CAbstractDatabaseWorker* w) { w->renameTable(oldTableName, newTableName); });
}

// Operations with a result.

bool CDatabaseManager::tableExists(const QString& tableName)
{
    return read<bool>(false, [&](CAbstractDatabaseWorker* w) { return w->tableExists(tableName); });
}

CAbstractDatabaseWorker::STableInfo CDatabaseManager::getTableInfo(const QString& tableName)
{
    return read<STableInfo>({}, [&](CAbstractDatabaseWorker* w) { return w->getTableInfo(tableName); });
}

bool CDatabaseManager::get(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                           const QStringList& fields, QVariantList& values)
{
    return read<bool>(false, [&](CAbstractDatabaseWorker* w) {
        return w->get(tableName, idColumn, idValue, fields, values);
    });
}

bool CDatabaseManager::get(const QString& tableName, const QStringList& fields, QList<QVariantList>& values,
                           const QString& where)
{
    return read<bool>(false, [&](CAbstractDatabaseWorker* w) { return w->get(tableName, fields, values, where); });
}

bool CDatabaseManager::get(const QString& tableName, const QStringList& fields, QList<QVariantList>& values,
                           const QString& where, const QVariantList& whereValues)
{
    return read<bool>(false, [&](CAbstractDatabaseWorker* w) {
        return w->get(tableName, fields, values, where, whereValues);
    });
}

QVariantList CDatabaseManager::getTableMetadata(const QString& tableName)
{
    return read<QVariantList>({}, [&](CAbstractDatabaseWorker* w) { return w->getTableMetadata(tableName); });
}

int CDatabaseManager::getTableVersion(const QString& tableName)
{
    return read<int>(-1, [&](CAbstractDatabaseWorker* w) { return w->getTableVersion(tableName); });
}

CAbstractDatabaseWorker::SDatabaseInfo CDatabaseManager::getDatabaseInfo()
{
    return read<SDatabaseInfo>({}, [](CAbstractDatabaseWorker* w) { return w->getDatabaseInfo(); });
}

// Asynchronous reads.

void CDatabaseManager::getAsync(QObject* dest, const QString& tableName, const QString& idColumn,
                                const QVariant& idValue, const QStringList& fields, CallbackGet callback)
{
    using Row = std::pair<bool, QVariantList>;
    CAbstractDatabaseWorker* const w = workerOrFatal();
    if (!w)
        return;
    const auto readRow = [=](CAbstractDatabaseWorker* worker) {
        Row row;
        row.first = worker->get(tableName, idColumn, idValue, fields, row.second);
        return row;
    };
    if (QThread::currentThread() == w->thread()) {
        const Row row = readRow(w);
        callback(row.first, row.second);
        return;
    }
    readAsync<Row>(dest, readRow, [callback](const Row& row) { callback(row.first, row.second); });
}

void CDatabaseManager::getAsync(QObject* dest, const QString& tableName, const QStringList& fields,
                                CallbackGetWhere callback, const QString& where)
{
    getAsync(dest, tableName, fields, std::move(callback), where, {});
}

void CDatabaseManager::getAsync(QObject* dest, const QString& tableName, const QStringList& fields,
                                CallbackGetWhere callback, const QString& where, const QVariantList& whereValues)
{
    using Rows = std::pair<bool, QList<QVariantList>>;
    CAbstractDatabaseWorker* const w = workerOrFatal();
    if (!w)
        return;
    const auto readRows = [=](CAbstractDatabaseWorker* worker) {
        Rows rows;
        rows.first = worker->get(tableName, fields, rows.second, where, whereValues);
        return rows;
    };
    if (QThread::currentThread() == w->thread()) {
        const Rows rows = readRows(w);
        callback(rows.first, rows.second);
        return;
    }
    readAsync<Rows>(dest, readRows, [callback](const Rows& rows) { callback(rows.first, rows.second); });
}

void CDatabaseManager::getAsyncDatabaseInfo(QObject* dest, CallbackSDatabaseInfo callback)
{
    CAbstractDatabaseWorker* const w = workerOrFatal();
    if (!w)
        return;
    if (QThread::currentThread() == w->thread()) {
        logWarning("There's no need to call database async from same thread as database");
        callback(w->getDatabaseInfo());
        return;
    }
    readAsync<SDatabaseInfo>(
        dest, [](CAbstractDatabaseWorker* worker) { return worker->getDatabaseInfo(); },
        [callback](const SDatabaseInfo& info) { callback(info); });
}
