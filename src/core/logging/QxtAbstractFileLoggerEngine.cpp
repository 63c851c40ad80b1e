#include "core/logging/QxtAbstractFileLoggerEngine.h"

#include <QFile>

#include "core/logging/LogFormat.h"
#include "core/logging/QxtAbstractFileLoggerEnginePrivate.h"

QxtAbstractFileLoggerEngine::QxtAbstractFileLoggerEngine(const QString& fileName, QIODevice::OpenMode mode)
    : QxtAbstractIOLoggerEngine(nullptr)
    , m_d(new QxtAbstractFileLoggerEnginePrivate)
{
    m_d->setPublic(this);
    m_d->openMode = mode;
    setLogFileName(fileName);
}

QxtAbstractFileLoggerEngine::~QxtAbstractFileLoggerEngine()
{
    QxtAbstractFileLoggerEngine::closeOutput();
    delete m_d;
}

void QxtAbstractFileLoggerEngine::openOutput()
{
    closeOutput();
    if (m_d->logFileName.isEmpty()) return;
    auto* file = new QFile(m_d->logFileName);
    setDevice(file);
    if (file->open(m_d->openMode) && file->isWritable()) {
        enable();
        return;
    }
    const QString reason = file->errorString();
    closeOutput();
    reportFileFailure(QStringLiteral("Cannot open the log file \"%1\": %2").arg(m_d->logFileName, reason));
}

void QxtAbstractFileLoggerEngine::closeOutput()
{
    QIODevice* file = device();
    if (!file) return;
    if (file->isOpen()) file->close();
    delete file;
    setDevice(nullptr);
}

bool QxtAbstractFileLoggerEngine::isReady() const
{
    return device() && device()->isOpen();
}

QString QxtAbstractFileLoggerEngine::logFileName() const
{
    return m_d->logFileName;
}

void QxtAbstractFileLoggerEngine::setLogFileName(const QString& fileName)
{
    if (fileName != m_d->logFileName) m_d->failureReported = false;
    m_d->logFileName = fileName;
    openOutput();
}

void QxtAbstractFileLoggerEngine::reportFileFailure(const QString& what)
{
    if (m_d->failureReported) return;
    m_d->failureReported = true;
    PN::Logging::reportToConsole(what + QStringLiteral("; logging goes on to the console only."));
}
