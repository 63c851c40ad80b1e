#pragma once
// The one program-wide log call. Levels: 0 none, 1 trace, 2 debug, 3 info,
// 4 warning, 5 error, 6 critical, 7 fatal, 8 write. Safe from any thread.
#include <QString>
#include <QVariantList>
#include <QtGlobal>

void logMessage(int level, const QVariantList& parts);

inline void logInfo(const QString& text) { logMessage(3, {text}); }
inline void logInfo(const char* text) { logMessage(3, {QString::fromUtf8(text)}); }
inline void logWarning(const QString& text) { logMessage(4, {text}); }
inline void logWarning(const char* text) { logMessage(4, {QString::fromUtf8(text)}); }
inline void logError(const QString& text) { logMessage(5, {text}); }
inline void logError(const char* text) { logMessage(5, {QString::fromUtf8(text)}); }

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
