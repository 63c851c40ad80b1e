/*
 * Writes entries to the console through two text streams, one on standard output and one on
 * standard error. writeFormatted picks the level word and the stream, and both paths end in
 * writeToStream, which does the layout and flushes. Warning, Error, Critical and Fatal are kept on
 * by this class's own level setter.
 */
#include "core/logging/QxtBasicSTDLoggerEngine.h"

#include <QTime>

#include <cstdio>

#include "core/logging/LogFormat.h"
#include "core/logging/QxtBasicSTDLoggerEnginePrivate.h"

namespace {

// 8 + 16 + 32 + 64 = 120; Trace, Debug, Info and Write are outside the mask.
constexpr int kAlwaysOnLevels =
    QxtLogger::WarningLevel | QxtLogger::ErrorLevel | QxtLogger::CriticalLevel | QxtLogger::FatalLevel;

}  // namespace

QxtBasicSTDLoggerEngine::QxtBasicSTDLoggerEngine()
    : m_d(new QxtBasicSTDLoggerEnginePrivate)
{
    m_d->setPublic(this);
    m_d->errStream = new QTextStream(stderr);
    m_d->outStream = new QTextStream(stdout);
    QxtLoggerEngine::setLevelsEnabled(QxtLogger::LogLevels::fromInt(QxtLogger::DebugLevel | kAlwaysOnLevels), true);
    enable();
}

QxtBasicSTDLoggerEngine::~QxtBasicSTDLoggerEngine()
{
    m_d->errStream->flush();
    delete m_d->errStream;
    m_d->outStream->flush();
    delete m_d->outStream;
    delete m_d;
}

// The base calls are qualified because this method hides the base setter, and an unqualified call
// would come back here. Switching off Trace (1) from 255 first clears 1 | 120 = 121, leaving 134,
// and the second call puts 120 back, giving 254.
void QxtBasicSTDLoggerEngine::setLevelsEnabled(int levels, bool on)
{
    QxtLoggerEngine::setLevelsEnabled(QxtLogger::LogLevels::fromInt(levels | kAlwaysOnLevels), on);
    if (!on) QxtLoggerEngine::setLevelsEnabled(QxtLogger::LogLevels::fromInt(kAlwaysOnLevels), true);
}

void QxtBasicSTDLoggerEngine::writeFormatted(QxtLogger::LogLevel level, const QString& threadId,
                                             const QList<QVariant>& parts)
{
    // Warnings go to standard output with Trace and Info, while Debug shares standard error with
    // the errors; Write has no word and lands in the default.
    switch (level) {
    case QxtLogger::TraceLevel: writeToStdout(QStringLiteral("TRACE"), threadId, parts); break;
    case QxtLogger::DebugLevel: writeToStderr(QStringLiteral("DEBUG"), threadId, parts); break;
    case QxtLogger::InfoLevel: writeToStdout(QStringLiteral("INFO"), threadId, parts); break;
    case QxtLogger::WarningLevel: writeToStdout(QStringLiteral("WARNING"), threadId, parts); break;
    case QxtLogger::ErrorLevel: writeToStderr(QStringLiteral("ERROR"), threadId, parts); break;
    case QxtLogger::CriticalLevel: writeToStderr(QStringLiteral("CRITICAL"), threadId, parts); break;
    case QxtLogger::FatalLevel: writeToStderr(QStringLiteral("!!FATAL!!"), threadId, parts); break;
    default: writeToStdout(QString(), threadId, parts); break;
    }
}

void QxtBasicSTDLoggerEngine::writeToStderr(const QString& levelWord, const QString& threadId,
                                            const QList<QVariant>& parts)
{
    writeToStream(*m_d->errStream, levelWord, threadId, parts);
}

void QxtBasicSTDLoggerEngine::writeToStdout(const QString& levelWord, const QString& threadId,
                                            const QList<QVariant>& parts)
{
    writeToStream(*m_d->outStream, levelWord, threadId, parts);
}

void QxtBasicSTDLoggerEngine::writeToStream(QTextStream& stream, const QString& levelWord, const QString& threadId,
                                            const QList<QVariant>& parts)
{
    // Must come before the header, or an entry without parts would leave a bare header behind.
    if (parts.isEmpty()) return;
    const QString header = QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                           + QStringLiteral("] [") + threadId + QStringLiteral("] [") + levelWord
                           + QStringLiteral("] ");
    // As wide as the header, so that later parts line up under the first.
    const QString indentation(header.size(), QLatin1Char(' '));
    stream << header;
    for (qsizetype position = 0; position < parts.size(); ++position) {
        const QVariant& part = parts.at(position);
        if (part.isNull()) continue;
        if (position != 0) stream << indentation;
        stream << PN::Logging::indentContinuationLines(part.toString(), indentation) << '\n';
    }
    // No empty line between entries; flushed at once like the log file.
    stream.flush();
}
