#include "core/database/SqlText.h"

namespace PN::Database {

// These run for every row written, so they append into one buffer.

void appendQuotedName(QString& text, const QString& name)
{
    text += QLatin1Char('"');
    if (!name.contains(QLatin1Char('"'))) {
        text += name;
    } else {
        for (const QChar ch : name) {
            text += ch;
            if (ch == QLatin1Char('"'))
                text += ch;
        }
    }
    text += QLatin1Char('"');
}

void appendQuotedNames(QString& text, const QStringList& names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        appendQuotedName(text, names[i]);
    }
}

void appendPlaceholders(QString& text, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? QLatin1String("?") : QLatin1String(",?");
}

QString quoteName(const QString& name)
{
    QString text;
    text.reserve(name.size() + 2);
    appendQuotedName(text, name);
    return text;
}

QString quotedNames(const QStringList& names)
{
    QString text;
    appendQuotedNames(text, names);
    return text;
}

QString placeholders(qsizetype count)
{
    QString text;
    text.reserve(count * 2);
    appendPlaceholders(text, count);
    return text;
}

} // namespace PN::Database
