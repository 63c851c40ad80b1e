#pragma once
#include <QList>
#include <QString>
#include <QVariant>

#include "core/logging/QxtLogger.h"

struct QxtLoggerEnginePrivate;

// An output of the logger. Starts enabled and accepting every level.
class QxtLoggerEngine
{
public:
    QxtLoggerEngine();
    // Leaves the logger's registry, wherever the engine is deleted.
    virtual ~QxtLoggerEngine();

    QxtLoggerEngine(const QxtLoggerEngine&) = delete;
    QxtLoggerEngine& operator=(const QxtLoggerEngine&) = delete;

    virtual void openOutput() = 0;
    virtual void closeOutput() = 0;
    virtual bool isReady() const = 0;
    // threadId: decimal id of the thread that logged the entry.
    virtual void writeFormatted(QxtLogger::LogLevel level, const QString& threadId, const QList<QVariant>& parts) = 0;

    virtual void setEnabled(bool on);
    virtual void setLevelsEnabled(QxtLogger::LogLevels levels, bool on);

    bool isEnabled() const;
    void enable();
    void disable();
    void enableLevels(QxtLogger::LogLevels levels);
    void disableLevels(QxtLogger::LogLevels levels);
    bool isLevelEnabled(QxtLogger::LogLevel level) const;

private:
    QxtLoggerEnginePrivate* m_d;
};
