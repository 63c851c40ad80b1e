/*
 * Posts one report at a time and cleans up the minidump directory. The upload locks the
 * description, reads it, builds a multipart form from minidump, log archive and fields, and waits
 * for the answer in a local event loop. A successful upload removes the report's files; a failed
 * one leaves them, and pendingReports lists them for another attempt. One deadline is shared by
 * the uploads of an object: if it allows 30 s and the first report takes 12, the second has 18
 * left.
 */
#include "core/logging/crash_reporting/uploader/CCrashReportUploader.h"

#include "core/logging/crash_reporting/CrashData.h"
#include "core/logging/crash_reporting/CrashReportFile.h"
#include "core/logging/log_files/CFileCompressor.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QTimer>

#include <cstdio>
#include <sys/file.h>

namespace {

void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QHttpPart filePart(const QByteArray& name, const QString& path, const QByteArray& contentType, QHttpMultiPart* owner)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"") + name + "\"; filename=\""
                       + QFileInfo(path).fileName().toUtf8() + "\"");
    part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // The form reads the device while sending, so the file must live as long as the form; making
    // the form its parent ensures that.
    auto* file = new QFile(path, owner);
    file->open(QIODevice::ReadOnly);
    part.setBodyDevice(file);
    return part;
}

} // namespace

CCrashReportUploader::CCrashReportUploader(QDeadlineTimer deadline, QObject* parent)
    : QObject(parent), m_deadline(deadline)
{
}

bool CCrashReportUploader::makeLogArchive(const QString& logFile, const QString& archive)
{
    // An archive from an earlier attempt is used again, so a retry sends the log as it was then
    // and not what later runs have written to it.
    if (QFileInfo::exists(archive))
        return true;
    if (logFile.isEmpty() || !QFileInfo(logFile).isFile())
        return false;
    CFileCompressor compressor;
    return compressor.compress(logFile, archive);
}

bool CCrashReportUploader::upload(const QString& reportPath)
{
    // One uploader per report: a start that retries while the crash's own
    // uploader still runs leaves it alone.
    QFile lock(reportPath);
    // LOCK_NB makes a second uploader return at once instead of waiting. The lock lasts until this
    // QFile closes at the end of the function, so it covers the upload and the removal of the
    // files.
    if (!lock.open(QIODevice::ReadOnly) || ::flock(lock.handle(), LOCK_EX | LOCK_NB) != 0)
        return false;

    const PN::CrashReporting::SCrashReportFile report = PN::CrashReporting::readCrashReportFile(reportPath);
    // Without its minidump or fields a report can never be sent, so it is deleted rather than
    // retried at each start.
    if (!report.ok || !QFileInfo::exists(report.minidumpPath)) {
        say(QStringLiteral("Crash report %1 is incomplete: removed").arg(reportPath));
        QFile::remove(report.minidumpPath);
        QFile::remove(report.logArchivePath);
        QFile::remove(reportPath);
        return false;
    }
    const QString shownUrl = PN::CrashReporting::maskedUploadUrl(report.uploadUrl);

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(filePart("upload_file_minidump", report.minidumpPath, "application/octet-stream", form));
    if (makeLogArchive(report.logFilePath, report.logArchivePath))
        form->append(filePart("log", report.logArchivePath, "application/gzip", form));
    else
        say(QStringLiteral("Breakpad crash catcher: could not attach a log file to the crash report request"));
    for (const auto& [name, value] : report.fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"") + name + "\"");
        part.setBody(value);
        form->append(part);
    }

    QNetworkRequest request{QUrl(report.uploadUrl)};
    QNetworkReply* reply = m_network.post(request, form);
    // The form must stay alive until the request is done; as a child of the reply it is deleted
    // with it, and its open files too.
    form->setParent(reply);

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting makes the reply emit finished, which ends the loop below. With the reply as
    // context, the timer does nothing once the reply is gone.
    QTimer::singleShot(std::max<qint64>(0, m_deadline.remainingTime()), reply, [reply] { reply->abort(); });
    // A reply that is already finished will not emit the signal again, and the loop would wait
    // forever.
    if (!reply->isFinished())
        loop.exec();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status is 0 when no HTTP answer came, so that case fails the range check as well.
    const bool sent = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (sent) {
        say(QStringLiteral("Crash report sent to %1").arg(shownUrl));
        // The description goes last: if the process stops in between, the next attempt finds a
        // report without its minidump and clears the rest.
        QFile::remove(report.minidumpPath);
        QFile::remove(report.logArchivePath);
        QFile::remove(reportPath);
    } else {
        // The deadline comes first because an abort would otherwise show as a general network
        // error. After that an HTTP status such as 413 says more than the error text.
        const QString reason = m_deadline.hasExpired() ? QStringLiteral("no answer in time")
                                                       : status != 0 ? QStringLiteral("HTTP %1").arg(status)
                                                                     : reply->errorString();
        say(QStringLiteral("Crash report not sent to %1 (%2); it is kept for the next start").arg(shownUrl, reason));
    }
    reply->deleteLater();
    return sent;
}

QStringList CCrashReportUploader::pendingReports(const QString& directory)
{
    const QDir dir(directory);
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-kMaxAgeDays);
    const QFileInfoList entries =
        dir.entryInfoList(PN::CrashReporting::pendingReportFileFilters(), QDir::Files, QDir::Time | QDir::Reversed);
    QStringList reports;
    for (const QFileInfo& entry : entries) {
        // Age is judged file by file and for all three kinds, so dumps and archives without a
        // description also disappear in time. Younger ones stay but are not listed, since a report
        // is found by its description. The oldest reports come first.
        if (entry.lastModified() < oldest) {
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        if (entry.fileName().endsWith(QLatin1String(".report")))
            reports.append(entry.absoluteFilePath());
    }
    return reports;
}
