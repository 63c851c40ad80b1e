#pragma once
// What a crash report sends, held in process-wide storage and prepared in
// advance as plain UTF-8 strings, so that the crash callback (on the crashing
// thread, inside signal handling) only reads them: no object, no lock.
#include <QString>
#include <cstddef>

namespace PN::CrashReporting {

// Writes a gzip copy of the current log file into directory and stores the
// archive's path, NUL-terminated, in path (pathSize bytes); false when no
// archive could be made. It runs on the crashing thread inside the signal
// handler, so it should stay clear of locks and the heap as far as it can.
// directory is private to the user (the minidump directory, mode 0700): the
// archive may have a predictable name there, which it must not have in the
// shared temporary directory.
using LogArchiveFunction = bool (*)(const char* directory, char* path, std::size_t pathSize);

// Setters run on the main thread. Getters run on any thread, also in a signal
// handler; a returned string stays valid to the end of the process (earlier
// values are kept, since a crashing thread may still read one; they change a
// handful of times per run).
void setUploadUrl(const QString& url);
const char* uploadUrl();

void setUser(int id, const QString& email);
int userId();
const char* userEmail();

void setApplicationVersion(const QString& version);
const char* applicationVersion();

void setInstallationId(const QString& id);
const char* installationId();

void setMinidumpDirectory(const QString& directory);
const char* minidumpDirectory();

void setLogArchiveFunction(LogArchiveFunction function);
LogArchiveFunction logArchiveFunction();

} // namespace PN::CrashReporting
