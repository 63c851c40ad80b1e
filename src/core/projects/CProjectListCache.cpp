// The project-list cache: the last list the client knew, per user, in the
// table "<email>_project_list_cache" (version 3).
#include "core/projects/CProjectList.h"

#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"

#include <utility>

using PN::Api::ProjectList;
using PN::Api::SProject;

namespace {

const QString kIdColumn = QStringLiteral("id");

// Position is the contract here: cacheTypes(), rowOf() and projectOf() follow this order by index,
// with "createdAt" at index 9. A new column has to be added to all of them at the same place, with
// a matching step in upgradeCacheTable().
const QStringList& cacheFields()
{
    static const QStringList fields{QStringLiteral("id"),          QStringLiteral("name"),
                                    QStringLiteral("ownerId"),     QStringLiteral("enforced"),
                                    QStringLiteral("screenshots"), QStringLiteral("screenshotsInterval"),
                                    QStringLiteral("keyboard"),    QStringLiteral("mouse"),
                                    QStringLiteral("manualTimeEntry"), QStringLiteral("createdAt")};
    return fields;
}

const QStringList& cacheTypes()
{
    static const QStringList types{QStringLiteral("TEXT"),    QStringLiteral("TEXT"),    QStringLiteral("INTEGER"),
                                   QStringLiteral("INTEGER"), QStringLiteral("INTEGER"), QStringLiteral("INTEGER"),
                                   QStringLiteral("INTEGER"), QStringLiteral("INTEGER"), QStringLiteral("INTEGER"),
                                   QStringLiteral("TEXT")};
    return types;
}

// An invalid createdAt is stored as an empty string, which projectOf() takes to mean no date.
// Qt::ISODate carries whole seconds, so milliseconds are lost on the way through the cache.
QVariantList rowOf(const SProject& project)
{
    return {project.id,
            project.name,
            project.ownerId,
            project.enforced,
            project.screenshots,
            project.screenshotsInterval,
            project.keyboard,
            project.mouse,
            project.manualTimeEntry,
            project.createdAt.isValid() ? project.createdAt.toString(Qt::ISODate) : QString()};
}

// The inverse of rowOf(). A value that is null or beyond the end of the row reads as 0, false or
// empty text, so rows that predate an added column still give a usable project.
SProject projectOf(const QVariantList& row)
{
    SProject project;
    project.id = row.value(0).toInt();
    project.name = row.value(1).toString();
    project.ownerId = row.value(2).toInt();
    project.enforced = row.value(3).toInt() != 0;
    project.screenshots = row.value(4).toInt() != 0;
    project.screenshotsInterval = row.value(5).toInt();
    project.keyboard = row.value(6).toInt() != 0;
    project.mouse = row.value(7).toInt() != 0;
    project.manualTimeEntry = row.value(8).toInt() != 0;
    const QString createdAt = row.value(9).toString();
    if (!createdAt.isEmpty())
        project.createdAt = QDateTime::fromString(createdAt, Qt::ISODate);
    return project;
}

} // namespace

// Starts the read and returns at once; m_cachedProjects is filled later, when the second lambda
// runs. Until then m_cacheLoading tells updateProjectListCache() to put off its comparison.
void CProjectList::loadCachedProjects(PN::Api::SUserInfo userInfo)
{
    if (userInfo.email.isEmpty())
        return;
    m_cacheTableName = userInfo.email + QStringLiteral("_project_list_cache");
    // Read on the database thread; a sign-out or another sign-in before the
    // answer makes it stale.
    const quint64 generation = ++m_cacheGeneration;
    m_cacheLoading = true;
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    // The worker gets a weak pointer and its own copy of the table name, because it runs on the
    // database thread and must not read members. If the database is gone by then, it answers with
    // an empty list.
    database->runAsync<ProjectList>(
        this,
        [weakDatabase = std::weak_ptr<CAbstractDatabaseManager>(database), table = m_cacheTableName] {
            const auto db = weakDatabase.lock();
            if (!db)
                return ProjectList();
            // The upgrade goes first because it recognises an old layout by its column count, and
            // only afterwards is the table declared with kCacheVersion.
            upgradeCacheTable(*db, table);
            db->createTable(table, kIdColumn, cacheFields(), cacheTypes(), kCacheVersion);
            return readCache(*db, table);
        },
        [this, generation](ProjectList cached) {
            // If one user's read has generation 4 and the next sign-in starts generation 5, the
            // first answer ends here. It must not clear m_cacheLoading either, since that flag now
            // belongs to the second read.
            if (generation != m_cacheGeneration)
                return;
            m_cacheLoading = false;
            // A list from the server came first: it stays, compared with the
            // cache it replaces as it would have been on arrival.
            if (std::exchange(m_serverListBeforeCache, false))
                checkForChangedRequirements(std::move(cached), m_cachedProjects);
            else
                m_cachedProjects = std::move(cached);
            // The exchange clears the request even when the offline project is already in front,
            // so it cannot carry over into a later load.
            if (std::exchange(m_offlineListAfterCache, false) && !hasOfflineProjectFirst())
                emitOfflineProjectList();
        });
}

// Old layouts are told apart by column count: 3 columns gain six and become 9, and 9 gain
// "createdAt" and become 10. A table with another count is left as it is.
void CProjectList::upgradeCacheTable(CAbstractDatabaseManager& database, const QString& table)
{
    if (!database.tableExists(table))
        return;
    auto columns = database.getTableInfo(table);
    if (columns.size() == 3) {
        logInfo(QStringLiteral("Upgrading project cache table to v2"));
        for (const QString& column : {QStringLiteral("enforced"), QStringLiteral("screenshots"),
                                      QStringLiteral("screenshotsInterval"), QStringLiteral("keyboard"),
                                      QStringLiteral("mouse"), QStringLiteral("manualTimeEntry")})
            database.addColumn(table, column, QStringLiteral("INTEGER"));
        // Counting again lets a table that started with 3 columns pass through the next step in
        // the same run.
        columns = database.getTableInfo(table);
    }
    if (columns.size() == 9) {
        logInfo(QStringLiteral("Upgrading project cache table to v3"));
        database.addColumn(table, QStringLiteral("createdAt"), QStringLiteral("TEXT"));
    }
}

ProjectList CProjectList::readCache(CAbstractDatabaseManager& database, const QString& table)
{
    logInfo(QStringLiteral("Loading project list cache"));
    QList<QVariantList> rows;
    // Asking for cacheFields() fixes the order of the values in each row, whatever the column
    // order in the table, which projectOf() depends on.
    database.get(table, cacheFields(), rows, QString());
    ProjectList list;
    list.reserve(rows.size());
    for (const QVariantList& row : std::as_const(rows))
        list.append(projectOf(row));
    return list;
}

// Compares the new list with the old one before replacing it, then rewrites the user's table.
// Without a table name only the list in memory changes.
void CProjectList::updateProjectListCache(ProjectList newProjectList)
{
    // While the cache is being read, the newest list is compared with it
    // when it arrives.
    if (m_cacheLoading)
        m_serverListBeforeCache = true;
    else
        checkForChangedRequirements(m_cachedProjects, newProjectList);
    // During a cache read this is also where the server's list waits: the callback in
    // loadCachedProjects() uses it as the new side of the comparison.
    m_cachedProjects = newProjectList;
    if (m_cacheTableName.isEmpty())
        return;
    QList<QVariantList> rows;
    rows.reserve(newProjectList.size());
    // An entry with id -1 stays in m_cachedProjects but is left out of the stored rows.
    for (const SProject& project : std::as_const(newProjectList))
        if (project.id != -1)
            rows.append(rowOf(project));
    const std::weak_ptr<CAbstractDatabaseManager> weakDatabase = m_deps.get<CAbstractDatabaseManager>();
    // The table is replaced as a whole, so projects that left the list leave the cache too.
    // Emptying and refilling share one transaction, so that a failure between them does not leave
    // an empty cache.
    m_deps.get<CAbstractDatabaseManager>()->runTransaction(
        [weakDatabase, table = m_cacheTableName, rows = std::move(rows)] {
            const auto database = weakDatabase.lock();
            if (!database)
                return;
            database->truncateTable(table);
            database->put(table, cacheFields(), rows);
        });
}
