#include "core/logging/Log.h"

#include <atomic>

#include "core/logging/QxtBasicFileLoggerEngine.h"
#include "core/logging/QxtLogger.h"

namespace {

// Level number (the position in QxtLogger::LogLevel) to the logger's flag.
constexpr QxtLogger::LogLevel kLevelFlags[] = {
    QxtLogger::NoLevels,   QxtLogger::TraceLevel,    QxtLogger::DebugLevel,
    QxtLogger::InfoLevel,  QxtLogger::WarningLevel,  QxtLogger::ErrorLevel,
    QxtLogger::CriticalLevel, QxtLogger::FatalLevel, QxtLogger::WriteLevel};

std::atomic<bool> s_loggingEnabled{true};
// Written at most once on the main thread at start, before any worker starts.
int s_consoleLogLevel = 1;
// Written once on the main thread during start-up, before any worker starts.
QString s_logFilePath;

const QString& fileEngineName()
{
    static const QString name = QStringLiteral("file_log_engine");
    return name;
}

}  // namespace

void logMessage(LogLevel logLevel, const QVariantList& parts)
{
    const int level = qToUnderlying(logLevel);
    if (!s_loggingEnabled.load(std::memory_order_relaxed)) return;
    QxtLogger* logger = QxtLogger::loggerInstance();
    // Out-of-range numbers break the callers' contract; they are dropped
    // rather than read past the table.
    if (!logger || level < 0 || level >= int(std::size(kLevelFlags))) return;
    logger->log(kLevelFlags[level], parts);
}

bool setLoggingEnabled(bool on)
{
    return s_loggingEnabled.exchange(on);
}

QString logFilePath()
{
    return s_logFilePath;
}

void setLogFile(const QString& path)
{
    QxtLogger* logger = QxtLogger::loggerInstance();
    if (!logger) return;
    if (logger->engineNames().contains(fileEngineName())) logger->removeLoggerEngine(fileEngineName());
    s_logFilePath = path;
    auto* engine = new QxtBasicFileLoggerEngine(s_logFilePath);
    engine->setDateFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    logger->addLoggerEngine(fileEngineName(), engine);
}

void enableVerboseConsoleLog()
{
    if (QxtLogger* logger = QxtLogger::loggerInstance())
        logger->setEngineMinimumLevel(QStringLiteral("DEFAULT"), kLevelFlags[s_consoleLogLevel]);
}

void setConsoleLogLevel(int level)
{
    s_consoleLogLevel = qBound(1, level, int(std::size(kLevelFlags)) - 1);
    if (QxtLogger* logger = QxtLogger::loggerInstance())
        logger->setEngineMinimumLevel(QStringLiteral("DEFAULT"), kLevelFlags[s_consoleLogLevel]);
}

void installLogMessageHandler()
{
    qInstallMessageHandler(logQtMessage);
}

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);
    switch (type) {
    case QtInfoMsg: logMessage(LogLevel::Info, {message}); break;
    case QtWarningMsg: logMessage(LogLevel::Warning, {message}); break;
    case QtCriticalMsg: logMessage(LogLevel::Critical, {message}); break;
    case QtFatalMsg: logMessage(LogLevel::Fatal, {message}); break;
    default: break;  // debug output stays out of the log
    }
}
