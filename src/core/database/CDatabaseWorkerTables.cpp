// Table-level operations of CDatabaseWorker: creation with the compatibility
// check, per-table versions in "metadata", and table rebuilds.
#include "core/database/CDatabaseWorker.h"

#include "core/database/SqlText.h"
#include "core/logging/Log.h"

#include <QSqlError>
#include <QSqlQuery>

using PN::Database::quoteName;
using PN::Database::quotedNames;

namespace {

const auto kMetadataTable = QStringLiteral("metadata");
const QStringList kMetadataFields = {QStringLiteral("table"), QStringLiteral("version")};

} // namespace

void CDatabaseWorker::createTable(const QString& tableName, const QString& idColumn, const QStringList& fields,
                                  const QStringList& types, const int version)
{
    if (writesRefused("createTable"))
        return;
    forgetQueries();
    QString statement = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(quoteName(tableName));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        statement += quoteName(fields[i]) + QLatin1Char(' ') + types.value(i);
        if (fields[i] == idColumn)
            statement += QLatin1String(" PRIMARY KEY");
        statement += QLatin1String(", ");
    }
    if (statement.endsWith(QLatin1String(", ")))
        statement.chop(2);
    statement += QLatin1Char(')');
    execStatement(statement, tr("Table creation error"));
    checkTableCompatibility(tableName, idColumn, fields, types);
    setTableMetadata(tableName, {version});
}

void CDatabaseWorker::checkTableCompatibility(const QString& tableName, const QString& idColumn,
                                              const QStringList& fields, const QStringList& types)
{
    const STableInfo columns = getTableInfo(tableName);
    if (columns.size() < fields.size()) {
        fatalIncompatibleTable(tableName, QStringLiteral("number of columns is insufficient"));
        return;
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const SColumnInfo& column = columns[i];
        if (column.name.toUpper() != fields[i].toUpper())
            fatalIncompatibleTable(tableName, QStringLiteral("column %1 has invalid name '%2' (expecting '%3')")
                                                  .arg(QString::number(i), column.name, fields[i]));
        if (column.type.toUpper() != types.value(i).toUpper())
            fatalIncompatibleTable(tableName, QStringLiteral("column '%1' has invalid type %2 (expecting %3)")
                                                  .arg(column.name, column.type, types.value(i)));
        if (column.primaryKey && column.name.toUpper() != idColumn.toUpper())
            fatalIncompatibleTable(tableName, QStringLiteral("primary column key '%1' doesn't match '%2'")
                                                  .arg(column.name, idColumn));
    }
}

void CDatabaseWorker::fatalIncompatibleTable(const QString& tableName, const QString& reason)
{
    ++m_failures;
    reportFatal(tr("Database error. Table \"%1\" already exists, but is not compatible because %2")
                    .arg(tableName, reason));
}

void CDatabaseWorker::truncateTable(const QString& tableName)
{
    if (writesRefused("truncateTable"))
        return;
    forgetQueries();
    execStatement(QStringLiteral("DELETE FROM %1").arg(quoteName(tableName)), tr("Table truncation error"));
}

void CDatabaseWorker::dropTable(const QString& tableName)
{
    if (writesRefused("dropTable"))
        return;
    forgetQueries();
    const QString statement = QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(tableName));
    QSqlQuery query = newQuery();
    if (query.exec(statement)) {
        removeTableMetadata(tableName);
        return;
    }
    ++m_failures;
    logWarning(QStringLiteral("Database drop failed for table %1, query: %2").arg(tableName, statement));
}

bool CDatabaseWorker::tableExists(const QString& tableName)
{
    return m_db.tables(QSql::Tables).contains(tableName, Qt::CaseInsensitive);
}

CAbstractDatabaseWorker::STableInfo CDatabaseWorker::getTableInfo(const QString& tableName)
{
    STableInfo columns;
    QSqlQuery query = newQuery();
    if (!execReadQuery(query, QStringLiteral("PRAGMA table_info(%1)").arg(quoteName(tableName))))
        return columns;
    while (query.next()) {
        SColumnInfo column;
        column.name = query.value(QStringLiteral("name")).toString();
        column.type = query.value(QStringLiteral("type")).toString();
        column.primaryKey = query.value(QStringLiteral("pk")).toInt() != 0;
        columns.append(column);
    }
    return columns;
}

void CDatabaseWorker::addColumn(const QString& tableName, const QString& columnName, const QString& type)
{
    if (writesRefused("addColumn"))
        return;
    forgetQueries();
    QSqlQuery query = newQuery();
    execWriteQuery(query, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                              .arg(quoteName(tableName), quoteName(columnName), type));
}

void CDatabaseWorker::updateColumns(const QString& tableName, const QStringList& fields, const QStringList& types,
                                   const QStringList& columnsToCopy, const int version)
{
    if (writesRefused("updateColumns"))
        return;
    forgetQueries();
    // One transaction: an interruption leaves either the old table or the new
    // one, never the rows only in the work table.
    inTransaction([&] {
        const QString workTable = tableName + QLatin1String("_new");
        dropTable(workTable);
        moveTableRows(tableName, workTable, fields, types, columnsToCopy, version);
        dropTable(tableName);
        renameTable(workTable, tableName);
    });
}

void CDatabaseWorker::moveTable(const QString& from, const QString& to, const QStringList& fields,
                                const QStringList& types, const QStringList& columnsToCopy, const int version)
{
    if (writesRefused("moveTable"))
        return;
    forgetQueries();
    moveTableRows(from, to, fields, types, columnsToCopy, version);
}

void CDatabaseWorker::moveTableRows(const QString& from, const QString& to, const QStringList& fields,
                                    const QStringList& types, const QStringList& columnsToCopy, const int version)
{
    QString keyColumn;
    for (const SColumnInfo& column : getTableInfo(from)) {
        if (column.primaryKey) {
            keyColumn = column.name;
            break;
        }
    }
    if (!tableExists(to))
        createTable(to, keyColumn, fields, types, version);
    else
        checkTableCompatibility(to, keyColumn, fields, types);

    const QString columns = quotedNames(columnsToCopy);
    const QString statement =
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 from %3").arg(quoteName(to), columns, quoteName(from));
    logInfo(QStringLiteral("Update columns query: ") + statement);
    execStatement(statement, tr("Copy table columns error"));
    setTableMetadata(to, {version});
    dropTable(from);
}

QVariantList CDatabaseWorker::getTableMetadata(const QString& tableName)
{
    QVariantList values;
    if (!get(kMetadataTable, kMetadataFields.first(), tableName, kMetadataFields, values))
        return {};
    return values.mid(1);
}

void CDatabaseWorker::setTableMetadata(const QString& tableName, const QVariantList& values)
{
    put(kMetadataTable, kMetadataFields, QVariantList{tableName} + values);
}

void CDatabaseWorker::removeTableMetadata(const QString& tableName)
{
    remove(kMetadataTable, kMetadataFields.first(), QStringList{tableName});
}

int CDatabaseWorker::getTableVersion(const QString& tableName)
{
    const QVariantList metadata = getTableMetadata(tableName);
    return metadata.isEmpty() ? -1 : metadata.first().toInt();
}

void CDatabaseWorker::renameTable(const QString& oldTableName, const QString& newTableName)
{
    if (writesRefused("renameTable"))
        return;
    forgetQueries();
    execStatement(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteName(oldTableName), quoteName(newTableName)),
                  tr("Rename table error"));
    const QVariantList metadata = getTableMetadata(oldTableName);
    if (!metadata.isEmpty()) {
        removeTableMetadata(oldTableName);
        setTableMetadata(newTableName, metadata);
    }
}
