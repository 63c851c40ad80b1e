#pragma once
// Building blocks of SQL statements. Names always go between double quotes with inner double
// quotes doubled, so a name stays one identifier whatever it holds; values
// never go into the text, they are bound.
#include <QString>
#include <QStringList>

namespace PN::Database {

// "name" with every inner double quote doubled.
QString quoteName(const QString& name);
// "a","b","c"
QString quotedNames(const QStringList& names);
// ?,?,? (count placeholders)
QString placeholders(qsizetype count);

// The same, appended to text.
void appendQuotedName(QString& text, const QString& name);
void appendQuotedNames(QString& text, const QStringList& names);
void appendPlaceholders(QString& text, qsizetype count);

} // namespace PN::Database
