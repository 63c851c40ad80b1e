#pragma once
#include <QString>

#include "core/logging/QxtAbstractFileLoggerEngine.h"

struct QxtBasicFileLoggerEnginePrivate;

// The log file's engine: appends every entry, unbuffered, so that all that was
// logged before a crash is in the file.
class QxtBasicFileLoggerEngine : public QxtAbstractFileLoggerEngine
{
public:
    explicit QxtBasicFileLoggerEngine(const QString& fileName);
    ~QxtBasicFileLoggerEngine() override;

    QString dateFormat() const;
    void setDateFormat(const QString& format);

    void writeFormatted(QxtLogger::LogLevel level, const QString& threadId, const QList<QVariant>& parts) override;

protected:
    void writeToFile(const QString& levelWord, const QString& threadId, const QList<QVariant>& parts);

private:
    QxtBasicFileLoggerEnginePrivate* m_d;
};
