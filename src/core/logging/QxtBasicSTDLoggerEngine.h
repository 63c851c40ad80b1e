#pragma once
#include <QTextStream>

#include "core/logging/QxtLoggerEngine.h"

struct QxtBasicSTDLoggerEnginePrivate;

// The console engine: information to standard output, debug output and
// errors to standard error; every entry is followed by an empty line.
class QxtBasicSTDLoggerEngine : public QxtLoggerEngine
{
public:
    QxtBasicSTDLoggerEngine();
    ~QxtBasicSTDLoggerEngine() override;

    void openOutput() override {}
    void closeOutput() override {}
    bool isReady() const override { return true; }
    void writeFormatted(QxtLogger::LogLevel level, const QString& threadId, const QList<QVariant>& parts) override;

    // Hides the engine's setter for callers that hold this class: warnings and
    // worse stay on. The logger's level operations use the engine's own setter.
    void setLevelsEnabled(int levels, bool on);

protected:
    void writeToStderr(const QString& levelWord, const QString& threadId, const QList<QVariant>& parts);
    void writeToStdout(const QString& levelWord, const QString& threadId, const QList<QVariant>& parts);
    void writeToStream(QTextStream& stream, const QString& levelWord, const QString& threadId,
                       const QList<QVariant>& parts);

private:
    QxtBasicSTDLoggerEnginePrivate* m_d;
};
