/*
 * Formats an entry as text and appends it to the log file in a single write. writeFormatted turns
 * the level into a word and passes it to writeToFile, which builds the header, lines up the parts
 * beneath it and writes to the current device. Failures go to the base class's reportFileFailure
 * instead of back to the caller.
 */
#include "core/logging/QxtBasicFileLoggerEngine.h"

#include <QDateTime>
#include <QFileDevice>

#include "core/logging/LogFormat.h"
#include "core/logging/QxtBasicFileLoggerEnginePrivate.h"

namespace {

// WriteLevel, or a value that combines levels, falls to the default and yields a null string, so
// the header shows empty brackets.
QString fileLevelWord(QxtLogger::LogLevel level)
{
    switch (level) {
    case QxtLogger::TraceLevel: return QStringLiteral("Trace");
    case QxtLogger::DebugLevel: return QStringLiteral("Debug");
    case QxtLogger::InfoLevel: return QStringLiteral("Info");
    case QxtLogger::WarningLevel: return QStringLiteral("Warning");
    case QxtLogger::ErrorLevel: return QStringLiteral("Error");
    case QxtLogger::CriticalLevel: return QStringLiteral("Critical");
    case QxtLogger::FatalLevel: return QStringLiteral("Fatal");
    default: return {};
    }
}

}  // namespace

QxtBasicFileLoggerEngine::QxtBasicFileLoggerEngine(const QString& fileName)
    : QxtAbstractFileLoggerEngine(fileName, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)
    , m_d(new QxtBasicFileLoggerEnginePrivate)
{
    m_d->setPublic(this);
}

QxtBasicFileLoggerEngine::~QxtBasicFileLoggerEngine()
{
    delete m_d;
}

QString QxtBasicFileLoggerEngine::dateFormat() const
{
    return m_d->dateFormat;
}

void QxtBasicFileLoggerEngine::setDateFormat(const QString& format)
{
    m_d->dateFormat = format;
}

void QxtBasicFileLoggerEngine::writeFormatted(QxtLogger::LogLevel level, const QString& threadId,
                                              const QList<QVariant>& parts)
{
    writeToFile(fileLevelWord(level), threadId, parts);
}

void QxtBasicFileLoggerEngine::writeToFile(const QString& levelWord, const QString& threadId,
                                           const QList<QVariant>& parts)
{
    if (parts.isEmpty()) return;
    // Fetched for each entry, since the device can be replaced between entries; with none set the
    // entry is dropped.
    QIODevice* file = device();
    if (!file) return;

    const QString header = QLatin1Char('[') + QDateTime::currentDateTime().toString(m_d->dateFormat)
                           + QStringLiteral("] [") + threadId + QStringLiteral("] [") + levelWord
                           + QStringLiteral("] ");
    // With 12:34:56.789, thread 42 and Info the header is 27 characters long, so later parts start
    // after 27 spaces.
    const QString indentation(header.size(), QLatin1Char(' '));
    QString entry = header;
    for (qsizetype position = 0; position < parts.size(); ++position) {
        const QVariant& part = parts.at(position);
        if (part.isNull()) continue;
        if (position != 0) entry += indentation;
        entry += PN::Logging::indentContinuationLines(part.toString(), indentation);
        entry += QLatin1Char('\n');
    }

    // One write per entry: entries of this and of any other process appending
    // to the same file never interleave.
    const QByteArray bytes = entry.toUtf8();
    // Compared in UTF-8 bytes, not characters; a short count and -1 both count as failure.
    if (file->write(bytes) != bytes.size()) {
        reportFileFailure(
            QStringLiteral("Cannot write the log file \"%1\": %2").arg(logFileName(), file->errorString()));
    }
}
