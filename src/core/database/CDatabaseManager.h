#pragma once
// Forwards every database operation to the worker on the worker's thread.
#include "core/common/CAbstractErrorHandler.h"
#include "core/database/CAbstractDatabaseManager.h"

#include <di++/di++>

#include <atomic>
#include <memory>

class CDatabaseManager : public CAbstractDatabaseManager
{
    Q_OBJECT

public:
    explicit CDatabaseManager(di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker> deps);

public slots:
    void createTable(const QString& tableName, const QString& idColumn, const QStringList& fields,
                     const QStringList& types, const int version = 1) override;
    void truncateTable(const QString& tableName) override;
    void dropTable(const QString& tableName) override;
    bool tableExists(const QString& tableName) override;
    STableInfo getTableInfo(const QString& tableName) override;
    void addColumn(const QString& tableName, const QString& columnName, const QString& type) override;
    void updateColumns(const QString& tableName, const QStringList& fields, const QStringList& types,
                       const QStringList& columnsToCopy, const int version) override;
    void moveTable(const QString& from, const QString& to, const QStringList& fields, const QStringList& types,
                   const QStringList& columnsToCopy, const int version) override;
    void put(const QString& tableName, const QStringList& fields, const QVariantList& values) override;
    void put(const QString& tableName, const QStringList& fields, const QList<QVariantList>& values) override;
    void update(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                const QStringList& fields, const QVariantList& values,
                const QString& condition = QString()) override;
    bool get(const QString& tableName, const QString& idColumn, const QVariant& idValue, const QStringList& fields,
             QVariantList& values) override;
    bool get(const QString& tableName, const QStringList& fields, QList<QVariantList>& values,
             const QString& where = QString()) override;
    void remove(const QString& tableName, const QString& idColumn, const QVariant& idValue) override;
    void remove(const QString& tableName, const QString& idColumn, const QStringList& idValues) override;
    void removeNotIn(const QString& tableName, const QString& idColumn, const QStringList& idValues) override;
    void runQuery(const QString& queryString) override;
    void runTransaction(std::function<void()> function) override;
    void rollback() override;
    // Moves the manager itself; the worker moves through worker().
    void moveToThread(QThread* thread) override;
    void vacuum() override;
    QVariantList getTableMetadata(const QString& tableName) override;
    void removeTableMetadata(const QString& tableName) override;
    int getTableVersion(const QString& tableName) override;
    void renameTable(const QString& oldTableName, const QString& newTableName) override;
    SDatabaseInfo getDatabaseInfo() override;

    void update(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                const QStringList& fields, const QVariantList& values, const QString& condition,
                const QVariantList& conditionValues) override;
    bool get(const QString& tableName, const QStringList& fields, QList<QVariantList>& values,
             const QString& where, const QVariantList& whereValues) override;
    void removeWhere(const QString& tableName, const QString& where, const QVariantList& whereValues) override;

    CAbstractDatabaseWorker* worker() override;
    void runJob(QObject* context, std::function<void()> work, std::function<void()> deliver) override;
    int queuedCalls() const override { return m_queued->load(); }
    void getAsync(QObject* dest, const QString& tableName, const QString& idColumn, const QVariant& idValue,
                  const QStringList& fields, CallbackGet callback) override;
    void getAsync(QObject* dest, const QString& tableName, const QStringList& fields, CallbackGetWhere callback,
                  const QString& where = QString()) override;
    void getAsyncDatabaseInfo(QObject* dest, CallbackSDatabaseInfo callback) override;
    void getAsync(QObject* dest, const QString& tableName, const QStringList& fields, CallbackGetWhere callback,
                  const QString& where, const QVariantList& whereValues) override;

private:
    // The worker, or null after reporting that there is none.
    CAbstractDatabaseWorker* workerOrFatal();
    // Runs call on the worker's thread: at once there, else queued.
    template <typename Call>
    void post(Call call);
    // Runs call on the worker's thread and waits for it; false when it could
    // not be run. A fatal error raised meanwhile is reported after the wait.
    bool runBlocking(const std::function<void()>& call, CAbstractDatabaseWorker* worker);
    template <typename Result>
    Result read(Result defaultResult, const std::function<Result(CAbstractDatabaseWorker*)>& call);
    template <typename Result>
    void readAsync(QObject* dest, std::function<Result(CAbstractDatabaseWorker*)> read,
                   std::function<void(const Result&)> deliver);

    // Queues call behind everything posted to the worker before, counted in
    // m_queued until it runs.
    void queue(CAbstractDatabaseWorker* worker, std::function<void()> call);

    di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker> m_deps;
    // Shared with the queued calls, which may outlive the manager.
    std::shared_ptr<std::atomic<int>> m_queued = std::make_shared<std::atomic<int>>(0);
};
