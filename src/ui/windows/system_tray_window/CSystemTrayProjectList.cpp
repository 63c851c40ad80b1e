#include "ui/windows/system_tray_window/CSystemTrayProjectList.h"

#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/projects/ProjectListSorting.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/windows/helpers/formatters/CAbstractTimeLabelStringifier.h"
#include "ui/windows/helpers/formatters/CStandardTimeDurationStringifier.h"
#include "ui/windows/system_tray_window/CProjectListItem.h"
#include "ui/windows/system_tray_window/CSystemTrayTrackingArea.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMovie>

#include <algorithm>

CSystemTrayProjectList::CSystemTrayProjectList(QWidget* parent, const Deps& deps)
    : QWidget(parent)
    , m_deps(deps)
    , m_durationStringifier(std::make_shared<CStandardTimeDurationStringifier>())
    , m_clockPixmap(QStringLiteral(":/images/system_tray_window/clock_icon.png"))
{
    // The rows and the tracking area take their width from here.
    setFixedWidth(parent->width());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_itemsLayout = new QVBoxLayout;
    m_itemsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemsLayout->setAlignment(Qt::AlignTop);
    layout->addLayout(m_itemsLayout);

    m_trackingArea = new CSystemTrayTrackingArea(
        this, CSystemTrayTrackingArea::Deps(m_deps.get<CAbstractTrackingManager>(), m_durationStringifier,
                                            m_deps.get<CAbstractApiServerAvailabilityChecker>()));
    m_trackingArea->hide();
    layout->addWidget(m_trackingArea);

    m_loaderMovie = new QMovie(QStringLiteral(":/images/system_tray_window/loader.gif"), QByteArray(), this);
    m_loader = new QLabel(this);
    m_loader->setMovie(m_loaderMovie);
    m_loader->setAccessibleName(tr("Loader animation"));
    // The list's spare height is shared out between the two: they meet in the middle.
    layout->addWidget(m_loader, 0, Qt::AlignHCenter | Qt::AlignBottom);
    m_loadingText = new QLabel(tr("Loading..."), this);
    layout->addWidget(m_loadingText, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_noProjects = new QLabel(tr("(no projects)"), this);
    m_noProjects->setObjectName(QStringLiteral("c_noProjectsLabel"));
    m_noProjects->hide();
    layout->addWidget(m_noProjects, 0, Qt::AlignCenter);

    auto projectList = m_deps.get<CAbstractProjectList>();
    connect(projectList.get(), &CAbstractProjectList::countChanged, this,
            &CSystemTrayProjectList::updateLoaderElementVisibility);
    connect(projectList.get(), &CAbstractProjectList::getProjectListInProgressChanged, this,
            &CSystemTrayProjectList::updateLoaderElementVisibility);
    connect(m_trackingArea, &CSystemTrayTrackingArea::menuItemClicked, this, &CSystemTrayProjectList::menuItemClicked);
    connect(m_deps.get<CAbstractUploadMonitor>().get(), &CAbstractUploadMonitor::uploadStatusChanged, this,
            &CSystemTrayProjectList::refresh);
    connect(m_deps.get<CAbstractTrackingManager>().get(),
            &CAbstractTrackingManager::secondsElapsedSinceSessionStartChanged, this,
            &CSystemTrayProjectList::updateTrackedItemTime);

    updateLoaderElementVisibility();
}

void CSystemTrayProjectList::refresh()
{
    if (!m_deps.get<CUser>()->isAuthenticated()) {
        hide();
        return;
    }
    rebuild();
    m_trackingArea->refresh();
    show();
}

void CSystemTrayProjectList::rebuild()
{
    auto projectList = m_deps.get<CAbstractProjectList>();
    auto trackingManager = m_deps.get<CAbstractTrackingManager>();
    auto activityManager = m_deps.get<CAbstractActivityManager>();
    auto availability = m_deps.get<CAbstractApiServerAvailabilityChecker>();
    auto uploadMonitor = m_deps.get<CAbstractUploadMonitor>();

    const int count = projectList->count();
    const std::size_t rows = std::size_t(std::clamp(count, 0, kMaxRows));
    while (m_items.size() > rows) {
        delete m_items.back();
        m_items.pop_back();
    }
    while (m_items.size() < rows) {
        auto* item = new CProjectListItem(this);
        m_itemsLayout->addWidget(item);
        connect(item, &CProjectListItem::trackingToggled, this, &CSystemTrayProjectList::trackingToggled);
        connect(item, &CProjectListItem::offlineProjectSyncRequested, this,
                &CSystemTrayProjectList::offlineProjectSyncRequested);
        item->hide();
        m_items.push_back(item);
    }

    m_noProjects->setVisible(count == 0 && m_deps.get<CUser>()->isAuthenticated()
                             && !projectList->isGetProjectListInProgress());

    const bool tracking = trackingManager->isTracking();
    const PN::Api::ProjectId trackedId = trackingManager->projectId();
    const PN::Api::ProjectList projects =
        PN::Projects::sortProjectsByRecentWork(*projectList, *m_deps.get<CAbstractWorkLog>(), -1);
    m_trackedItem = nullptr;

    for (std::size_t i = 0; i < m_items.size() && i < std::size_t(projects.size()); ++i) {
        const PN::Api::SProject& project = projects.at(i);
        const bool isTracked = tracking && project.id == trackedId;
        const QString offlineDuration = project.id == -1
            ? m_durationStringifier->toShortString(int(activityManager->offlineUnsyncedDuration()))
            : QString();
        m_items.at(i)->setProject(project.name, project.id, projectTimeText(project.id), isTracked,
                                  availability->isAvailable(), uploadMonitor->isUploadActive(project.id),
                                  activityManager->hasOfflineActivities(), m_clockPixmap, offlineDuration);
        if (isTracked)
            m_trackedItem = m_items.at(i);
    }

    for (CProjectListItem* item : m_items)
        item->setVisible(!tracking);
    if (m_trackedItem)
        m_trackedItem->show();
}

QString CSystemTrayProjectList::projectTimeText(PN::Api::ProjectId id) const
{
    if (id == -1) {
        const qint64 seconds = m_deps.get<CAbstractActivityManager>()->offlineUnsyncedDuration();
        if (seconds == 0)
            return tr("No tracked time");
        return tr("Total: ") + m_durationStringifier->toShortString(int(seconds));
    }
    const PN::Common::SProjectLogItem item = m_deps.get<CAbstractWorkLog>()->item(id);
    if (item.lastWorked.isNull())
        return tr("No tracked time");
    int seconds = item.workedSeconds;
    auto trackingManager = m_deps.get<CAbstractTrackingManager>();
    if (trackingManager->isTracking())
        seconds += trackingManager->elapsedTimeInfo().secondsElapsed;
    return m_deps.get<CAbstractTimeLabelStringifier>()->toString(item.lastWorked, seconds);
}

void CSystemTrayProjectList::updateTrackedItemTime()
{
    if (m_trackedItem && m_deps.get<CAbstractTrackingManager>()->isTracking())
        m_trackedItem->setTimeText(projectTimeText(m_trackedItem->projectId()));
}

void CSystemTrayProjectList::updateLoaderElementVisibility()
{
    auto projectList = m_deps.get<CAbstractProjectList>();
    const bool signedIn = m_deps.get<CUser>()->isAuthenticated();
    const bool loading = signedIn && projectList->isGetProjectListInProgress() && projectList->isEmpty();
    m_loader->setVisible(loading);
    m_loadingText->setVisible(loading);
    if (!signedIn)
        return;
    // "(no projects)" would otherwise stay beside the loader until the next rebuild.
    m_noProjects->setVisible(projectList->count() == 0 && !projectList->isGetProjectListInProgress());
    if (loading)
        m_loaderMovie->start();
    else
        m_loaderMovie->stop();
    if (!m_deps.get<CAbstractTrackingManager>()->isTracking())
        for (CProjectListItem* item : m_items)
            item->setVisible(!loading);
}
