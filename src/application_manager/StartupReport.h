#pragma once
// The report at the head of every log file: who runs, on what, how it was
// started, where its files are.
#include <QElapsedTimer>
#include <QString>

class QObject;

namespace PN::Startup {

struct SStartupReportInput
{
    QString logFile;
    QString previousLogFile;
    QString settingsFile;
    QString commandLineError;
    QString crashReportUploadUrl;
};

// Starts the report's memory probe (it runs a command) on a worker thread, so
// that it overlaps the making of the application object; the report waits
// for its figures. Without this call the report runs the probe itself.
void startMemoryProbe();

// Written right after "Log started", on the main thread. The browser probes
// (each bounded by its own time-out) run on a worker thread, and their entry
// follows whenever they are done.
void writeStartupReport(const SStartupReportInput& input);

// One entry: the number of screens, then one part per screen.
void logScreens();

// Logs every screen added or removed, followed by a new screens entry.
void connectScreenHandlers(QObject* context);

// Logs "First window shown, N ms after the program start" once, when the
// first window of the program is exposed on a screen.
void logFirstWindowShown(const QElapsedTimer& sinceMain);

} // namespace PN::Startup
