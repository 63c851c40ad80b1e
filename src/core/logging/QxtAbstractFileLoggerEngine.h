#pragma once
#include <QIODevice>
#include <QString>

#include "core/logging/QxtAbstractIOLoggerEngine.h"

struct QxtAbstractFileLoggerEnginePrivate;

// An engine whose device is a file it opens itself, at construction and on
// every new file name.
class QxtAbstractFileLoggerEngine : public QxtAbstractIOLoggerEngine
{
public:
    QxtAbstractFileLoggerEngine(const QString& fileName, QIODevice::OpenMode mode);
    ~QxtAbstractFileLoggerEngine() override;

    void openOutput() override;
    void closeOutput() override;
    bool isReady() const override;

    QString logFileName() const;
    // Closes the current file, then opens the new one.
    void setLogFileName(const QString& fileName);

protected:
    // Reports on standard error that the file cannot be opened or written;
    // only the first failure per file name is reported.
    void reportFileFailure(const QString& what);

private:
    QxtAbstractFileLoggerEnginePrivate* m_d;
};
