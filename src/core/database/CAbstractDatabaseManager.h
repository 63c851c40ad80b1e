#pragma once
// The database as every component sees it, callable from any thread: writes
// are posted to the worker's thread, reads run there (blocking a caller on
// another thread), asynchronous reads call back on the receiver's thread.
#include "core/database/CAbstractDatabaseWorker.h"

#include <functional>
#include <memory>
#include <optional>

class CAbstractDatabaseManager : public CAbstractDatabaseWorker
{
    Q_OBJECT

public:
    using CallbackGet = std::function<void(bool, const QList<QVariant>&)>;
    using CallbackGetWhere = std::function<void(bool, const QList<QList<QVariant>>&)>;
    using CallbackSDatabaseInfo = std::function<void(const CAbstractDatabaseWorker::SDatabaseInfo&)>;

    using CAbstractDatabaseWorker::CAbstractDatabaseWorker;

    // Runs work on the worker's thread, behind everything posted before, then
    // deliver(result) on context's thread, queued behind the deliveries of
    // earlier jobs; nothing is delivered once context is gone. work must touch
    // no member of an object of another thread: it reads and writes through
    // this manager (inline there) and returns what it found. On the worker's
    // thread both run at once. Any thread.
    template <typename Result>
    void runAsync(QObject* context, std::function<Result()> work, std::function<void(Result)> deliver)
    {
        auto result = std::make_shared<std::optional<Result>>();
        runJob(
            context, [result, work = std::move(work)] { result->emplace(work()); },
            [result, deliver = std::move(deliver)] {
                if (result->has_value())
                    deliver(std::move(**result));
            });
    }

    // The same without a result.
    virtual void runJob(QObject* context, std::function<void()> work, std::function<void()> deliver) = 0;

    // Calls posted to the worker's thread from other threads that have not
    // run yet: what a stalled database thread still holds at quit. Any thread.
    virtual int queuedCalls() const = 0;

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
