#pragma once
// The database's operations as every thread may reach them. The slots are
// also invoked by name across threads, so their names, order and parameter
// type names are part of the interface.
#include <QFileInfo>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class QThread;

class CAbstractDatabaseWorker : public QObject
{
    Q_OBJECT

public:
    struct SDatabaseInfo
    {
        quint32 pageSize = 0;
        quint32 pageCount = 0;
        quint32 freelistCount = 0;
        qint64 size = 0; // pageSize * pageCount, free pages included
        QFileInfo fileInfo;
    };

    struct SColumnInfo
    {
        QString name;
        QString type;
        bool primaryKey = false;
    };
    using STableInfo = QVector<SColumnInfo>;

    using QObject::QObject;
    ~CAbstractDatabaseWorker() override = default;

    // Runs call on the current thread; fatal reports raised during it are
    // returned (the first one) instead of being delivered, so that a caller
    // blocked on this thread can deliver them once it runs again.
    virtual QString collectFatal(const std::function<void()>& call)
    {
        call();
        return {};
    }

signals:
    void vacuumStarted(const CAbstractDatabaseWorker::SDatabaseInfo& dbInfo);
    void vacuumFinished(const CAbstractDatabaseWorker::SDatabaseInfo& dbInfo, qint64 elapsed);

public slots:
    virtual void createTable(const QString& tableName, const QString& idColumn, const QStringList& fields,
                             const QStringList& types, const int version = 1) = 0;
    virtual void truncateTable(const QString& tableName) = 0;
    virtual void dropTable(const QString& tableName) = 0;
    virtual bool tableExists(const QString& tableName) = 0;
    virtual STableInfo getTableInfo(const QString& tableName) = 0;
    virtual void addColumn(const QString& tableName, const QString& columnName, const QString& type) = 0;
    virtual void updateColumns(const QString& tableName, const QStringList& fields, const QStringList& types,
                               const QStringList& columnsToCopy, const int version) = 0;
    virtual void moveTable(const QString& from, const QString& to, const QStringList& fields,
                           const QStringList& types, const QStringList& columnsToCopy, const int version) = 0;
    virtual void put(const QString& tableName, const QStringList& fields, const QVariantList& values) = 0;
    virtual void put(const QString& tableName, const QStringList& fields, const QList<QVariantList>& values) = 0;
    virtual void update(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                        const QStringList& fields, const QVariantList& values,
                        const QString& condition = QString()) = 0;
    virtual bool get(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                     const QStringList& fields, QVariantList& values) = 0;
    virtual bool get(const QString& tableName, const QStringList& fields, QList<QVariantList>& values,
                     const QString& where = QString()) = 0;
    virtual void remove(const QString& tableName, const QString& idColumn, const QVariant& idValue) = 0;
    virtual void remove(const QString& tableName, const QString& idColumn, const QStringList& idValues) = 0;
    virtual void removeNotIn(const QString& tableName, const QString& idColumn, const QStringList& idValues) = 0;
    virtual void runQuery(const QString& queryString) = 0;
    virtual void runTransaction(std::function<void()> function) = 0;
    virtual void rollback() = 0;
    virtual void moveToThread(QThread* thread) = 0;
    virtual void vacuum() = 0;
    virtual QVariantList getTableMetadata(const QString& tableName) = 0;
    virtual void removeTableMetadata(const QString& tableName) = 0;
    virtual int getTableVersion(const QString& tableName) = 0;
    virtual void renameTable(const QString& oldTableName, const QString& newTableName) = 0;
    virtual SDatabaseInfo getDatabaseInfo() = 0;

    // Forms whose condition carries "?" placeholders; conditionValues are bound
    // to them in order, after the other values. Text that comes from outside
    // the program goes into a condition only this way.
    virtual void update(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                        const QStringList& fields, const QVariantList& values, const QString& condition,
                        const QVariantList& conditionValues) = 0;
    virtual bool get(const QString& tableName, const QStringList& fields, QList<QVariantList>& values,
                     const QString& where, const QVariantList& whereValues) = 0;
    // Deletes the rows that satisfy where (not empty).
    virtual void removeWhere(const QString& tableName, const QString& where, const QVariantList& whereValues) = 0;
};

Q_DECLARE_METATYPE(CAbstractDatabaseWorker::SDatabaseInfo)
Q_DECLARE_METATYPE(CAbstractDatabaseWorker::STableInfo)
Q_DECLARE_METATYPE(std::function<void()>)
