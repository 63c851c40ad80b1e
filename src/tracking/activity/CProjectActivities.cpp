#include "tracking/activity/CProjectActivities.h"

#include "tracking/activity/CAbstractActivityDispatcher.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"

#include <QMetaObject>

CProjectActivities::CProjectActivities(const Deps& deps) : m_deps(deps)
{
    connect(m_deps.get<CAbstractActivityManager>().get(), &CAbstractActivityManager::offlineDataMerged, this,
            &CAbstractProjectActivities::offlineDataMerged);
    connect(m_deps.get<CAbstractActivityManager>().get(), &CAbstractActivityManager::activitiesLoaded, this,
            &CAbstractProjectActivities::activitiesLoaded);
    // Passed on in the dispatcher's thread; the receivers choose how to queue it.
    connect(m_deps.get<CAbstractActivityDispatcher>().get(), &CAbstractActivityDispatcher::projectDeleted, this,
            &CAbstractProjectActivities::projectDeleted, Qt::DirectConnection);
}

bool CProjectActivities::hasOfflineActivities() const
{
    return m_deps.get<CAbstractActivityManager>()->hasOfflineActivities();
}

void CProjectActivities::releaseHeldProjects()
{
    CAbstractActivityDispatcher* const dispatcher = m_deps.get<CAbstractActivityDispatcher>().get();
    QMetaObject::invokeMethod(dispatcher, [dispatcher] { dispatcher->releaseHeldProjects(); }, Qt::AutoConnection);
}
