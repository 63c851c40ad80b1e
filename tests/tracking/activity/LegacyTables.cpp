/*
 * Produces proof and activity records as binary blobs and creates the tables that hold them. The
 * blobs are plain QDataStream sequences without field names or a count, so the order and type of
 * the values written are the format itself. Key-value tables are created first and then filled
 * with putKeyValue(), while the layout 2 table has a column for each field.
 */
#include "LegacyTables.h"

#include "core/database/SqlText.h"

#include <QDataStream>
#include <QIODevice>

namespace PN::Test {

QByteArray legacyProofBlob(const SLegacyProof& p, EProofGroups groups)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    // Has to come before the first write: the version decides how strings and dates are encoded.
    out.setVersion(17);
    out << p.activityApiId << p.extraNumber1 << p.camerashotUrl << p.extraText1 << p.endTime << p.activityId << p.id
        << p.keyboardHits << p.mouseClicks << p.screenshotUrl << p.startTime;
    // The groups build on each other: Base ends after 11 values, WithFlags after 19, WithService
    // after 20.
    if (groups == EProofGroups::Base)
        return blob;
    out << p.projectId << p.isRandomized << p.screenshotBlurred << p.camerashotBlurred << p.userGenerated
        << p.noImages << p.extraText2 << p.extraNumber2;
    if (groups == EProofGroups::WithService)
        out << p.service;
    return blob;
}

QByteArray legacyActivityBlob(const SLegacyActivityRecord& r)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    // The second value is a fixed text with no field in the record, so 9 values are written from 8
    // fields.
    out << r.description << QStringLiteral("discarded") << r.apiId << r.key << r.offlineType << r.projectId
        << r.seconds << r.startTime << r.endTime;
    return blob;
}

void createKeyValueTable(CAbstractDatabaseManager& database, const QString& table, bool withCreated)
{
    database.runQuery(QStringLiteral("CREATE TABLE %1 (id TEXT PRIMARY KEY, value BLOB%2)")
                          .arg(PN::Database::quoteName(table),
                               withCreated ? QStringLiteral(", created INTEGER") : QString()));
}

void putKeyValue(CAbstractDatabaseManager& database, const QString& table, const QString& key, const QByteArray& value)
{
    database.put(table, {QStringLiteral("id"), QStringLiteral("value")}, QVariantList{key, value});
}

void createLayout2Table(CAbstractDatabaseManager& database, const QString& table, bool damaged)
{
    QStringList columns{QStringLiteral("id INTEGER PRIMARY KEY"), QStringLiteral("version INTEGER"),
                        QStringLiteral("apiId INTEGER"), QStringLiteral("projectId INTEGER"),
                        QStringLiteral("startTime INTEGER"), QStringLiteral("endTime INTEGER"),
                        QStringLiteral("description TEXT"), QStringLiteral("offlineType INTEGER"),
                        QStringLiteral("seconds INTEGER"), QStringLiteral("keyboardHits INTEGER"),
                        QStringLiteral("mouseClicks INTEGER"), QStringLiteral("isRandomized INTEGER"),
                        QStringLiteral("active INTEGER"), QStringLiteral("lastChanged INTEGER"),
                        QStringLiteral("lastSynced INTEGER")};
    // Indexes count from 0, so columns 2, 3 and 13 are renamed. The third must give up "apiId",
    // since a table cannot have two columns of one name. The result has "version" in place of
    // "active", and both "projectId0" and "projectId".
    if (damaged) {
        columns[1] = QStringLiteral("apiId INTEGER");
        columns[2] = QStringLiteral("projectId0 INTEGER");
        columns[12] = QStringLiteral("version INTEGER");
    }
    database.runQuery(QStringLiteral("CREATE TABLE %1 (%2)").arg(PN::Database::quoteName(table), columns.join(u", ")));
}

} // namespace PN::Test
