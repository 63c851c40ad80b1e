#include "tracking/activity/CActivityStorageMigration.h"

#include "core/logging/Log.h"
#include "tracking/activity/CActivityStorageDb.h"
#include "tracking/activity/LegacyActivityId.h"

#include <QDataStream>
#include <QDateTime>
#include <QSet>

namespace {

const QStringList& layout2Columns()
{
    static const QStringList names{
        QStringLiteral("id"),          QStringLiteral("version"),     QStringLiteral("apiId"),
        QStringLiteral("projectId"),   QStringLiteral("startTime"),   QStringLiteral("endTime"),
        QStringLiteral("description"), QStringLiteral("offlineType"), QStringLiteral("seconds"),
        QStringLiteral("keyboardHits"), QStringLiteral("mouseClicks"), QStringLiteral("isRandomized"),
        QStringLiteral("active"),      QStringLiteral("lastChanged"), QStringLiteral("lastSynced")};
    return names;
}

qint64 msecs(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

// All 14 columns of one activity, in table order.
QVariantList rowOf(PN::Api::ActivityId id, const PN::Api::SActivity& a, qint64 lastChanged, qint64 lastSynced)
{
    return {id,
            a.apiId,
            a.projectId,
            msecs(a.startTime),
            msecs(a.endTime),
            a.description,
            a.offlineType,
            a.seconds,
            a.keyboardHits,
            a.mouseClicks,
            a.isRandomized ? 1 : 0,
            a.active ? 1 : 0,
            lastChanged,
            lastSynced};
}

} // namespace

CActivityStorageMigration::CActivityStorageMigration(std::shared_ptr<CAbstractDatabaseManager> database,
                                                     std::shared_ptr<CAbstractLegacyProofStorage> proofs)
    : m_database(std::move(database))
    , m_proofs(std::move(proofs))
{
}

void CActivityStorageMigration::run(const QString& email)
{
    const QString current = email + QStringLiteral("_activity");
    const QString layout2 = email + QStringLiteral("_activity_v2");

    if (hasDamagedLayout2(layout2))
        m_database->dropTable(layout2);

    QString target = current;
    if (!m_database->tableExists(current)) {
        createCurrent(current);
    } else if (hasKeyValueLayout(current)) {
        logInfo("Old activity table v1 found");
        target = current + QStringLiteral("_tmp");
        if (m_database->tableExists(target) && !hasLayout(target, CActivityStorageDb::columns()))
            m_database->dropTable(target);
        createCurrent(target);
        convertKeyValue(current, target);
    }

    convertKeyValue(email + QStringLiteral("_offline_activity"), target);

    if (hasLayout(layout2, layout2Columns())) {
        logInfo("Migrating activity table v2 to v3");
        m_database->moveTable(layout2, target, CActivityStorageDb::columns(), CActivityStorageDb::columnTypes(),
                              CActivityStorageDb::columns(), 3);
    }

    addProofActivities(target);

    if (target != current)
        m_database->renameTable(target, current);
}

bool CActivityStorageMigration::hasLayout(const QString& table, const QStringList& names) const
{
    if (!m_database->tableExists(table))
        return false;
    const CAbstractDatabaseWorker::STableInfo info = m_database->getTableInfo(table);
    if (info.size() != names.size() || info.isEmpty() || !info.first().primaryKey)
        return false;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (info[i].name.compare(names[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

bool CActivityStorageMigration::hasKeyValueLayout(const QString& table) const
{
    return hasLayout(table, {QStringLiteral("id"), QStringLiteral("value"), QStringLiteral("created")})
        || hasLayout(table, {QStringLiteral("id"), QStringLiteral("value")});
}

bool CActivityStorageMigration::hasDamagedLayout2(const QString& table) const
{
    if (!m_database->tableExists(table))
        return false;
    const CAbstractDatabaseWorker::STableInfo info = m_database->getTableInfo(table);
    return info.size() == 15 && info[1].name.toLower() == QLatin1String("apiid")
        && info[12].name.toLower() == QLatin1String("version");
}

void CActivityStorageMigration::createCurrent(const QString& table)
{
    m_database->createTable(table, QStringLiteral("id"), CActivityStorageDb::columns(),
                            CActivityStorageDb::columnTypes(), 3);
}

void CActivityStorageMigration::convertKeyValue(const QString& source, const QString& destination)
{
    if (!m_database->tableExists(source))
        return;
    logInfo(QStringLiteral("Converting activity legacy storage: ") + source);
    const std::vector<SLegacyProof> proofs = m_proofs->proofs();
    QList<QVariantList> blobs;
    m_database->get(source, {QStringLiteral("value")}, blobs);

    const qint64 now = CActivityStorageDb::changeStamp();
    QList<QVariantList> rows;
    for (const QVariantList& blob : std::as_const(blobs)) {
        QDataStream in(blob.value(0).toByteArray());
        QString description;
        QString discarded;
        qint32 apiId = 0;
        QString key;
        qint32 offlineType = 0;
        qint32 projectId = 0;
        qint32 seconds = 0;
        QDateTime startTime;
        QDateTime endTime;
        in >> description >> discarded >> apiId >> key >> offlineType >> projectId >> seconds >> startTime >> endTime;

        const PN::Api::ActivityId id = PN::Tracking::legacyActivityId(key);
        PN::Api::SActivity activity;
        activity.apiId = apiId;
        activity.description = description;
        activity.offlineType = offlineType;
        activity.projectId = projectId;
        activity.seconds = seconds;
        activity.startTime = startTime;
        activity.endTime = endTime.isValid() ? endTime : startTime;
        activity.isRandomized = false;
        activity.active = false;
        activity.keyboardHits = 0;
        activity.mouseClicks = 0;
        for (const SLegacyProof& proof : proofs) {
            if (PN::Tracking::legacyActivityId(proof.activityId) != id)
                continue;
            activity.keyboardHits += proof.keyboardHits;
            activity.mouseClicks += proof.mouseClicks;
            if (proof.endTime > activity.endTime)
                activity.endTime = proof.endTime;
        }
        rows.append(rowOf(id, activity, now, 0));
    }
    m_database->put(destination, CActivityStorageDb::columns(), rows);
    m_database->dropTable(source);
}

void CActivityStorageMigration::addProofActivities(const QString& table)
{
    CAbstractLegacyProofStorage::Activities activities = m_proofs->activities();
    if (activities.empty())
        return;
    QList<QVariantList> ids;
    m_database->get(table, {QStringLiteral("id")}, ids);
    for (const QVariantList& row : std::as_const(ids))
        activities.erase(row.value(0).toInt());
    if (activities.empty())
        return;

    const std::size_t count = activities.size();
    logInfo(QStringLiteral("Adding %1 activit%2 from proofs")
                .arg(count)
                .arg(count == 1 ? QStringLiteral("y") : QStringLiteral("ies")));
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 lastChanged = now.addMonths(-2).toMSecsSinceEpoch();
    const qint64 lastSynced = now.addMonths(-1).toMSecsSinceEpoch();
    QList<QVariantList> rows;
    for (const auto& [id, activity] : activities)
        rows.append(rowOf(id, activity, lastChanged, lastSynced));
    m_database->put(table, CActivityStorageDb::columns(), rows);
    m_proofs->sendActivityUpdates(activities);
}
