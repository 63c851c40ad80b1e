#include "tracking/activity/CActivityStorageDb.h"

#include "core/common/ZonedTime.h"
#include "core/database/SqlText.h"
#include "core/logging/Log.h"
#include "tracking/activity/CActivityStorageMigration.h"

#include <QDateTime>
#include <QTimer>

#include <atomic>

using PN::Api::ActivityId;
using PN::Api::SActivity;

namespace {

const QString IdColumn = QStringLiteral("id");
const QString ApiIdColumn = QStringLiteral("apiId");
const QString LastSyncedColumn = QStringLiteral("lastSynced");
constexpr int TableVersion = 3;
constexpr int ConfirmationDelayMs = 25;

// The 12 columns that add and update write, in order.
const QStringList& writtenColumns()
{
    static const QStringList names{
        QStringLiteral("id"),          QStringLiteral("projectId"),    QStringLiteral("startTime"),
        QStringLiteral("endTime"),     QStringLiteral("description"),  QStringLiteral("offlineType"),
        QStringLiteral("seconds"),     QStringLiteral("keyboardHits"), QStringLiteral("mouseClicks"),
        QStringLiteral("isRandomized"), QStringLiteral("active"),      QStringLiteral("lastChanged")};
    return names;
}

QString tableName(const QString& email)
{
    return email + QStringLiteral("_activity");
}

qint64 msecs(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

} // namespace

CActivityStorageDb::CActivityStorageDb(Deps deps)
    : m_deps(deps)
{
}

const QStringList& CActivityStorageDb::columns()
{
    static const QStringList names{
        QStringLiteral("id"),           QStringLiteral("apiId"),       QStringLiteral("projectId"),
        QStringLiteral("startTime"),    QStringLiteral("endTime"),     QStringLiteral("description"),
        QStringLiteral("offlineType"),  QStringLiteral("seconds"),     QStringLiteral("keyboardHits"),
        QStringLiteral("mouseClicks"),  QStringLiteral("isRandomized"), QStringLiteral("active"),
        QStringLiteral("lastChanged"),  QStringLiteral("lastSynced")};
    return names;
}

const QStringList& CActivityStorageDb::columnTypes()
{
    static const QStringList types{QStringLiteral("INTEGER"), QStringLiteral("INTEGER"), QStringLiteral("INTEGER"),
                                   QStringLiteral("INTEGER"), QStringLiteral("INTEGER"), QStringLiteral("TEXT"),
                                   QStringLiteral("INTEGER"), QStringLiteral("INTEGER"), QStringLiteral("INTEGER"),
                                   QStringLiteral("INTEGER"), QStringLiteral("INTEGER"), QStringLiteral("INTEGER"),
                                   QStringLiteral("INTEGER"), QStringLiteral("INTEGER")};
    return types;
}

qint64 CActivityStorageDb::changeStamp(qint64 atLeast)
{
    static std::atomic<qint64> last{0};
    // A damaged end far ahead must not carry every later stamp with it.
    constexpr qint64 MaxAheadMs = 24 * 3600 * 1000LL;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 floor = qMax(now, qMin(atLeast, now + MaxAheadMs));
    qint64 previous = last.load();
    qint64 next = 0;
    do {
        next = qMax(floor, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

CActivityStorageDb::~CActivityStorageDb()
{
    flushConfirmations();
}

void CActivityStorageDb::moveToThread(QThread* thread)
{
    // The pending flush is a timer of the current thread.
    flushConfirmations();
    QObject::moveToThread(thread);
}

void CActivityStorageDb::confirm(const SConfirmation& confirmation)
{
    QMutexLocker lock(&m_confirmationsMutex);
    m_confirmations.push_back(confirmation);
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(ConfirmationDelayMs, this, &CActivityStorageDb::flushConfirmations);
}

void CActivityStorageDb::flushConfirmations()
{
    std::vector<SConfirmation> confirmations;
    {
        QMutexLocker lock(&m_confirmationsMutex);
        m_flushScheduled = false;
        confirmations.swap(m_confirmations);
    }
    if (confirmations.empty())
        return;
    // Not a shared pointer in the call: queued to the worker, the call goes
    // with the worker and must not keep the database alive beyond it.
    CAbstractDatabaseManager* const database = m_deps.get<CAbstractDatabaseManager>().get();
    database->runTransaction([database, confirmations] {
        for (const SConfirmation& c : confirmations) {
            // The stamp never moves back; the server id is simply set.
            const QString condition = c.column == LastSyncedColumn
                                          ? QStringLiteral("IFNULL(lastSynced, 0) < %1").arg(c.value)
                                          : QString();
            database->update(c.table, IdColumn, c.id, {c.column}, {c.value}, condition);
        }
    });
}

void CActivityStorageDb::prepare(const QString& email)
{
    if (email.isEmpty())
        return;
    CActivityStorageMigration(m_deps.get<CAbstractDatabaseManager>(), m_deps.get<CAbstractLegacyProofStorage>())
        .run(email);
}

void CActivityStorageDb::clear(const QString& email)
{
    if (email.isEmpty())
        return;
    {
        QMutexLocker lock(&m_zonesMutex);
        m_startZones.remove(tableName(email));
    }
    m_deps.get<CAbstractDatabaseManager>()->truncateTable(tableName(email));
}

void CActivityStorageDb::keepStartZone(const QString& table, ActivityId id, const QDateTime& start)
{
    // A value in local time names no zone of its own: it would follow the system's.
    if (!start.isValid() || start.timeSpec() == Qt::LocalTime)
        return;
    QMutexLocker lock(&m_zonesMutex);
    m_startZones[table].insert(id, start.timeZone());
}

QTimeZone CActivityStorageDb::startZone(const QString& table, ActivityId id)
{
    QMutexLocker lock(&m_zonesMutex);
    return m_startZones.value(table).value(id);
}

std::vector<CAbstractActivityStorage::DbActivity> CActivityStorageDb::load(const QString& email, const QString& where)
{
    std::vector<DbActivity> activities;
    if (email.isEmpty())
        return activities;
    flushConfirmations();
    QList<QVariantList> rows;
    m_deps.get<CAbstractDatabaseManager>()->get(tableName(email), columns(), rows, where);
    activities.reserve(std::size_t(rows.size()));
    for (const QVariantList& row : std::as_const(rows)) {
        if (row.size() < columns().size())
            continue;
        DbActivity stored;
        stored.id = row[0].toInt();
        SActivity& a = stored.activity;
        a.apiId = row[1].toInt();
        a.projectId = row[2].toInt();
        const QTimeZone zone = startZone(tableName(email), stored.id);
        const auto inStartZone = [&zone](qint64 ms) {
            return zone.isValid() ? QDateTime::fromMSecsSinceEpoch(ms, zone) : Util::zonedDateTime(ms);
        };
        a.startTime = inStartZone(row[3].toLongLong());
        a.endTime = inStartZone(row[4].toLongLong());
        a.description = row[5].toString();
        a.offlineType = row[6].toInt();
        a.seconds = row[7].toInt();
        a.keyboardHits = row[8].toLongLong();
        a.mouseClicks = row[9].toLongLong();
        a.isRandomized = row[10].toBool();
        a.active = row[11].toBool();
        stored.lastChanged = QDateTime::fromMSecsSinceEpoch(row[12].toLongLong(), Qt::UTC);
        stored.lastSynced = QDateTime::fromMSecsSinceEpoch(row[13].toLongLong(), Qt::UTC);
        activities.push_back(stored);
    }
    return activities;
}

std::vector<CAbstractActivityStorage::DbActivity> CActivityStorageDb::loadAll(const QString& email)
{
    return load(email, QString());
}

std::vector<CAbstractActivityStorage::DbActivity> CActivityStorageDb::loadUnsynced(const QString& email)
{
    return load(email, QStringLiteral("IFNULL(lastSynced, 0) < lastChanged AND projectId != %1 AND projectId != 0")
                           .arg(-1));
}

QVariantList CActivityStorageDb::writtenValues(ActivityId id, const SActivity& a, qint64 lastChanged) const
{
    return {id,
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
            lastChanged};
}

void CActivityStorageDb::add(const QString& email, ActivityId id, const SActivity& activity)
{
    if (email.isEmpty()) {
        logWarning(QStringLiteral("Trying to %1 activity without user").arg(QStringLiteral("add")));
        return;
    }
    keepStartZone(tableName(email), id, activity.startTime);
    m_deps.get<CAbstractDatabaseManager>()->put(tableName(email), writtenColumns(),
                                                writtenValues(id, activity, changeStamp(msecs(activity.endTime))));
}

void CActivityStorageDb::update(const QString& email, ActivityId id, const SActivity& activity)
{
    if (email.isEmpty()) {
        logWarning(QStringLiteral("Trying to %1 activity without user").arg(QStringLiteral("update")));
        return;
    }
    keepStartZone(tableName(email), id, activity.startTime);
    m_deps.get<CAbstractDatabaseManager>()->update(tableName(email), IdColumn, id, writtenColumns(),
                                                   writtenValues(id, activity, changeStamp(msecs(activity.endTime))));
}

void CActivityStorageDb::remove(const QString& email, ActivityId id)
{
    if (email.isEmpty())
        return;
    {
        QMutexLocker lock(&m_zonesMutex);
        m_startZones[tableName(email)].remove(id);
    }
    m_deps.get<CAbstractDatabaseManager>()->remove(tableName(email), IdColumn, id);
}

void CActivityStorageDb::setLastSynced(const QString& email, ActivityId id, qint64 msecs)
{
    if (email.isEmpty())
        return;
    confirm({tableName(email), id, LastSyncedColumn, msecs});
}

void CActivityStorageDb::setApiId(const QString& email, ActivityId id, PN::Api::ApiActivityId apiId)
{
    if (email.isEmpty())
        return;
    confirm({tableName(email), id, ApiIdColumn, apiId});
}

void CActivityStorageDb::removeForProjects(const QString& email, const PN::Api::RemovedProjectList& projects)
{
    if (email.isEmpty())
        return;
    QStringList ids;
    QVariantList logParts;
    for (const PN::Api::RemovedProject& project : projects)
        ids.append(QString::number(project.id));
    if (!ids.isEmpty()) {
        logParts.append(QStringLiteral("Removing all activities associated with projects:"));
        for (const QString& id : std::as_const(ids))
            logParts.append(id);
        logMessage(LogLevel::Info, logParts);
    }
    m_deps.get<CAbstractDatabaseManager>()->remove(tableName(email), QStringLiteral("projectId"), ids);
}

void CActivityStorageDb::moveOfflineActivities(const QString& email, PN::Api::ProjectId projectId)
{
    if (email.isEmpty())
        return;
    // The name holds the user's e-mail address: always a quoted identifier.
    m_deps.get<CAbstractDatabaseManager>()->runQuery(
        QStringLiteral("UPDATE %1 SET projectId = %2, offlineType = %3, lastChanged = %4 WHERE projectId = -1")
            .arg(PN::Database::quoteName(tableName(email)))
            .arg(projectId)
            .arg(PN::Api::OfflineActivity)
            .arg(changeStamp()));
}
