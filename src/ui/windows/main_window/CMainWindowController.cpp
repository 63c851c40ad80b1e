#include "ui/windows/main_window/CMainWindowController.h"

#include "core/projects/CAbstractManualTimeEntrySubmitter.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "ui/windows/main_window/CAbstractMainWindowView.h"

#include <QTimer>

namespace {
constexpr int kProjectListPage = 5;
constexpr int kMergedNoticeDelay = 1000;
constexpr int kLongestWholeName = 30;
constexpr int kNameEndLength = 15;
} // namespace

CMainWindowController::CMainWindowController(CAbstractMainWindowView& view, const Deps& deps)
    : m_deps(deps)
    , m_view(view)
{
}

void CMainWindowController::init()
{
    m_view.selectPage(kProjectListPage);
    m_view.setWindowTitle(QStringLiteral("Pendulo"));

    auto* submitter = m_deps.get<CAbstractManualTimeEntrySubmitter>().get();
    auto* projects = m_deps.get<CAbstractProjectList>().get();
    auto* user = m_deps.get<CUser>().get();
    connect(submitter, &CAbstractManualTimeEntrySubmitter::manualTimeEntryAdded, this,
            [this] { m_view.showSuccessNotification(tr("Manual time entry successfully added")); });
    connect(submitter, &CAbstractManualTimeEntrySubmitter::manualTimeEntrySubmittingFailed, this,
            [this] { m_view.showErrorNotification(tr("Failed to add a manual time entry")); });
    connect(projects, &CAbstractProjectList::projectCreated, this, [this] {
        m_view.showSuccessNotification(tr("The new project has been successfully created"));
        m_view.selectPage(kProjectListPage);
    });
    connect(projects, &CAbstractProjectList::createProjectFailed, this, [this](const QString&, bool create) {
        m_view.showErrorNotification(
            tr("Failed to %1 a project").arg(create ? QStringLiteral("create") : QStringLiteral("edit")));
    });
    connect(projects, &CAbstractProjectList::projectsRemoved, this, &CMainWindowController::onProjectsRemoved);
    connect(user, &CUser::signedIn, this, [this] { m_view.show(); });
    connect(user, &CUser::signedOff, this, [this] { m_view.close(); });
    connect(m_deps.get<CAbstractActivityManager>().get(), &CAbstractActivityManager::offlineDataMerged, this,
            &CMainWindowController::onOfflineDataMerged);
}

void CMainWindowController::setShowParam(const QVariant& showParam)
{
    m_view.selectPage(showParam.toInt());
}

bool CMainWindowController::canShow(const QVariant&)
{
    return m_deps.get<CUser>()->isAuthenticated();
}

bool CMainWindowController::shouldActivate(const QVariant&)
{
    return true;
}

void CMainWindowController::signOut()
{
    m_deps.get<CUser>()->logout();
}

void CMainWindowController::onProjectsRemoved(const PN::Api::RemovedProjectList& removedProjects)
{
    // Only the user's own deletion is confirmed, and only when it heads the list.
    if (removedProjects.empty() || !removedProjects.front().deletedByUser)
        return;
    QString name = removedProjects.front().name;
    if (name.size() > kLongestWholeName)
        name = name.left(kNameEndLength) + QChar(0x2026) + name.right(kNameEndLength);
    m_view.showSuccessNotification(tr("Project \"%1\" has been successfully deleted.").arg(name));
}

void CMainWindowController::onOfflineDataMerged(PN::Api::ProjectId projectId)
{
    // The name as it is now: the project may be renamed before the notice shows.
    const QString name = m_deps.get<CAbstractProjectList>()->project(projectId).name;
    QTimer::singleShot(kMergedNoticeDelay, this, [this, name] {
        m_view.showSuccessNotification(tr("All unassigned activities have been saved to \"%1\". You can view them on "
                                          "the My Activities page.").arg(name));
    });
}
