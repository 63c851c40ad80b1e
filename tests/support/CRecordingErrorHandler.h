#pragma once
// Records what reaches the error handler, from any thread. Like the real
// handler, only the first fatal error is handled; later ones are kept apart.
#include "core/common/CAbstractErrorHandler.h"

#include <QMutex>
#include <QStringList>

class QThread;

class CRecordingErrorHandler : public CAbstractErrorHandler
{
public:
    void warning(const QString& message) override;
    void fatal(const QString& message) override;
    bool hasFatalError() const override;

    // The handled fatal error (empty when none) and the thread it came on.
    QString fatalMessage() const;
    QThread* fatalThread() const;
    QStringList ignoredFatals() const;
    QStringList warnings() const;

private:
    mutable QMutex m_mutex;
    QString m_fatal;
    QThread* m_fatalThread = nullptr;
    bool m_hasFatal = false;
    QStringList m_ignored;
    QStringList m_warnings;
};
