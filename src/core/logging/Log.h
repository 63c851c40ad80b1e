#pragma once
// The one program-wide log call. Safe from any thread.
#include <QString>
#include <QVariantList>
#include <QtGlobal>

// The levels, numbered by their position among the logger's own levels.
enum class LogLevel : int {
    None = 0,
    Trace = 1,
    Debug = 2,
    Info = 3,
    Warning = 4,
    Error = 5,
    Critical = 6,
    Fatal = 7,
    Write = 8,
};

void logMessage(LogLevel level, const QVariantList& parts);

inline void logInfo(const QString& text) { logMessage(LogLevel::Info, {text}); }
inline void logInfo(const char* text) { logMessage(LogLevel::Info, {QString::fromUtf8(text)}); }
inline void logWarning(const QString& text) { logMessage(LogLevel::Warning, {text}); }
inline void logWarning(const char* text) { logMessage(LogLevel::Warning, {QString::fromUtf8(text)}); }
inline void logError(const QString& text) { logMessage(LogLevel::Error, {text}); }
inline void logError(const char* text) { logMessage(LogLevel::Error, {QString::fromUtf8(text)}); }

// Returns the previous value.
bool setLoggingEnabled(bool on);
// Path given to the last setLogFile call; empty before.
QString logFilePath();
// Installs (or replaces) the log-file engine "file_log_engine" for path.
void setLogFile(const QString& path);
// Lets the console engine accept every level (from the level set below up,
// when one was set).
void enableVerboseConsoleLog();
// The lowest level (1 to 8) the console shows from now on; the log file keeps
// every level. A developer setting (PN_CONSOLE_LOG_LEVEL); 1 shows all.
void setConsoleLogLevel(int level);
// Routes Qt's own messages into the log (debug messages are dropped).
void installLogMessageHandler();
void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
