#pragma once
// A pending crash report in the private minidump directory: the minidump
// "<id>.dmp" that the exception handler wrote, its description "<id>.report"
// (the upload URL, the current log file and the form fields, one "name=value"
// line each) and, once the uploader made it, the log archive "<id>.log.gz".
// The id is the minidump's own unique name, so that two crashes never share a
// file.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>

namespace PN::CrashReporting {

// Writes the description of the report whose minidump is minidumpPath, from
// the prepared crash data, and stores its path in reportPath. Async-signal-safe:
// open/write/close only, no heap, no lock. False when it could not be written.
bool writeCrashReportFile(const char* minidumpPath, char* reportPath, std::size_t reportPathSize);

struct SCrashReportFile
{
    bool ok = false;
    QString reportPath;
    QString minidumpPath;
    QString logArchivePath;
    QString uploadUrl;
    QString logFilePath;
    // The form fields, in ascending order of their names.
    QList<QPair<QByteArray, QByteArray>> fields;
};

SCrashReportFile readCrashReportFile(const QString& reportPath);

} // namespace PN::CrashReporting
