/*
 * Distributes entries to the registered engines and deletes those engines at the end.
 */
#include "core/logging/QxtLoggerPrivate.h"

#include "core/logging/QxtLoggerEngine.h"

QxtLoggerPrivate::QxtLoggerPrivate() = default;

QxtLoggerPrivate::~QxtLoggerPrivate()
{
    deleteEngines();
}

void QxtLoggerPrivate::deleteEngines()
{
    QHash<QString, QxtLoggerEngine*> taken;
    {
        QMutexLocker lock(&mutex);
        // Emptied before deletion, so a detachLoggerEngine call from an engine's destructor finds
        // nothing to take.
        taken.swap(engines);
    }
    // One engine may be registered under several names: delete it once.
    QList<QxtLoggerEngine*> unique;
    for (QxtLoggerEngine* engine : std::as_const(taken)) {
        if (engine && !unique.contains(engine)) unique.append(engine);
    }
    for (QxtLoggerEngine* engine : unique) {
        engine->closeOutput();
        delete engine;
    }
}

void QxtLoggerPrivate::log(QxtLogger::LogLevel level, const QString& threadId, const QList<QVariant>& parts)
{
    // A copy made under the lock, so the engines write without this method holding the mutex; an
    // engine with two names writes the entry twice.
    QHash<QString, QxtLoggerEngine*> current;
    {
        QMutexLocker lock(&mutex);
        current = engines;
    }
    for (QxtLoggerEngine* engine : std::as_const(current)) {
        if (!engine) continue;
        if (engine->isReady() && engine->isEnabled() && engine->isLevelEnabled(level)) {
            engine->writeFormatted(level, threadId, parts);
        }
    }
}
