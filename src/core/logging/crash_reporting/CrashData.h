#pragma once
// What a crash report sends, held in process-wide storage and prepared in
// advance as plain UTF-8 strings, so that the crash callback (on the crashing
// thread, inside signal handling) only reads them: no object, no lock.
#include <QString>
#include <QStringList>

namespace PN::CrashReporting {

// Setters run on the main thread. Getters run on any thread, also in a signal
// handler; a returned string stays valid to the end of the process (earlier
// values are kept, since a crashing thread may still read one; they change a
// handful of times per run).
void setUploadUrl(const QString& url);
const char* uploadUrl();
// The upload URL as the console may show it: "sentry_key" masked, no credentials.
const char* uploadUrlForConsole();

void setUser(int id, const QString& email);
int userId();
const char* userEmail();

void setApplicationVersion(const QString& version);
const char* applicationVersion();

void setInstallationId(const QString& id);
const char* installationId();

void setMinidumpDirectory(const QString& directory);
const char* minidumpDirectory();

// The current log file, archived by the uploader and attached to the report.
void setLogFilePath(const QString& path);
const char* logFilePath();

// The uploader program that the crash callback starts.
void setUploaderPath(const QString& path);
const char* uploaderPath();

// The files an earlier run may have left in the minidump directory: dumps,
// reports and log archives (name filters).
QStringList pendingReportFileFilters();

// "sentry_key" of the URL's query written as "********", credentials removed.
QString maskedUploadUrl(const QString& url);

} // namespace PN::CrashReporting
