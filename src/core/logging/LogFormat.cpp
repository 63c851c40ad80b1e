#include "core/logging/LogFormat.h"

#include <QThread>

namespace PN::Logging {

QString indentContinuationLines(const QString& text, const QString& indentation)
{
    if (!text.contains(QLatin1Char('\n'))) return text;
    QString result = text;
    result.replace(QLatin1Char('\n'), QLatin1Char('\n') + indentation);
    return result;
}

QString currentThreadIdText()
{
    return QString::number(quint64(reinterpret_cast<quintptr>(QThread::currentThreadId())));
}

}  // namespace PN::Logging

#include <QTime>

#include <cstdio>

namespace PN::Logging {

void reportToConsole(const QString& text)
{
    const QString header = QStringLiteral("[%1] [%2] [ERROR] ")
                               .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")),
                                    currentThreadIdText());
    const QString entry =
        header + indentContinuationLines(text, QString(header.size(), QLatin1Char(' '))) + QStringLiteral("\n\n");
    std::fputs(entry.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

}  // namespace PN::Logging
