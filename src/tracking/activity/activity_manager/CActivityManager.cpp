#include "tracking/activity/activity_manager/CActivityManager.h"

#include "core/common/Helpers.h"
#include "core/common/ZonedTime.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"
#include "core/user/CUser.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <unordered_set>

using PN::Api::ActivityId;
using PN::Api::SActivity;

namespace {

constexpr qint64 MinimalUnsyncedMsecs = 100;

QString plural(std::size_t count, const char* one, const char* many)
{
    return QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

CActivityManager::CActivityManager(Deps deps)
    : m_deps(deps)
    , m_now(&CActivityManager::systemNow)
{
    CAbstractUserSession* const user = m_deps.get<CUser>().get();
    CAbstractActivityDispatcher* const dispatcher = m_deps.get<CAbstractActivityDispatcher>().get();
    connect(user, &CAbstractUserSession::userInfoChanged, this, &CActivityManager::reset);
    connect(user, &CAbstractUserSession::signedOff, this, &CActivityManager::clear);
    connect(dispatcher, &CAbstractActivityDispatcher::activityApiIdReceived, this,
            &CActivityManager::onActivityApiIdReceived);
    connect(dispatcher, &CAbstractActivityDispatcher::activityUnprocessable, this,
            [this](ActivityId id, const SActivity&) { onActivityUnprocessable(id); });
    // A create that found its project missing deletes nothing here: the
    // project list checks the project with the server, and its removal
    // reaches eraseProjectDeps only when the server's list lacks it.
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, &CActivityManager::onAvailabilityChanged);
    connect(dispatcher, &CAbstractActivityDispatcher::activitySynced, this, &CActivityManager::onActivitySynced);
}

QDateTime CActivityManager::systemNow()
{
    return Util::currentZonedDateTime();
}

qint64 CActivityManager::systemMonotonicMsecs()
{
    return CTrackedTimeAnchors::steadyMsecs();
}

ActivityId CActivityManager::nextFreeActivityId() const
{
    ActivityId id = Util::randomId();
    while (m_activities.contains(id))
        ++id;
    return id;
}

ActivityId CActivityManager::createActivity(PN::Api::ProjectId projectId, const QString& description, bool isRandomized)
{
    const ActivityId id = nextFreeActivityId();
    SActivity activity;
    activity.apiId = 0;
    activity.projectId = projectId;
    activity.description = description;
    activity.offlineType = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()
                               ? PN::Api::OnlineActivity
                               : PN::Api::OfflineActivity;
    activity.seconds = 0;
    activity.keyboardHits = -1;
    activity.mouseClicks = -1;
    activity.isRandomized = isRandomized;
    activity.active = true;
    // Pinned to the zone in force: the start and the zone sent with it stay
    // those the user began in.
    activity.startTime = Util::pinnedToZone(m_now());
    // A clock set back by less than a jump leaves the last end ahead of now:
    // the new activity begins there, so that one user's times never overlap.
    // Beyond that the new activity begins in the moved clock.
    const qint64 ahead = latestEndMsecs() - activity.startTime.toMSecsSinceEpoch();
    if (ahead > 0 && ahead <= ClockJumpToleranceMs)
        activity.startTime = activity.startTime.addMSecs(ahead);
    activity.endTime = activity.startTime;

    DbActivity stored;
    stored.id = id;
    stored.activity = activity;
    m_activities[id] = stored;
    anchors().anchor(id);
    m_deps.get<CAbstractActivityStorage>()->add(rowsOwner(), id, activity);
    emit activityCreated(id, activity);
    return id;
}

void CActivityManager::change(ActivityId id, const std::function<void(SActivity&)>& apply)
{
    const auto found = m_activities.find(id);
    if (found == m_activities.end())
        return;
    SActivity& activity = found->second.activity;
    apply(activity);
    m_deps.get<CAbstractActivityStorage>()->update(rowsOwner(), id, activity);
    emit activityUpdated(id, activity);
    emit storedDurationChanged();
}

QDateTime CActivityManager::endNow(ActivityId id, const SActivity& activity) const
{
    if (!activity.active)
        return activity.endTime;
    if (const std::optional<qint64> tracked = anchors().trackedMsecs(id))
        return activity.startTime.addMSecs(*tracked);
    // Left running by an earlier process: only the wall clock is there, but
    // the end is never before the start.
    const qint64 sinceStart = activity.startTime.msecsTo(m_now());
    return activity.startTime.addMSecs(qMax<qint64>(0, sinceStart));
}

qint64 CActivityManager::wallClockDrift(ActivityId id) const
{
    const std::optional<qint64> tracked = anchors().trackedMsecs(id);
    const auto found = m_activities.find(id);
    if (!tracked || found == m_activities.end() || !found->second.activity.active)
        return 0;
    return found->second.activity.startTime.addMSecs(*tracked).msecsTo(m_now());
}

void CActivityManager::updateEndTime(ActivityId id)
{
    change(id, [this, id](SActivity& a) { a.endTime = endNow(id, a); });
}

void CActivityManager::setKeyboardHits(ActivityId id, qint64 hits)
{
    change(id, [this, id, hits](SActivity& a) {
        a.keyboardHits = hits;
        a.endTime = endNow(id, a);
    });
}

void CActivityManager::setMouseClicks(ActivityId id, qint64 clicks)
{
    change(id, [this, id, clicks](SActivity& a) {
        a.mouseClicks = clicks;
        a.endTime = endNow(id, a);
    });
}

void CActivityManager::setDescription(ActivityId id, const QString& description, bool touchEndTime)
{
    change(id, [this, id, &description, touchEndTime](SActivity& a) {
        a.description = description;
        if (touchEndTime)
            a.endTime = endNow(id, a);
    });
}

void CActivityManager::finishActivity(ActivityId id)
{
    change(id, [this, id](SActivity& a) {
        a.endTime = endNow(id, a);
        a.active = false;
    });
    forgetRunning(id);
}

void CActivityManager::removeActivities(const std::vector<ActivityId>& ids)
{
    QVariantList removed;
    for (const ActivityId id : ids) {
        const auto found = m_activities.find(id);
        if (found == m_activities.end())
            continue;
        const SActivity activity = found->second.activity;
        m_deps.get<CAbstractActivityStorage>()->remove(rowsOwner(), id);
        emit activityRemoved(id, activity);
        m_activities.erase(id);
        forgetRunning(id);
        removed.append(QString::number(id));
    }
    if (removed.isEmpty())
        return;
    removed.prepend(QStringLiteral("Removed %1 %2:")
                        .arg(removed.size())
                        .arg(plural(std::size_t(removed.size()), "activity", "activities")));
    logMessage(LogLevel::Info, removed);
    emit storedDurationChanged();
}

void CActivityManager::eraseProjectDeps(PN::Api::RemovedProjectList removedProjects)
{
    m_deps.get<CAbstractActivityStorage>()->removeForProjects(rowsOwner(), removedProjects);
    for (const PN::Api::RemovedProject& project : removedProjects) {
        for (auto it = m_activities.begin(); it != m_activities.end();) {
            if (it->second.activity.projectId != project.id) {
                ++it;
                continue;
            }
            const ActivityId id = it->first;
            const SActivity activity = it->second.activity;
            it = m_activities.erase(it);
            forgetRunning(id);
            emit activityRemoved(id, activity);
        }
    }
}

void CActivityManager::reset(PN::Api::SUserInfo userInfo)
{
    if (userInfo.email.isEmpty())
        return;
    // The same user again (an offline session confirmed, a re-login) while
    // tracking goes on: the running activity stays as it is in memory, with
    // the time it has tracked; its stored row is older.
    std::unordered_map<ActivityId, DbActivity> running;
    if (userInfo.email == m_loadedEmail)
        running = runningRows();
    else
        anchors().clear();
    m_activities = std::move(running);
    m_loadedEmail = userInfo.email;
    // The storage lives on the database thread: its migration and read run
    // there, and a sign-out or another sign-in before the answer makes the
    // rows stale.
    const quint64 generation = ++m_loadGeneration;
    m_deps.get<CAbstractDatabaseManager>()->runAsync<std::vector<DbActivity>>(
        this,
        [weakStorage = std::weak_ptr<CAbstractActivityStorage>(m_deps.get<CAbstractActivityStorage>()),
         email = userInfo.email] {
            const auto storage = weakStorage.lock();
            if (!storage)
                return std::vector<DbActivity>();
            storage->prepare(email);
            return storage->loadAll(email);
        },
        [this, generation, userInfo](std::vector<DbActivity> rows) {
            if (generation == m_loadGeneration)
                applyLoaded(userInfo, rows);
        });
}

void CActivityManager::applyLoaded(const PN::Api::SUserInfo& userInfo, const std::vector<DbActivity>& rows)
{
    // An activity created since the read began is newer than its row.
    for (const DbActivity& row : rows)
        m_activities.try_emplace(row.id, row);
    logLoaded(userInfo, rows.size());
    // What was read before the delivery saw no stored activities.
    emit activitiesLoaded();
    emit storedDurationChanged();
}

void CActivityManager::logLoaded(const PN::Api::SUserInfo& userInfo, size_t rowCount) const
{
    if (m_activities.empty()) {
        logInfo(QStringLiteral("No activities found in storage for user %1 (%2)").arg(userInfo.email, userInfo.name));
        return;
    }
    QVariantList parts{QStringLiteral("Loaded %1 %2 from database for user %3 (%4)")
                           .arg(rowCount)
                           .arg(plural(m_activities.size(), "activity", "activities"), userInfo.email, userInfo.name)};
    for (const auto& [id, row] : m_activities)
        parts.append(QString::number(id));
    logMessage(LogLevel::Info, parts);
}

void CActivityManager::clear()
{
    ++m_loadGeneration;
    // A session the server ended (a refused token) leaves tracking going on
    // until the same user signs in again: the running activity stays, so that
    // its updates and its end (a stop, a suspend or a quit on the re-login
    // page) are still stored, to be sent after that sign-in. A sign-out the
    // user asks for stops tracking first, so nothing runs any more.
    m_activities = runningRows();
}

std::unordered_map<ActivityId, CActivityManager::DbActivity> CActivityManager::runningRows() const
{
    std::unordered_map<ActivityId, DbActivity> running;
    for (const auto& [id, row] : m_activities)
        if (row.activity.active && anchors().isAnchored(id))
            running.emplace(id, row);
    return running;
}

qint64 CActivityManager::latestEndMsecs() const
{
    qint64 latest = 0;
    for (const auto& [id, row] : m_activities)
        latest = qMax(latest, endNow(id, row.activity).toMSecsSinceEpoch());
    return latest;
}

void CActivityManager::requestSync()
{
    if (m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable() && !m_deps.get<CUser>()->isOffline()) {
        CAbstractActivityDispatcher* const dispatcher = m_deps.get<CAbstractActivityDispatcher>().get();
        QMetaObject::invokeMethod(dispatcher, [dispatcher] { dispatcher->sync(); }, Qt::AutoConnection);
        return;
    }
    m_syncPending = true;
}

void CActivityManager::onAvailabilityChanged(bool available)
{
    if (!available || !m_syncPending)
        return;
    requestSync();
    m_syncPending = false;
}

void CActivityManager::onActivityApiIdReceived(ActivityId activityId, PN::Api::ApiActivityId apiId)
{
    const auto found = m_activities.find(activityId);
    if (found == m_activities.end())
        return;
    found->second.activity.apiId = apiId;
    emit activityApiIdReceived(activityId, apiId);
}

void CActivityManager::onActivitySynced(ActivityId activityId, qulonglong syncedAt)
{
    const auto found = m_activities.find(activityId);
    if (found == m_activities.end())
        return;
    found->second.lastSynced = QDateTime::fromMSecsSinceEpoch(qint64(syncedAt), Qt::UTC);
    emit storedDurationChanged();
}

void CActivityManager::onActivityUnprocessable(ActivityId activityId)
{
    removeActivities({activityId});
}

void CActivityManager::reemitApiIds()
{
    for (const auto& [id, row] : m_activities)
        if (row.activity.apiId != 0)
            emit activityApiIdReceived(id, row.activity.apiId);
}

void CActivityManager::mergeOfflineData(PN::Api::ProjectId projectId, const QString& projectName)
{
    logInfo(QStringLiteral("Merging offline data to project %1...").arg(projectName));
    m_deps.get<CAbstractActivityStorage>()->moveOfflineActivities(rowsOwner(), projectId);
    for (auto& [id, row] : m_activities) {
        SActivity& a = row.activity;
        if (a.projectId != -1)
            continue;
        a.projectId = projectId;
        emit offlineWorkItemAdded(projectId, qAbs(a.startTime.secsTo(a.endTime)), a.startTime);
    }
    emit offlineDataMerged(projectId);
    emit storedDurationChanged();
    requestSync();
}

QString CActivityManager::activityDescription(ActivityId id) const
{
    const auto found = m_activities.find(id);
    return found == m_activities.end() ? QString() : found->second.activity.description;
}

PN::Api::ApiActivityId CActivityManager::apiActivityId(ActivityId id) const
{
    const auto found = m_activities.find(id);
    return found == m_activities.end() ? 0 : found->second.activity.apiId;
}

QString CActivityManager::signedInEmail() const
{
    return m_deps.get<CUser>()->email();
}

std::vector<ActivityId> CActivityManager::activityIds()
{
    std::vector<ActivityId> ids;
    for (const DbActivity& row : m_deps.get<CAbstractActivityStorage>()->loadAll(signedInEmail()))
        ids.push_back(row.id);
    return ids;
}

void CActivityManager::readStoredIds(QObject* context, std::function<void(SStoredIds)> deliver)
{
    m_deps.get<CAbstractDatabaseManager>()->runAsync<SStoredIds>(
        context,
        [weakStorage = std::weak_ptr<CAbstractActivityStorage>(m_deps.get<CAbstractActivityStorage>()),
         email = signedInEmail()] {
            SStoredIds ids;
            const auto storage = weakStorage.lock();
            if (!storage || email.isEmpty())
                return ids;
            std::unordered_set<ActivityId> unsynced;
            for (const DbActivity& row : storage->loadUnsynced(email))
                unsynced.insert(row.id);
            for (const DbActivity& row : storage->loadAll(email)) {
                ids.all.push_back(row.id);
                if (row.activity.projectId != -1 && !unsynced.contains(row.id))
                    ids.synced.push_back(row.id);
            }
            return ids;
        },
        [self = QPointer<CActivityManager>(this), deliver = std::move(deliver)](SStoredIds ids) {
            // Activities created since the read are written behind it. One
            // that runs here has tracked time its stored row does not hold
            // yet: it never counts as synced.
            if (self) {
                const std::unordered_set<ActivityId> read(ids.all.begin(), ids.all.end());
                for (const auto& [id, row] : self->m_activities)
                    if (!read.contains(id))
                        ids.all.push_back(id);
                std::erase_if(ids.synced, [&self](ActivityId id) { return self->anchors().isAnchored(id); });
            }
            deliver(std::move(ids));
        });
}

bool CActivityManager::hasOfflineActivities() const
{
    return offlineActivityCount() > 0;
}

int CActivityManager::offlineActivityCount() const
{
    return int(std::count_if(m_activities.begin(), m_activities.end(),
                             [](const auto& entry) { return entry.second.activity.projectId == -1; }));
}

QDateTime CActivityManager::effectiveLastSynced(const DbActivity& row)
{
    const qint64 start = row.activity.startTime.toMSecsSinceEpoch();
    const qint64 end = row.activity.endTime.toMSecsSinceEpoch();
    const qint64 synced = row.lastSynced.isNull() ? 0 : row.lastSynced.toMSecsSinceEpoch();
    if (synced == 0)
        return row.activity.startTime;
    // A clock moved backwards can put the stamps outside [start, end], or end
    // before start; the moment is clamped so that no duration is negative.
    const qint64 low = qMin(start, end);
    return QDateTime::fromMSecsSinceEpoch(std::clamp(synced, low, end), Qt::UTC);
}

qint64 CActivityManager::unsyncedMsecs(const DbActivity& row)
{
    const qint64 end = row.activity.endTime.toMSecsSinceEpoch();
    const qint64 synced = effectiveLastSynced(row).toMSecsSinceEpoch();
    const qint64 distance = qAbs(end - synced);
    return distance < MinimalUnsyncedMsecs ? 0 : distance;
}

qint64 CActivityManager::unsyncedDuration() const
{
    qint64 total = 0;
    for (const auto& [id, row] : m_activities)
        total += unsyncedMsecs(row);
    return total / 1000;
}

qint64 CActivityManager::offlineUnsyncedDuration() const
{
    qint64 total = 0;
    for (const auto& [id, row] : m_activities)
        if (row.activity.projectId == -1)
            total += unsyncedMsecs(row);
    return total / 1000;
}

size_t CActivityManager::unsyncedProjectDuration(PN::Api::ProjectId projectId, ActivityId activityId, int seconds) const
{
    qint64 total = 0;
    for (const auto& [id, row] : m_activities) {
        if (id == activityId) {
            const qint64 syncedPart =
                qAbs(effectiveLastSynced(row).toMSecsSinceEpoch() - row.activity.startTime.toMSecsSinceEpoch());
            // The seconds count the whole tracking session; an activity that
            // began within it (after a clock jump) counts only its own time,
            // the earlier ones are counted above as stored.
            const qint64 sessionMs = qint64(seconds) * 1000;
            total += qMin(sessionMs, anchors().trackedMsecs(id).value_or(sessionMs)) - syncedPart;
        } else if (row.activity.projectId == projectId) {
            total += unsyncedMsecs(row);
        }
    }
    // The running activity's synced part can exceed the seconds it was given.
    return total <= 0 ? 0 : size_t(total / 1000);
}
