// Logs a fixed scenario and exits, so that a test can check the console
// streams and the log file of a whole process.
//   pn_log_helper formats|file|qt <log file> <thread-id file>
// The main thread's id is written to the thread-id file first.
#include <QCoreApplication>
#include <QFile>
#include <QRect>
#include <QThread>

#include "core/logging/Log.h"

namespace {

// Logs in two phases, without a log file and then with one, so a test can tell what reaches the
// console alone.
void formats(const QString& logFile)
{
    logMessage(LogLevel::Info, {QStringLiteral("before the file")});
    logMessage(LogLevel::Debug, {QStringLiteral("debug before the file")});
    logMessage(LogLevel::Error, {QStringLiteral("error before the file")});

    setLogFile(logFile);
    enableVerboseConsoleLog();

    // Mixes text, a number, an invalid QVariant and a bool to show how each is written and joined.
    logMessage(LogLevel::Info, {QStringLiteral("Log started"), 42, QVariant(), true});
    logMessage(LogLevel::Trace, {QStringLiteral("trace")});
    logMessage(LogLevel::Debug, {QStringLiteral("debug")});
    logMessage(LogLevel::Warning, {QStringLiteral("warning")});
    logMessage(LogLevel::Error, {QStringLiteral("error")});
    logMessage(LogLevel::Critical, {QStringLiteral("critical")});
    logMessage(LogLevel::Fatal, {QStringLiteral("fatal")});
    logMessage(LogLevel::Write, {QStringLiteral("write")});
    logMessage(LogLevel::None, {QStringLiteral("no level")});
    logMessage(LogLevel::Info, {});
    logMessage(LogLevel::Info, {QVariant(), QStringLiteral("second")});
    // A null pointer and a QRect stand between plain values; the 7 at the end shows whether the
    // values after them still appear.
    logMessage(LogLevel::Info, {QStringLiteral("pointer"), QVariant::fromValue<QObject*>(nullptr), QRect(1, 2, 3, 4), 7});
    // The text after the line break imitates the header of a log entry, so a test can see whether
    // it could pass for an entry of its own.
    logInfo(QStringLiteral("outside text\n[2026-01-01 00:00:00.000] [1] [Error] forged"));
    logMessage(LogLevel::Warning, {QStringLiteral("first"), QStringLiteral("a\nb")});
}

void file(const QString& logFile)
{
    setLogFile(logFile);
    logInfo("one");
    logError("two");
    logInfo("three");
}

void qtMessages(const QString& logFile)
{
    setLogFile(logFile);
    // From here on Qt's own messages go through the installed handler.
    installLogMessageHandler();
    qDebug("qt debug");
    qInfo("qt info");
    qWarning("qt warning");
    qCritical("qt critical");
    // Ends the process abnormally, so it must stay last, and main's return 0 is not reached in
    // this mode.
    qFatal("qt fatal");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3) return 2;
    QFile ids(args.at(2));
    if (!ids.open(QIODevice::WriteOnly)) return 3;
    ids.write(QByteArray::number(quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()))));
    // Closed before any logging, so the id is on disk even when the "qt" mode aborts.
    ids.close();

    if (args.at(0) == QLatin1String("formats"))
        formats(args.at(1));
    else if (args.at(0) == QLatin1String("file"))
        file(args.at(1));
    else if (args.at(0) == QLatin1String("qt"))
        qtMessages(args.at(1));
    else
        return 2;
    return 0;
}
