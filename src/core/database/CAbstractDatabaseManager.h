#pragma once
// The database as every component sees it, callable from any thread: writes
// are posted to the worker's thread, reads run there (blocking a caller on
// another thread), asynchronous reads call back on the receiver's thread.
#include "core/database/CAbstractDatabaseWorker.h"

class CAbstractDatabaseManager : public CAbstractDatabaseWorker
{
    Q_OBJECT

public:
    using CallbackGet = std::function<void(bool, const QList<QVariant>&)>;
    using CallbackGetWhere = std::function<void(bool, const QList<QList<QVariant>>&)>;
    using CallbackSDatabaseInfo = std::function<void(const CAbstractDatabaseWorker::SDatabaseInfo&)>;

    using CAbstractDatabaseWorker::CAbstractDatabaseWorker;

    // A read from a thread other than the worker's waits for the worker's
    // thread and is logged as misplaced, unless such reads are expected (the
    // main thread while no user is signed in or one signs in). Any thread.
    virtual void setForeignReadsExpected(bool expected) = 0;

public slots:
    virtual CAbstractDatabaseWorker* worker() = 0;
    virtual void getAsync(QObject* dest, const QString& tableName, const QString& idColumn, const QVariant& idValue,
                          const QStringList& fields, CallbackGet callback) = 0;
    virtual void getAsync(QObject* dest, const QString& tableName, const QStringList& fields,
                          CallbackGetWhere callback, const QString& where = QString()) = 0;
    virtual void getAsyncDatabaseInfo(QObject* dest, CallbackSDatabaseInfo callback) = 0;
    // The same with "?" placeholders in where, bound to whereValues in order.
    virtual void getAsync(QObject* dest, const QString& tableName, const QStringList& fields,
                          CallbackGetWhere callback, const QString& where, const QVariantList& whereValues) = 0;
};
