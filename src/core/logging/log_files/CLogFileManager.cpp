#include "core/logging/log_files/CLogFileManager.h"

#include "core/common/DeveloperEnvironment.h"
#include "core/logging/Log.h"
#include "core/logging/log_files/CFileCompressor.h"
#include "core/logging/log_files/LogFiles.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/server/storage/CAbstractFileStorage.h"
#include "core/server/storage/CAbstractUploadFileReply.h"
#include "core/user/CAbstractUserSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

const char* const kFilenameProperty = "filename";

QString logDirectory()
{
    const QString path = logFilePath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

} // namespace

CLogFileManager::CLogFileManager(const Deps& deps, int threadStopTimeoutMs, QObject* parent)
    : QObject(parent)
    , m_deps(deps)
    , m_compressor(new CFileCompressor)
    , m_packerThread(new QThread)
    , m_emails(deps.get<CAbstractUserSession>()->rememberedEmails())
    , m_threadStopTimeoutMs(qMax(0, threadStopTimeoutMs))
{
    m_compressor->moveToThread(m_packerThread);

    connect(this, &CLogFileManager::compress, m_compressor, &CFileCompressor::compress, Qt::QueuedConnection);
    connect(m_compressor, &CFileCompressor::finished, this, &CLogFileManager::onCompressionFinished,
            Qt::QueuedConnection);
    connect(m_compressor, &CFileCompressor::failed, this, &CLogFileManager::onCompressionFailed, Qt::QueuedConnection);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, &CLogFileManager::uploadEmails);

    compressOldLogFile();
    uploadEmails();
}

CLogFileManager::~CLogFileManager()
{
    if (stopPackerThread()) {
        delete m_compressor;
        delete m_packerThread;
        return;
    }
    // Destroying a running thread would abort the process. Leave both to end
    // on their own: the compressor is deleted on its thread as it finishes.
    CFileCompressor* compressor = m_compressor;
    connect(m_packerThread, &QThread::finished, compressor, [compressor] { delete compressor; }, Qt::DirectConnection);
    connect(m_packerThread, &QThread::finished, m_packerThread, &QObject::deleteLater);
}

void CLogFileManager::compressOldLogFile()
{
    if (Util::isTestMode())
        return;

    const QString logPath = logFilePath();
    const QString oldLog = logPath.isEmpty() ? QString() : previousLogFilePath(logPath);
    if (oldLog.isEmpty() || !QFileInfo::exists(oldLog)) {
        logWarning("Old log file is not available");
        return;
    }

    const QString archive = QFileInfo(oldLog).dir().filePath(archiveFileName());
    if (QFileInfo(archive).isFile())
        QFile::remove(archive);

    if (!m_packerThread->isRunning()) {
        m_packerThread->setObjectName(QStringLiteral("Packer Thread"));
        m_packerThread->start(QThread::LowPriority);
    }
    emit compress(oldLog, archive);
}

bool CLogFileManager::stopPackerThread()
{
    if (!m_packerThread->isRunning())
        return true;
    m_packerThread->requestInterruption();
    m_packerThread->quit();
    if (m_packerThread->wait(QDeadlineTimer(m_threadStopTimeoutMs)))
        return true;
    logWarning(QStringLiteral("The packer thread did not stop within %1 ms; it is left to end on its own")
                   .arg(m_threadStopTimeoutMs));
    return false;
}

void CLogFileManager::onCompressionFailed()
{
    logWarning("Failed to compress old log file");
    stopPackerThread();
}

void CLogFileManager::onCompressionFinished(const QString& inputFilename, const QString&)
{
    stopPackerThread();
    QFile::remove(inputFilename);
    if (m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        uploadCompressedLogFiles(compressedLogFiles());
}

QStringList CLogFileManager::compressedLogFiles() const
{
    const QString directory = logDirectory();
    return directory.isEmpty() ? QStringList() : logArchivesIn(directory);
}

void CLogFileManager::uploadCompressedLogFiles(const QStringList& files)
{
    if (m_emails.isEmpty())
        return;
    // The address whose last sign-in is the oldest.
    const QString folder = m_emails.constLast();
    if (folder.isEmpty())
        return;

    const auto storage = m_deps.get<CAbstractFileStorage>();
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        if (data.isEmpty())
            continue;

        CUploadFileRequest request;
        request.type = CUploadFileRequest::kLogArchive;
        request.data = data;
        request.extension = QStringLiteral("gz");
        request.retryAllowed = true;
        request.name = QFileInfo(path).completeBaseName();
        request.folder = folder;

        CAbstractUploadFileReply* reply = storage->upload(request);
        if (!reply)
            continue;
        reply->setProperty(kFilenameProperty, path);
        connect(reply, &CAbstractUploadFileReply::finished, this, [this, reply] { onCompressedLogUploaded(reply); });
        connect(this, &QObject::destroyed, reply, &QObject::deleteLater);
    }
}

void CLogFileManager::onCompressedLogUploaded(CAbstractUploadFileReply* reply)
{
    if (reply->error() != CAbstractUploadFileReply::kNoError) {
        logWarning("Uploading of the compressed log file from the log file manager has failed");
    } else {
        // Only a file this manager handed over, and only if it is still one of its archives.
        const QString path = reply->property(kFilenameProperty).toString();
        const QFileInfo info(path);
        if (!path.isEmpty() && info.isFile() && !info.isSymLink() && isLogArchiveName(info.fileName()))
            QFile::remove(path);
    }
    reply->deleteLater();
}

QByteArray CLogFileManager::emailsFileContent() const
{
    QByteArray content;
    for (const QString& email : m_emails) {
        content.append(email.toLatin1());
        content.append('\n');
    }
    return content;
}

void CLogFileManager::uploadEmails()
{
    if (Util::isTestMode() || m_emailsUploaded)
        return;
    if (m_emails.isEmpty()) {
        m_emailsUploaded = true;
        return;
    }
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        return;

    const QByteArray content = emailsFileContent();
    const auto storage = m_deps.get<CAbstractFileStorage>();
    for (const QString& email : std::as_const(m_emails)) {
        CUploadFileRequest request;
        request.type = CUploadFileRequest::kEmailList;
        request.data = content;
        request.extension = QStringLiteral("txt");
        request.retryAllowed = true;
        request.name = QStringLiteral("emails");
        request.folder = email;

        CAbstractUploadFileReply* reply = storage->upload(request);
        if (!reply)
            continue;
        connect(reply, &CAbstractUploadFileReply::finished, this, [this, reply] { onEmailsUploaded(reply); });
        connect(this, &QObject::destroyed, reply, &QObject::deleteLater);
    }
    m_emailsUploaded = true;
}

void CLogFileManager::onEmailsUploaded(CAbstractUploadFileReply* reply)
{
    if (reply->error() != CAbstractUploadFileReply::kNoError)
        logWarning("Uploading of the email list from the log file manager has failed");
    reply->deleteLater();
}
