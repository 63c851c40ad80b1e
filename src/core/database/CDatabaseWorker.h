#pragma once
// Owns the process's one SQLite connection (Qt's default connection); every
// SQL statement of the program runs here, on the worker's thread.
#include "core/common/CAbstractErrorHandler.h"
#include "core/database/CAbstractDatabaseWorker.h"
#include "core/database/CPreparedQueryCache.h"

#include <di++/di++>

#include <QSqlDatabase>

#include <atomic>
#include <optional>

class QSqlQuery;

class CDatabaseWorker : public CAbstractDatabaseWorker
{
    Q_OBJECT

public:
    CDatabaseWorker(const QString& storageDirectory, di::Deps<CAbstractErrorHandler> deps);
    ~CDatabaseWorker() override;

    QString collectFatal(const std::function<void()>& call) override;

    // "Pendulo.db", or the value of PN_SQLITE_DB_PATH when it is set and not empty.
    static QString databaseFileName();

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

private:
    // Connection set-up and reporting.
    void openDatabase(const QString& storageDirectory);
    void lockDatabase();
    void migrateAutoVacuum();
    void reportFatal(const QString& text);
    void fatalSqlError(const QString& message, const QSqlQuery& query);
    bool writesRefused(const char* operation);
    QSqlQuery newQuery() const;
    bool execQuery(QSqlQuery& query, const QString& message, const QString& queryString);
    bool execReadQuery(QSqlQuery& query, const QString& queryString);
    bool execWriteQuery(QSqlQuery& query, const QString& queryString);
    bool execStatement(const QString& statement, const QString& message);
    bool prepareQuery(QSqlQuery& query, const QString& queryString);
    bool prepareAndBind(QSqlQuery& query, const QString& queryString, const QVariantList& values);
    QVariant pragmaValue(const QString& name);
    // The per-row statements reuse their prepared queries. reusableQuery gives
    // the query kept from the statement's last run when that bound valueCount
    // values, else a fresh one prepared now (a failure is reported as by
    // prepareQuery, and nothing is given). keepQuery keeps a query after a
    // successful run; a failed one is dropped.
    std::optional<QSqlQuery> reusableQuery(const QString& statement, qsizetype valueCount, bool forwardOnly = false);
    void keepQuery(const QString& statement, QSqlQuery& query, qsizetype valueCount);
    // Statements prepared before a schema change or a rollback may name what
    // no longer exists: they are prepared afresh afterwards.
    void forgetQueries();

    // Transactions. begin/commit report a refused BEGIN or COMMIT as a warning.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();
    // Runs body in a transaction of its own unless one is open already; rolls
    // back when a statement failed.
    void inTransaction(const std::function<void()>& body);

    // Tables.
    void checkTableCompatibility(const QString& tableName, const QString& idColumn, const QStringList& fields,
                                 const QStringList& types);
    void fatalIncompatibleTable(const QString& tableName, const QString& reason);
    void setTableMetadata(const QString& tableName, const QVariantList& values);
    void moveTableRows(const QString& from, const QString& to, const QStringList& fields, const QStringList& types,
                       const QStringList& columnsToCopy, const int version);

    // Rows.
    bool readRows(const QString& statement, const QVariantList& bindValues, int fieldCount,
                  QList<QVariantList>& values);
    void putChunk(const QString& tableName, const QStringList& fields, const QList<QVariantList>& rows,
                  qsizetype first, qsizetype count);
    void removeList(const QString& tableName, const QString& idColumn, const QStringList& idValues, bool notIn);

    di::Deps<CAbstractErrorHandler> m_deps;
    QSqlDatabase m_db;
    CPreparedQueryCache m_queries;
    // The text of the last one-row put: rows written one by one name the same
    // table and fields, and building the text costs more than comparing them.
    struct SPutStatement
    {
        QString tableName;
        QStringList fields;
        QString statement;
    } m_lastPut;
    // Set while a transaction's function runs.
    bool m_inTransaction = false;
    // Every failed statement, fatal or not; a transaction compares it before
    // and after its work.
    quint64 m_failures = 0;
    // After the first fatal report no write runs any more.
    std::atomic_bool m_fatal = false;
    // Set while a blocked caller waits for this thread (collectFatal).
    QString* m_collectedFatal = nullptr;
};
