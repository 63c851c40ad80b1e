/*
 * Collects reported messages in memory under one mutex, so one thread can report while another
 * reads; readers get copies made under the lock.
 */
#include "support/CRecordingErrorHandler.h"

#include <QThread>

void CRecordingErrorHandler::warning(const QString& message)
{
    QMutexLocker lock(&m_mutex);
    m_warnings << message;
}

void CRecordingErrorHandler::fatal(const QString& message)
{
    QMutexLocker lock(&m_mutex);
    // After fatal("a") and fatal("b"), the message and thread stay those of "a", and "b" is found
    // in ignoredFatals().
    if (m_hasFatal) {
        m_ignored << message;
        return;
    }
    m_hasFatal = true;
    m_fatal = message;
    m_fatalThread = QThread::currentThread();
}

bool CRecordingErrorHandler::hasFatalError() const
{
    QMutexLocker lock(&m_mutex);
    return m_hasFatal;
}

QString CRecordingErrorHandler::fatalMessage() const
{
    QMutexLocker lock(&m_mutex);
    return m_fatal;
}

QThread* CRecordingErrorHandler::fatalThread() const
{
    QMutexLocker lock(&m_mutex);
    return m_fatalThread;
}

QStringList CRecordingErrorHandler::ignoredFatals() const
{
    QMutexLocker lock(&m_mutex);
    return m_ignored;
}

QStringList CRecordingErrorHandler::warnings() const
{
    QMutexLocker lock(&m_mutex);
    return m_warnings;
}
