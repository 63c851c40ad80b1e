#include "core/database/SqlText.h"

namespace PN::Database {

QString quoteName(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString quotedNames(const QStringList& names)
{
    QString text;
    for (const QString& name : names) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += quoteName(name);
    }
    return text;
}

QString placeholders(qsizetype count)
{
    QString text;
    text.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? QLatin1String("?") : QLatin1String(",?");
    return text;
}

} // namespace PN::Database
