// Row-level operations of CDatabaseWorker. Values are always bound, never
// written into the statement text.
#include "core/database/CDatabaseWorker.h"

#include "core/database/SqlText.h"
#include "core/logging/Log.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

using PN::Database::appendPlaceholders;
using PN::Database::appendQuotedName;
using PN::Database::appendQuotedNames;
using PN::Database::placeholders;
using PN::Database::quoteName;
using PN::Database::quotedNames;

namespace {

// SQLite's traditional limit on parameters in one statement is 999.
constexpr qsizetype kMaxBoundValues = 998;

qsizetype namesLength(const QStringList& names)
{
    qsizetype length = 0;
    for (const QString& name : names)
        length += name.size() + 3;
    return length;
}

// REPLACE INTO "table" ("a","b") VALUES, with room for extra characters more.
QString replaceStatement(const QString& tableName, const QStringList& fields, qsizetype extra = 0)
{
    QString text;
    text.reserve(24 + tableName.size() + namesLength(fields) + extra);
    text += QLatin1String("REPLACE INTO ");
    appendQuotedName(text, tableName);
    text += QLatin1String(" (");
    appendQuotedNames(text, fields);
    text += QLatin1String(") VALUES");
    return text;
}

QString rowGroups(qsizetype fieldCount, qsizetype rowCount)
{
    const QString group = QLatin1Char('(') + placeholders(fieldCount) + QLatin1Char(')');
    QString text;
    text.reserve((group.size() + 1) * rowCount);
    for (qsizetype i = 0; i < rowCount; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += group;
    }
    return text;
}

} // namespace

void CDatabaseWorker::put(const QString& tableName, const QStringList& fields, const QVariantList& values)
{
    if (writesRefused("put"))
        return;
    if (m_lastPut.statement.isEmpty() || m_lastPut.tableName != tableName || m_lastPut.fields != fields) {
        QString text = replaceStatement(tableName, fields, 2 * fields.size() + 2);
        text += QLatin1Char('(');
        appendPlaceholders(text, fields.size());
        text += QLatin1Char(')');
        m_lastPut = {tableName, fields, text};
    }
    const QString statement = m_lastPut.statement;
    std::optional<QSqlQuery> query = reusableQuery(statement, values.size());
    if (!query)
        return;
    for (const QVariant& value : values)
        query->addBindValue(value);
    if (execWriteQuery(*query, QString()))
        keepQuery(statement, *query, values.size());
}

void CDatabaseWorker::put(const QString& tableName, const QStringList& fields, const QList<QVariantList>& values)
{
    if (values.isEmpty() || writesRefused("put"))
        return;
    const qsizetype fieldCount = fields.size();
    for (qsizetype row = 0; row < values.size(); ++row) {
        if (values[row].size() != fieldCount) {
            ++m_failures;
            reportFatal(tr("Failed to write data to database, table: %1, row %2 has %3 values for %4 fields.\n")
                            .arg(tableName, QString::number(row), QString::number(values[row].size()),
                                 QString::number(fieldCount)));
            return;
        }
    }
    if (values.size() * fieldCount > kMaxBoundValues)
        logWarning(QStringLiteral("SQLite variable limit surpassed (table '%1', %2 rows)")
                       .arg(tableName, QString::number(values.size())));

    // Statements of at most kMaxBoundValues values each, all in one transaction.
    const qsizetype rowsPerStatement = std::max<qsizetype>(1, kMaxBoundValues / std::max<qsizetype>(1, fieldCount));
    const QString head = replaceStatement(tableName, fields);
    const auto writeAll = [&] {
        QSqlQuery fullQuery = newQuery();
        bool fullPrepared = false;
        for (qsizetype first = 0; first < values.size(); first += rowsPerStatement) {
            const qsizetype count = std::min(rowsPerStatement, values.size() - first);
            const bool full = count == rowsPerStatement;
            std::optional<QSqlQuery> partQuery;
            if (!full)
                partQuery.emplace(newQuery());
            QSqlQuery& query = full ? fullQuery : *partQuery;
            if (!full || !fullPrepared) {
                if (!prepareQuery(query, head + rowGroups(fieldCount, count)))
                    return;
                fullPrepared = fullPrepared || full;
            }
            int position = 0;
            for (qsizetype row = first; row < first + count; ++row) {
                for (const QVariant& value : values[row])
                    query.bindValue(position++, value);
            }
            if (!execWriteQuery(query, QString()))
                return;
        }
    };
    if (values.size() <= rowsPerStatement)
        writeAll();
    else
        inTransaction(writeAll);
}

void CDatabaseWorker::update(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                             const QStringList& fields, const QVariantList& values, const QString& condition)
{
    update(tableName, idColumn, idValue, fields, values, condition, {});
}

void CDatabaseWorker::update(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                             const QStringList& fields, const QVariantList& values, const QString& condition,
                             const QVariantList& conditionValues)
{
    if (writesRefused("update"))
        return;
    QString statement = QStringLiteral("UPDATE %1 SET ").arg(quoteName(tableName));
    for (const QString& field : fields)
        statement += quoteName(field) + QLatin1String(" = ?, ");
    if (statement.endsWith(QLatin1String(", ")))
        statement.chop(2);
    statement += QLatin1String(" WHERE ") + quoteName(idColumn) + QLatin1String(" = ?");
    if (!condition.isEmpty())
        statement += QLatin1String(" AND (") + condition + QLatin1Char(')');

    const qsizetype valueCount = values.size() + 1 + conditionValues.size();
    std::optional<QSqlQuery> query = reusableQuery(statement, valueCount);
    if (!query)
        return;
    for (const QVariant& value : values)
        query->addBindValue(value);
    query->addBindValue(idValue);
    for (const QVariant& value : conditionValues)
        query->addBindValue(value);
    if (query->exec())
        keepQuery(statement, *query, valueCount);
    else
        fatalSqlError(tr("Failed to update data in database"), *query);
}

bool CDatabaseWorker::get(const QString& tableName, const QString& idColumn, const QVariant& idValue,
                          const QStringList& fields, QVariantList& values)
{
    const QString statement = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                  .arg(quotedNames(fields), quoteName(tableName), quoteName(idColumn));
    std::optional<QSqlQuery> query = reusableQuery(statement, 1, true);
    if (!query)
        return false;
    query->addBindValue(idValue);
    if (!execReadQuery(*query, QString()))
        return false;
    const bool found = query->next();
    if (found) {
        for (qsizetype i = 0; i < fields.size(); ++i)
            values.append(query->value(int(i)));
    }
    keepQuery(statement, *query, 1);
    return found;
}

bool CDatabaseWorker::get(const QString& tableName, const QStringList& fields, QList<QVariantList>& values,
                          const QString& where)
{
    return get(tableName, fields, values, where, {});
}

bool CDatabaseWorker::get(const QString& tableName, const QStringList& fields, QList<QVariantList>& values,
                          const QString& where, const QVariantList& whereValues)
{
    QString statement = QStringLiteral("SELECT %1 FROM %2").arg(quotedNames(fields), quoteName(tableName));
    if (!where.isEmpty())
        statement += QLatin1String(" WHERE ") + where;
    return readRows(statement, whereValues, int(fields.size()), values);
}

bool CDatabaseWorker::readRows(const QString& statement, const QVariantList& bindValues, int fieldCount,
                               QList<QVariantList>& values)
{
    QSqlQuery query = newQuery();
    query.setForwardOnly(true);
    if (!prepareAndBind(query, statement, bindValues))
        return false;
    if (!query.exec()) {
        fatalSqlError(tr("%1, query: %2").arg(tr("Failed to read data from database"), statement), query);
        return false;
    }
    bool found = false;
    while (query.next()) {
        QVariantList row;
        row.reserve(fieldCount);
        for (int i = 0; i < fieldCount; ++i)
            row.append(query.value(i));
        values.append(row);
        found = true;
    }
    return found;
}

void CDatabaseWorker::remove(const QString& tableName, const QString& idColumn, const QVariant& idValue)
{
    if (writesRefused("remove"))
        return;
    const QString statement =
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoteName(tableName), quoteName(idColumn));
    std::optional<QSqlQuery> query = reusableQuery(statement, 1);
    if (!query)
        return;
    query->addBindValue(idValue);
    if (query->exec()) {
        keepQuery(statement, *query, 1);
        return;
    }
    ++m_failures;
    logWarning(QStringLiteral("Database delete failed, table: %1, column: %2, value: %3, query: %4")
                   .arg(tableName, idColumn, idValue.toString(), statement));
}

void CDatabaseWorker::remove(const QString& tableName, const QString& idColumn, const QStringList& idValues)
{
    removeList(tableName, idColumn, idValues, false);
}

void CDatabaseWorker::removeNotIn(const QString& tableName, const QString& idColumn, const QStringList& idValues)
{
    removeList(tableName, idColumn, idValues, true);
}

void CDatabaseWorker::removeList(const QString& tableName, const QString& idColumn, const QStringList& idValues,
                                 bool notIn)
{
    // An empty list deletes nothing, also for removeNotIn.
    if (idValues.isEmpty() || writesRefused(notIn ? "removeNotIn" : "remove"))
        return;
    const QString statement = QStringLiteral("DELETE FROM %1 WHERE %2 %3 (%4)")
                                  .arg(quoteName(tableName), quoteName(idColumn),
                                       notIn ? QLatin1String("NOT IN") : QLatin1String("IN"),
                                       placeholders(idValues.size()));
    QSqlQuery query = newQuery();
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QString& value : idValues)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        ++m_failures;
        logWarning(QStringLiteral("Database delete failed, table: %1 column: %2, values: %3")
                       .arg(tableName, idColumn, idValues.join(QLatin1Char(','))));
    }
}

void CDatabaseWorker::removeWhere(const QString& tableName, const QString& where, const QVariantList& whereValues)
{
    if (where.isEmpty()) {
        logWarning(QStringLiteral("Database delete without a condition refused, table: %1").arg(tableName));
        return;
    }
    if (writesRefused("removeWhere"))
        return;
    const QString statement = QStringLiteral("DELETE FROM %1 WHERE ").arg(quoteName(tableName)) + where;
    QSqlQuery query = newQuery();
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QVariant& value : whereValues)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        ++m_failures;
        logWarning(QStringLiteral("Database delete failed, table: %1, condition: %2, query: %3")
                       .arg(tableName, where, statement));
    }
}
