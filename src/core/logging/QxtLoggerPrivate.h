#pragma once
#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include "core/logging/QxtLogger.h"
#include "core/logging/QxtPrivate.h"

class QxtLoggerEngine;

// The logger's data; a QObject of its own so that entries from other threads
// can be queued to it.
class QxtLoggerPrivate : public QObject, public QxtPrivate<QxtLogger>
{
    Q_OBJECT

public:
    QxtLoggerPrivate();
    ~QxtLoggerPrivate() override;

    // Closes and deletes every registered engine; the registry is empty after.
    void deleteEngines();

    QHash<QString, QxtLoggerEngine*> engines;
    mutable QRecursiveMutex mutex;

public slots:
    // Hands the entry to every ready, enabled engine that accepts level.
    void log(QxtLogger::LogLevel level, const QString& threadId, const QList<QVariant>& parts);
};
