#pragma once
// The log files beside the current log: the previous run's log ("<log>.old")
// and its gzip archives, named after the UTC time of compression.
#include <QString>
#include <QStringList>

// "<path>.old".
QString previousLogFilePath(const QString& path);

// Called before the log file is opened: replaces the previous log with the
// current one. A missing directory is created (a failure is ignored).
void rotateLogFile(const QString& path);

// "yyyy-MM-dd_HH-mm-ss.log.gz" with the current UTC time.
QString archiveFileName();

// True for names archiveFileName() makes; nothing else in the log directory
// is uploaded or deleted.
bool isLogArchiveName(const QString& fileName);

// The archives this program made in directory: regular files (no links) with
// an archive name, by name, which is chronological.
QStringList logArchivesIn(const QString& directory);

// Compresses the current log (logFilePath()) synchronously, on the calling
// thread, into directory under archiveFileName(). Returns the archive's path
// (native separators) whether or not it succeeded; ok tells which.
QString compressCurrentLogFile(const QString& directory, bool* ok = nullptr);
