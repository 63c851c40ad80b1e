// The project-list cache: the last list the client knew, per user, in the
// table "<email>_project_list_cache" (version 3).
#include "core/projects/CProjectList.h"

#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"

using PN::Api::ProjectList;
using PN::Api::SProject;

namespace {

const QString kIdColumn = QStringLiteral("id");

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

void CProjectList::loadCachedProjects(PN::Api::SUserInfo userInfo)
{
    if (userInfo.email.isEmpty())
        return;
    m_cacheTableName = userInfo.email + QStringLiteral("_project_list_cache");
    upgradeCacheTable();
    m_deps.get<CAbstractDatabaseManager>()->createTable(m_cacheTableName, kIdColumn, cacheFields(), cacheTypes(),
                                                        kCacheVersion);
    m_cachedProjects = getProjectListCache();
}

void CProjectList::upgradeCacheTable()
{
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    if (!database->tableExists(m_cacheTableName))
        return;
    auto columns = database->getTableInfo(m_cacheTableName);
    if (columns.size() == 3) {
        logInfo(QStringLiteral("Upgrading project cache table to v2"));
        for (const QString& column : {QStringLiteral("enforced"), QStringLiteral("screenshots"),
                                      QStringLiteral("screenshotsInterval"), QStringLiteral("keyboard"),
                                      QStringLiteral("mouse"), QStringLiteral("manualTimeEntry")})
            database->addColumn(m_cacheTableName, column, QStringLiteral("INTEGER"));
        columns = database->getTableInfo(m_cacheTableName);
    }
    if (columns.size() == 9) {
        logInfo(QStringLiteral("Upgrading project cache table to v3"));
        database->addColumn(m_cacheTableName, QStringLiteral("createdAt"), QStringLiteral("TEXT"));
    }
}

ProjectList CProjectList::getProjectListCache()
{
    logInfo(QStringLiteral("Loading project list cache"));
    QList<QVariantList> rows;
    m_deps.get<CAbstractDatabaseManager>()->get(m_cacheTableName, cacheFields(), rows, QString());
    ProjectList list;
    list.reserve(rows.size());
    for (const QVariantList& row : std::as_const(rows))
        list.append(projectOf(row));
    return list;
}

void CProjectList::updateProjectListCache(ProjectList newProjectList)
{
    checkForChangedRequirements(m_cachedProjects, newProjectList);
    m_cachedProjects = newProjectList;
    if (m_cacheTableName.isEmpty())
        return;
    QList<QVariantList> rows;
    rows.reserve(newProjectList.size());
    for (const SProject& project : std::as_const(newProjectList))
        if (project.id != -1)
            rows.append(rowOf(project));
    const std::weak_ptr<CAbstractDatabaseManager> weakDatabase = m_deps.get<CAbstractDatabaseManager>();
    m_deps.get<CAbstractDatabaseManager>()->runTransaction(
        [weakDatabase, table = m_cacheTableName, rows = std::move(rows)] {
            const auto database = weakDatabase.lock();
            if (!database)
                return;
            database->truncateTable(table);
            database->put(table, cacheFields(), rows);
        });
}
