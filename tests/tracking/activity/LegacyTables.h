#pragma once
// Builds the tables of older versions at run time, with the stream formats
// those versions wrote, so that no binary fixture is kept in the tree.
#include "core/database/CAbstractDatabaseManager.h"
#include "tracking/activity/SLegacyProof.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace PN::Test {

// Which optional groups a proof record carries after the first 11 fields.
enum class EProofGroups { Base, WithFlags, WithService };

QByteArray legacyProofBlob(const SLegacyProof& proof, EProofGroups groups = EProofGroups::WithService);

struct SLegacyActivityRecord
{
    QString key;
    QString description;
    qint32 apiId = 0;
    qint32 offlineType = 0;
    qint32 projectId = 0;
    qint32 seconds = 0;
    QDateTime startTime;
    QDateTime endTime;
};

// The key-value activity record, in the stream's default version.
QByteArray legacyActivityBlob(const SLegacyActivityRecord& record);

// A key-value table ("id" text key, "value" blob, with or without "created").
void createKeyValueTable(CAbstractDatabaseManager& database, const QString& table, bool withCreated = true);
void putKeyValue(CAbstractDatabaseManager& database, const QString& table, const QString& key,
                 const QByteArray& value);

// The 15-column layout 2 table; damaged swaps the names of columns 2 and 13.
void createLayout2Table(CAbstractDatabaseManager& database, const QString& table, bool damaged = false);

} // namespace PN::Test
