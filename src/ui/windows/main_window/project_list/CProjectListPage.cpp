#include "ui/windows/main_window/project_list/CProjectListPage.h"

#include "core/common/Helpers.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/projects/ProjectListSorting.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/user/CUser.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/widgets/CAdaptiveStackedWidget.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/widgets/UiPalette.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/main_window/project_list/CCreateEditProjectWidget.h"
#include "ui/windows/main_window/project_list/CProjectListView.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QSvgWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

// The header arrives with the main window; until then the page sets no titles.
#if __has_include("ui/windows/main_window/header/CHeader.h")
#include "ui/windows/main_window/header/CHeader.h"
#define PN_PROJECT_LIST_PAGE_HAS_HEADER 1
#endif

namespace {
enum StatusPage { OfflinePage = 0, SyncingPage = 1, UpToDatePage = 2 };
}

const QStringList& CProjectListPage::projectSortingChoices()
{
    static const QStringList choices{QStringLiteral("Last Tracked (asc)"), QStringLiteral("Last Tracked (desc) "),
                                     QStringLiteral("Name (A-Z)"),         QStringLiteral("Name (Z-A)"),
                                     QStringLiteral("Created (asc)"),      QStringLiteral("Created (desc)")};
    return choices;
}

CProjectListPage::CProjectListPage(QWidget* parent, const Deps& deps)
    : CAbstractBasePage(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("c_projectListPage"));
    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/project_list_page.qss"))));

    m_sortComboBox = new QComboBox(this);
    m_sortComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_sortComboBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The style's own menu-like rows ignore the style sheet's height and highlight.
    m_sortComboBox->setItemDelegate(new QStyledItemDelegate(m_sortComboBox));
    for (const QString& choice : projectSortingChoices())
        m_sortComboBox->addItem(QStringLiteral("Sort by ") + choice);

    auto* frame = new CCustomWidget(this);
    frame->setObjectName(QStringLiteral("c_projectListFrame"));
    m_createProjectWidget = new CCreateEditProjectWidget(CCreateEditProjectWidget::Deps(deps), frame);
    m_createProjectWidget->setMaximumHeight(29);
    m_createProjectWidget->hide();
    m_createProjectWidget->installEventFilter(this);
    m_scrollArea = new QScrollArea(frame);
    m_scrollArea->setStyleSheet(QStringLiteral("background-color: transparent; border: 0;"));
    m_scrollArea->setWidgetResizable(true);
    m_projectListView = new CProjectListView(m_scrollArea, CProjectListView::Deps(deps));
    m_scrollArea->setWidget(m_projectListView);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setSpacing(5);
    frameLayout->setContentsMargins(5, 5, 5, 5);
    frameLayout->addWidget(m_createProjectWidget);
    frameLayout->addWidget(m_scrollArea);

    m_statusIconStack = new CAdaptiveStackedWidget(this);
    const struct
    {
        const char* path;
        QSize size;
    } icons[] = {{":/images/main_window/status_icon_offline.svg", QSize(15, 12)},
                 {":/images/main_window/status_icon_syncing.svg", QSize(12, 12)},
                 {":/images/main_window/status_icon_up_to_date.svg", QSize(7, 9)}};
    for (const auto& icon : icons) {
        auto* svg = new QSvgWidget(QString::fromLatin1(icon.path), m_statusIconStack);
        svg->setFixedSize(icon.size);
        m_statusIconStack->addWidget(svg);
    }
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("c_mainWindowStatusLabel"));

    auto* separator = new QFrame(this);
    separator->setFixedHeight(1);
    if (parent)
        separator->setMaximumWidth(parent->width());
    separator->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    separator->setStyleSheet(QStringLiteral("background-color: #c9c9c9;"));

    m_trackingButton =
        new CStateFeedbackButton(this, tr("Start Tracking"), 16, Qt::white, PN::Ui::kGreen, PN::Ui::kGreenLight,
                                 PN::Ui::kGreenDark, 3);
    m_trackingButton->setAccessibleDescription(tr("Toggles tracking state"));
    m_trackingButton->setDisabledBackgroundColor(PN::Ui::kGreenPale);
    m_trackingButton->setMinimumHeight(57);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    auto* sortLayout = new QGridLayout;
    sortLayout->addWidget(m_sortComboBox, 0, 0);
    sortLayout->setColumnStretch(1, 9999);
    layout->addLayout(sortLayout);
    layout->addWidget(frame);
    auto* statusLayout = new QHBoxLayout;
    statusLayout->addWidget(m_statusIconStack, 0, Qt::AlignLeft | Qt::AlignVCenter);
    statusLayout->addWidget(m_statusLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    statusLayout->addStretch();
    layout->addLayout(statusLayout);
    layout->addWidget(separator);
    layout->addWidget(m_trackingButton);

    // Set before it is connected, so the stored order is not taken for a user's choice.
    const int sortingMethod = m_deps.get<CAbstractSettingList>()->setting(PN::Core::Settings::ProjectSorting)->value().toInt();
    m_sortComboBox->setCurrentIndex(sortingMethod);
    fitSortBoxWidth();
    m_statusIconStack->hide();
    m_statusLabel->hide();

    // The view made its own connections when it was built, so it reacts first.
    connectServices();

    updateTrackingButton();
    updateTrackingButtonState();
    emit sortingMethodChanged(sortingMethod);
}

void CProjectListPage::connectServices()
{
    auto* view = m_projectListView;
    connect(view, &CProjectListView::projectSelected, this, &CProjectListPage::updateTrackingButtonState);
    connect(view, &CProjectListView::showCreateProjectInputRequested, this,
            &CProjectListPage::showCreateProjectInputRequested);
    connect(view, &CProjectListView::keyUpPressedOnFirstItem, this, [this] {
        if (m_createProjectWidget->isVisible()) {
            m_projectListView->clearSelection();
            m_createProjectWidget->focusEdit();
        }
    });
    connect(view, &CProjectListView::editProjectNameInProgress, this, &CProjectListPage::editProjectNameInProgress);
    connect(view, &CProjectListView::toggleTrackingRequested, this, &CProjectListPage::toggleTrackingByKeyboard);
    connect(view, &CProjectListView::offlineProjectSyncRequested, this, &CProjectListPage::offlineProjectSyncRequested);
    connect(m_createProjectWidget, &CCreateEditProjectWidget::keyDownPressed, this,
            [this] { m_projectListView->setFocus(Qt::OtherFocusReason); });
    connect(m_createProjectWidget, &CCreateEditProjectWidget::editBoxActivated, view,
            &CProjectListView::clearSelection);
    connect(m_createProjectWidget, &CCreateEditProjectWidget::visibilityChanged, view,
            &CProjectListView::createProjectVisibilityChanged);
    connect(m_trackingButton, &QPushButton::clicked, this, &CProjectListPage::onTrackingButtonClicked);

    auto* projects = m_deps.get<CAbstractProjectList>().get();
    auto* tracking = m_deps.get<CAbstractTrackingManager>().get();
    connect(projects, &CAbstractProjectList::projectCreated, this, [this](PN::Api::ProjectId id) {
        refreshSelection(false);
        // The created project, wherever the server put it in the list.
        if (!m_deps.get<CAbstractTrackingManager>()->isTracking())
            m_projectListView->selectProject(id, true);
    });
    // A failed creation keeps the editor open with its text: the user corrects
    // the name or saves again; the main window reports the failure.
    connect(projects, &CAbstractProjectList::countChanged, this, [this](int count) { refreshSelection(count != 0); });
    connect(projects, &CAbstractProjectList::itemsChanged, this, [this] {
        updateTrackingButtonState();
        refreshSelection(true);
    });
    connect(projects, &CAbstractProjectList::getProjectListInProgressChanged, this,
            &CProjectListPage::updateTrackingButtonState);
    connect(tracking, &CAbstractTrackingManager::trackingChanged, this, [this](bool on) {
        refreshSelection(false);
        updateBottomStatus();
        updateTrackingButton();
        updateTrackingButtonState();
        if (on)
            m_projectListView->selectProject(m_deps.get<CAbstractTrackingManager>()->projectId(), true);
    });
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, [this] {
                updateBottomStatus();
                updateTrackingButtonState();
                refreshSelection(false);
            });
    auto* user = m_deps.get<CUser>().get();
    connect(user, &CUser::signedIn, this, &CProjectListPage::updateBottomStatus);
    connect(user, &CUser::signedOff, this, &CProjectListPage::updateBottomStatus);
    connect(user, &CUser::userInfoChanged, this, [this] { refreshSelection(false); });
    auto* uploads = m_deps.get<CAbstractUploadMonitor>().get();
    connect(uploads, &CAbstractUploadMonitor::globalUploadStarted, this, &CProjectListPage::updateBottomStatus);
    connect(uploads, &CAbstractUploadMonitor::globalUploadStopped, this, &CProjectListPage::updateBottomStatus);
    connect(uploads, &CAbstractUploadMonitor::pendingUploadsChanged, this, &CProjectListPage::updateBottomStatus);
    connect(uploads, &CAbstractUploadMonitor::uploadStatusChanged, this,
            [this](PN::Api::ProjectId projectId) { refreshSelection(projectId != 0); });
    auto* activities = m_deps.get<CAbstractActivityManager>().get();
    connect(activities, &CAbstractActivityManager::offlineDataMerged, this,
            [this](PN::Api::ProjectId projectId) { refreshSelection(projectId != 0); });
    connect(activities, &CAbstractActivityManager::storedDurationChanged, this, [this] {
        updateBottomStatus();
        refreshSelection(false);
    });
    connect(m_sortComboBox, &QComboBox::currentIndexChanged, this, &CProjectListPage::onSortIndexChanged);
    connect(this, &CProjectListPage::sortingMethodChanged, view, &CProjectListView::onSortingMethodChanged);
}

PN::Api::ProjectId CProjectListPage::selectedProjectId() const
{
    return m_projectListView->selectedProjectId();
}

void CProjectListPage::selectProject(PN::Api::ProjectId id, bool ensureVisible)
{
    m_projectListView->selectProject(id, ensureVisible);
}

void CProjectListPage::showCreateProjectInput()
{
    if (m_createProjectWidget->isVisible())
        return;
    m_createProjectWidget->startEditing(0, QString());
    m_projectListView->clearSelection();
}

void CProjectListPage::toggleTrackingByKeyboard()
{
    if (m_projectListView->selectedProjectId() != 0 && m_trackingButton->isEnabled())
        CWinUtil::simulateMouseClick(m_trackingButton);
}

void CProjectListPage::setupHeader(CHeader& header)
{
#ifdef PN_PROJECT_LIST_PAGE_HAS_HEADER
    header.setTitles(tr("Projects"), QString());
#else
    Q_UNUSED(header);
#endif
}

void CProjectListPage::updateTrackingButton()
{
    if (m_deps.get<CAbstractTrackingManager>()->isTracking()) {
        m_trackingButton->setBackgroundColor(PN::Ui::kRed);
        m_trackingButton->setHoverColor(PN::Ui::kRedLight);
        m_trackingButton->setPressedColor(PN::Ui::kRedDark);
        m_trackingButton->setText(tr("Stop Tracking"));
    } else {
        m_trackingButton->setBackgroundColor(PN::Ui::kGreen);
        m_trackingButton->setHoverColor(PN::Ui::kGreenLight);
        m_trackingButton->setPressedColor(PN::Ui::kGreenDark);
        m_trackingButton->setText(tr("Start Tracking"));
    }
}

void CProjectListPage::updateTrackingButtonState()
{
    auto projects = m_deps.get<CAbstractProjectList>();
    const PN::Api::ProjectId selected = m_projectListView->selectedProjectId();
    int state = 2;
    if (projects->isEmpty())
        state = projects->isGetProjectListInProgress() ? 0 : 1;
    else if (m_deps.get<CAbstractTrackingManager>()->isTracking())
        state = 2;
    else if (selected == 0)
        state = 0;  // nothing to start, online or not
    else if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        state = 2;
    else if (selected == -1)
        state = 0;  // the offline project cannot be started while the server is reachable
    m_trackingButton->setState(state);
}

void CProjectListPage::onTrackingButtonClicked()
{
    m_trackingButton->setEnabled(false);
    // A second click within the lock reaches nothing; afterwards the button
    // takes the enabled state its display state stands for.
    QTimer::singleShot(500, Qt::PreciseTimer, this, [this] {
        const int state = m_trackingButton->state();
        m_trackingButton->setEnabled(state == 1 || state == 2);
    });
    trackingButtonClicked();
}

void CProjectListPage::trackingButtonClicked()
{
    if (m_deps.get<CAbstractProjectList>()->isEmpty()) {
        QToolTip::showText(QCursor::pos(),
                           tr("There is no project to track your time on.<br/>Create the first one by clicking the "
                              "\"+\" button above."),
                           m_trackingButton, QRect());
        return;
    }
    auto tracking = m_deps.get<CAbstractTrackingManager>();
    if (tracking->isTracking()) {
        m_deps.get<CAbstractUsageTracker>()->trackUiControlInteracted("Button", "Main Window Stop Tracking");
        tracking->requestStop();
        return;
    }
    tracking->startTrackingWithLastActivity(m_projectListView->selectedProjectId());
    m_deps.get<CAbstractUsageTracker>()->trackUiControlInteracted("Button", "Main Window Start Tracking");
}

void CProjectListPage::updateBottomStatus()
{
    const bool authenticated = m_deps.get<CUser>()->isAuthenticated();
    m_statusIconStack->setVisible(authenticated);
    m_statusLabel->setVisible(authenticated);
    if (!authenticated)
        return;
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()) {
        m_statusIconStack->setCurrentIndex(OfflinePage);
        m_statusLabel->setText(tr("No Internet connection"));
    } else if (const auto uploads = m_deps.get<CAbstractUploadMonitor>();
               uploads->isGlobalUploadActive() || uploads->hasPendingUploads()) {
        // Images queued or failed are not on the server either.
        m_statusIconStack->setCurrentIndex(SyncingPage);
        m_statusLabel->setText(tr("Syncing tracked data..."));
    } else {
        m_statusIconStack->setCurrentIndex(UpToDatePage);
        m_statusLabel->setText(tr("Tracked time synced"));
    }
}

void CProjectListPage::refreshSelection(bool reselect)
{
    if (reselect) {
        const PN::Api::ProjectId selected = m_projectListView->selectedProjectId();
        if (selected != 0) {
            m_projectListView->selectProject(selected, false);
        } else {
            const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
            const auto recent = PN::Projects::sortProjectsByRecentWork(*m_deps.get<CAbstractProjectList>(),
                                                                       *m_deps.get<CAbstractWorkLog>(), -1);
            for (const auto& project : recent) {
                if (project.id == -1 && available)
                    continue;
                if (project.id != 0)
                    m_projectListView->selectProject(project.id, false);
                break;
            }
        }
    }
    m_projectListView->update();
}

void CProjectListPage::fitSortBoxWidth()
{
    const int textWidth = m_sortComboBox->fontMetrics().boundingRect(m_sortComboBox->currentText()).width();
    m_sortComboBox->setFixedWidth(textWidth + 35);
    m_sortComboBox->adjustSize();
}

void CProjectListPage::onSortIndexChanged(int index)
{
    fitSortBoxWidth();
    m_deps.get<CAbstractSettingList>()->setting(PN::Core::Settings::ProjectSorting)->setValue(index);
    emit sortingMethodChanged(index);
    m_deps.get<CAbstractUsageTracker>()->trackUiControlInteracted("Combobox", "Project Sorter");
}

bool CProjectListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_createProjectWidget) {
        if (event->type() == QEvent::Show)
            m_projectListView->hideHint();
        else if (event->type() == QEvent::Hide)
            m_projectListView->updateHint();
    }
    return CAbstractBasePage::eventFilter(watched, event);
}
