/*
 * Keeps for each project the latest session start and the seconds worked on that day, newest
 * first, and mirrors them in a table per user. A sign-in runs load(), which reads the table on the
 * database thread and installs the result in a callback; from then on each insertItem() writes the
 * whole list through save(). Work recorded during a read is kept aside and applied again on top of
 * the loaded rows. After sign-off the items are hidden from readers but stay in memory until the
 * next load.
 */
#include "core/projects/CWorkLog.h"

#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/user/CUser.h"

#include <QDataStream>
#include <QSet>
#include <algorithm>
#include <utility>

using PN::Common::ProjectLogList;
using PN::Common::SProjectLogItem;

namespace {

// The rows built in write() and read in readTable() follow this order by index, so the three
// places must change together.
const QStringList kFields{QStringLiteral("projectId"), QStringLiteral("lastWorked"), QStringLiteral("workedSeconds")};
const QStringList kTypes{QStringLiteral("INTEGER"), QStringLiteral("INTEGER"), QStringLiteral("INTEGER")};
constexpr int kTableVersion = 2;

QString itemText(const SProjectLogItem& item)
{
    return QStringLiteral("project id: %1, last worked: %2, seconds: %3")
        .arg(item.projectId)
        .arg(item.lastWorked.toString(Qt::ISODate))
        .arg(item.workedSeconds);
}

// An invalid time counts as the earliest.
bool workedLater(const SProjectLogItem& a, const SProjectLogItem& b)
{
    // Two invalid times compare as equal, in both directions. That keeps this a strict weak
    // ordering, which std::stable_sort requires.
    if (!a.lastWorked.isValid() || !b.lastWorked.isValid())
        return a.lastWorked.isValid() && !b.lastWorked.isValid();
    return a.lastWorked > b.lastWorked;
}

} // namespace

CWorkLog::CWorkLog(const Deps& deps) : m_deps(deps)
{
    // Queued signal connections look the argument type up by its registered name, so the list must
    // be registered to travel through them.
    qRegisterMetaType<ProjectLogList>("PN::Common::ProjectLogList");
    const auto user = m_deps.get<CUser>();
    connect(user.get(), &CUser::userInfoChanged, this, &CWorkLog::load);
    connect(user.get(), &CUser::signedOff, this, &CWorkLog::onSignedOff);
    const auto projects = m_deps.get<CAbstractProjectList>();
    connect(projects.get(), &CAbstractProjectList::projectListReceived, this, &CWorkLog::removeNonExistentItems);
    connect(projects.get(), &CAbstractProjectList::projectsRemoved, this, &CWorkLog::onProjectsRemoved);
}

// item() and count() go through here as well, so after sign-off they too see an empty log although
// m_items still holds entries.
ProjectLogList CWorkLog::items() const { return m_signedOff ? ProjectLogList() : m_items; }

SProjectLogItem CWorkLog::item(PN::Api::ProjectId projectId) const
{
    for (const SProjectLogItem& entry : items())
        if (entry.projectId == projectId)
            return entry;
    return SProjectLogItem();
}

int CWorkLog::count() const { return int(items().size()); }

// Seconds add up within one day and start over on a later one. With 600 seconds stored for 10 May
// 09:00, a session of 300 from 10 May 14:00 gives 900 and moves the time to 14:00; one of 120 from
// 11 May then gives 120. A session from an earlier day than the stored one changes nothing.
void CWorkLog::insertItem(PN::Api::ProjectId id, int secondsWorked, QDateTime sessionStart)
{
    // The load callback overwrites m_items, so without this copy the entry would be lost when the
    // table arrives.
    if (m_loading)
        m_insertedWhileLoading.push_back({id, sessionStart, secondsWorked});
    auto found = std::find_if(m_items.begin(), m_items.end(),
                              [id](const SProjectLogItem& entry) { return entry.projectId == id; });
    if (found != m_items.end()) {
        if (!(sessionStart.date() < found->lastWorked.date())) {
            if (sessionStart.date() == found->lastWorked.date())
                found->workedSeconds += secondsWorked;
            else
                found->workedSeconds = secondsWorked;
            // A session reported late, with an earlier start on the same day, adds its seconds but
            // must not move the time back.
            if (sessionStart > found->lastWorked)
                found->lastWorked = sessionStart;
            logMessage(LogLevel::Info, {QStringLiteral("Updating last worked time for a project in the work log:"), itemText(*found)});
        }
    } else {
        const SProjectLogItem added{id, sessionStart, secondsWorked};
        m_items.insert(m_items.begin(), added);
        logMessage(LogLevel::Info, {QStringLiteral("Updating last worked time for a project in the work log:"), itemText(added)});
    }
    sortItems();
    emit itemsChanged(items());
    save();
}

void CWorkLog::load(PN::Api::SUserInfo userInfo)
{
    if (userInfo.email.isEmpty())
        return;
    logInfo(QStringLiteral("Reading work log from database"));
    // Read on the database thread; a sign-out or another sign-in before the
    // answer makes it stale.
    const quint64 generation = ++m_loadGeneration;
    // Nothing is written before the table is read: not into the last user's,
    // and nothing of theirs stays in memory.
    m_tableName.clear();
    m_items.clear();
    m_signedOff = false;
    // From here until the answer arrives, insertItem() also queues its entries for the callback
    // below.
    m_loading = true;
    m_insertedWhileLoading.clear();
    const QString table = userInfo.email + QStringLiteral("_work_log");
    const QString legacyTable = userInfo.email + QStringLiteral("_worklog");
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    database->runAsync<ProjectLogList>(
        this,
        [weakDatabase = std::weak_ptr<CAbstractDatabaseManager>(database), table, legacyTable] {
            const auto db = weakDatabase.lock();
            return db ? readTable(*db, table, legacyTable) : ProjectLogList();
        },
        [this, generation, table](ProjectLogList loaded) {
            if (generation != m_loadGeneration)
                return;
            // Setting the name is what lets save() write again; before this line it returns early.
            m_tableName = table;
            m_items = std::move(loaded);
            normalise();
            if (m_items.empty()) {
                logInfo(QStringLiteral("Work log: empty"));
            } else {
                QVariantList parts{QStringLiteral("Work log:")};
                for (const SProjectLogItem& entry : m_items)
                    parts.append(itemText(entry));
                logMessage(LogLevel::Info, parts);
            }
            m_loading = false;
            // m_loading is already false and the queue is emptied first, so the replayed
            // insertItem() calls do not queue themselves again. If project 5 has 600 stored
            // seconds for today and 30 were queued, the result is 630.
            const ProjectLogList inserted = std::exchange(m_insertedWhileLoading, {});
            if (inserted.empty())
                emit itemsChanged(items());
            // Each emits the change and writes the table.
            for (const SProjectLogItem& entry : inserted)
                insertItem(entry.projectId, entry.workedSeconds, entry.lastWorked);
        });
}

// Brings the storage up to date before reading it: upgrade the table, make sure it exists, move
// legacy rows into it, then read. It runs on the database thread, so it works only on its
// arguments.
ProjectLogList CWorkLog::readTable(CAbstractDatabaseManager& database, const QString& table,
                                   const QString& legacyTable)
{
    const auto columns = database.getTableInfo(table);
    const int version = database.getTableVersion(table);
    // The old layout is recognised by its version together with a fourth column named "version";
    // both must match before the columns are rewritten.
    if (version <= 1 && columns.size() == 4 && columns.at(3).name == QLatin1String("version")) {
        logInfo(QStringLiteral("Upgrading work log table to v2"));
        database.updateColumns(table, kFields, kTypes, kFields, kTableVersion);
    }
    database.createTable(table, QStringLiteral("projectId"), kFields, kTypes, kTableVersion);

    ProjectLogList items;
    if (database.tableExists(legacyTable)) {
        logInfo(QStringLiteral("Converting work log legacy storage"));
        QList<QVariantList> rows;
        database.get(legacyTable, {QStringLiteral("value")}, rows);
        for (const QVariantList& row : std::as_const(rows)) {
            // The stream has no field names, so values must be read in exactly this order and
            // width. The two strings are read only to get past them.
            QDataStream stream(row.value(0).toByteArray());
            QString first;
            QString second;
            SProjectLogItem legacy;
            qint32 projectId = 0;
            qint32 seconds = 0;
            stream >> first >> second >> legacy.lastWorked >> projectId >> seconds;
            legacy.projectId = projectId;
            legacy.workedSeconds = seconds;
            items.push_back(legacy);
        }
        // write() also removes the rows of projects outside its list, so an empty legacy result
        // must not reach it.
        if (!items.empty()) {
            normalise(items);
            write(database, table, items);
        }
        // Dropping the table makes the conversion happen once; otherwise the next load would write
        // the old values over newer ones.
        database.dropTable(legacyTable);
    }

    // Converted entries are discarded and read back from the table, so the result takes the same
    // path with or without a conversion.
    items.clear();
    QList<QVariantList> rows;
    database.get(table, kFields, rows);
    for (const QVariantList& row : std::as_const(rows))
        items.push_back({row.value(0).toInt(), QDateTime::fromSecsSinceEpoch(row.value(1).toLongLong()),
                         row.value(2).toInt()});
    return items;
}

// While a load is running there is no table name and this does nothing; the entries queued
// meanwhile are saved when they are replayed.
void CWorkLog::save()
{
    if (m_tableName.isEmpty())
        return;
    normalise();
    write(*m_deps.get<CAbstractDatabaseManager>(), m_tableName, m_items);
}

// Makes the table mirror the list: with items for projects 3 and 8, a stored row for project 5 is
// removed. Callers pass a normalised list, so each project id appears once.
void CWorkLog::write(CAbstractDatabaseManager& database, const QString& table, const ProjectLogList& items)
{
    logInfo(QStringLiteral("Saving work log to local storage"));
    QList<QVariantList> rows;
    QStringList ids;
    for (const SProjectLogItem& entry : items) {
        rows.append({entry.projectId, qint64(entry.lastWorked.toSecsSinceEpoch()), entry.workedSeconds});
        ids.append(QString::number(entry.projectId));
    }
    database.put(table, kFields, rows);
    database.removeNotIn(table, QStringLiteral("projectId"), ids);
}

void CWorkLog::onSignedOff()
{
    // This makes the answer of a running load stale. Its callback then returns early and cannot
    // clear m_loading, so that is done here.
    ++m_loadGeneration;
    if (!m_insertedWhileLoading.empty())
        logWarning(QStringLiteral("Work log: %1 entries dropped, the session ended before the work log was read")
                       .arg(m_insertedWhileLoading.size()));
    m_loading = false;
    m_insertedWhileLoading.clear();
    m_signedOff = true;
    // The items and their table stay until the next user's are read: a
    // session the server ended leaves tracking going on, and its stop is
    // that user's work. A write of fewer items would drop the others' rows.
}

// Changes only the items in memory. The rows of dropped projects leave the table with the next
// save(), as they are no longer in the list it writes.
void CWorkLog::removeNonExistentItems()
{
    const auto projects = m_deps.get<CAbstractProjectList>();
    std::erase_if(m_items, [&projects](const SProjectLogItem& entry) { return !projects->contains(entry.projectId); });
}

void CWorkLog::onProjectsRemoved(const PN::Api::RemovedProjectList& removedProjects)
{
    std::erase_if(m_items, [&removedProjects](const SProjectLogItem& entry) {
        return std::any_of(removedProjects.begin(), removedProjects.end(),
                           [&entry](const PN::Api::RemovedProject& removed) { return removed.id == entry.projectId; });
    });
}

// The sort is stable, so an entry just inserted at the front stays ahead of others with the same
// time.
void CWorkLog::sortItems() { std::stable_sort(m_items.begin(), m_items.end(), workedLater); }

void CWorkLog::normalise() { normalise(m_items); }

// Sorting first makes the entry that is kept the latest one. For project 7 with entries from 10
// and 12 May, only that of 12 May remains, and the seconds are not added together.
void CWorkLog::normalise(ProjectLogList& items)
{
    std::stable_sort(items.begin(), items.end(), workedLater);
    QSet<PN::Api::ProjectId> seen;
    std::erase_if(items, [&seen](const SProjectLogItem& entry) {
        if (seen.contains(entry.projectId))
            return true;
        seen.insert(entry.projectId);
        return false;
    });
}
