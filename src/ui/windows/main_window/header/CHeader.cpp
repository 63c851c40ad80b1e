/*
 * Keeps the header strip in step with the page, the tracking state and the server's availability.
 * The constructor builds the widgets and connects the signals of the shared services; their
 * handlers lead to updateStatus, updateCreateProjectButton or setTimerSeconds, which read the
 * current state afresh instead of caching it. The layout depends on the page number given to
 * setPage, and until that is called the status methods leave the labels alone. A change in the
 * timer's width leads back to updateStatus, because the names are cut to the room left of the
 * timer.
 */
#include "ui/windows/main_window/header/CHeader.h"

#include "core/common/Helpers.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/widgets/CFeedbackSvgWidget.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QSvgWidget>
#include <QTimer>

namespace {
constexpr int kProjectListPage = 5;
constexpr int kManualTimeEntryPage = 6;
constexpr int kNameMargin = 10;
const QString kImages = QStringLiteral(":/images/main_window/");

// Plain text matters here: project names and activity descriptions are free text, and "<Unnamed
// activity>" would otherwise be taken for a markup tag and vanish.
QLabel* plainLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A free function has no tr of its own, so it borrows the class's. The text is translated once, at
// the first call, and stays in that language afterwards.
const QString& offlineToolTip()
{
    static const QString text = CHeader::tr("You are currently offline. %1 will\nsync your offline data once your "
                                            "connection\nis restored.").arg(QStringLiteral("Pendulo"));
    return text;
}
} // namespace

// Every connection has this object as its context, so Qt drops them when the header is destroyed
// and no handler runs on a dead header.
CHeader::CHeader(const Deps& deps, QWidget* parent)
    : CCustomWidget(parent)
    , m_deps(deps)
{
    setFixedHeight(58);
    m_title = plainLabel(QStringLiteral("c_mainWindowTitle"), this);
    m_subtitle = plainLabel(QStringLiteral("c_mainWindowSubtitle"), this);
    m_projectName = plainLabel(QStringLiteral("c_mainWindowProjectName"), this);
    m_activityName = plainLabel(QStringLiteral("c_mainWindowActivityName"), this);
    m_timer = new QLabel(QStringLiteral("00:00"), this);
    m_timer->setObjectName(QStringLiteral("c_timer"));
    m_timer->setAccessibleName(tr("Tracking timer"));
    m_timer->setAccessibleDescription(tr("Displays currently tracked time"));

    m_offlineCircle = new CFeedbackSvgWidget(kImages + QStringLiteral("orange-offline-circle.svg"), this);
    m_offlineCircle->setObjectName(QStringLiteral("c_offlineCircle"));
    m_offlineCircle->setFixedSize(25, 24);
    m_offlineCircle->setToolTip(offlineToolTip());
    m_offlineBadge = new CFeedbackSvgWidget(kImages + QStringLiteral("offline-mode-badge.svg"), this);
    m_offlineBadge->setObjectName(QStringLiteral("c_offlineBadge"));
    m_offlineBadge->setFixedSize(106, 24);
    m_offlineBadge->setToolTip(offlineToolTip());

    // The watch and the create-project button share one 30 by 30 place, so the timer beside them
    // does not move when tracking starts or stops.
    m_statusStack = new QStackedWidget(this);
    m_statusStack->setFixedSize(30, 30);
    auto* watchContainer = new QWidget(m_statusStack);
    auto* watchLayout = new QHBoxLayout(watchContainer);
    watchLayout->setContentsMargins(3, 3, 3, 5);
    m_watch = new QSvgWidget(kImages + QStringLiteral("watch.svg"), watchContainer);
    m_watch->setObjectName(QStringLiteral("c_watch"));
    m_watch->setFixedSize(21, 23);
    watchLayout->addWidget(m_watch);
    auto* buttonContainer = new QWidget(m_statusStack);
    auto* buttonLayout = new QHBoxLayout(buttonContainer);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_createProjectButton = new CStateFeedbackButton(buttonContainer, QString(), 10, QColor(), QColor(), QColor(),
                                                     QColor(), 3);
    m_createProjectButton->setObjectName(QStringLiteral("c_createNewProjectButton"));
    m_createProjectButton->setAccessibilityText(tr("Create a new project"));
    m_createProjectButton->setAccessibleDescription(tr("Shows create new project edit box"));
    m_createProjectButton->setFixedIconSize(QSize(30, 30));
    m_createProjectButton->setIconFile(kImages + QStringLiteral("create_project_icon.svg"));
    m_createProjectButton->setHoverIconFile(kImages + QStringLiteral("create_project_icon_hovered.svg"));
    m_createProjectButton->setStateIconFile(kImages + QStringLiteral("create_project_icon_disabled.svg"));
    buttonLayout->addWidget(m_createProjectButton);
    // The order of these two calls fixes the page indexes that updateTrackingStatus uses: 0 is the
    // watch, 1 the button.
    m_statusStack->addWidget(watchContainer);
    m_statusStack->addWidget(buttonContainer);

    // Titles and names both sit at the left, and updateTrackingStatus hides one pair while the
    // other shows. The stretch behind them pushes the timer and the status stack to the right
    // edge.
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(6);
    outer->setContentsMargins(0, 0, 0, 0);
    m_titlesLayout = new QVBoxLayout;
    m_titlesLayout->setContentsMargins(0, 0, 0, 0);
    m_titlesLayout->setSpacing(4);
    m_titlesLayout->addWidget(m_title);
    m_titlesLayout->addWidget(m_subtitle);
    outer->addLayout(m_titlesLayout);
    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    inner->addWidget(m_offlineCircle);
    inner->addWidget(m_offlineBadge, 0, Qt::AlignLeft);
    m_namesLayout = new QVBoxLayout;
    m_namesLayout->setContentsMargins(0, 0, 0, 0);
    m_namesLayout->setSpacing(3);
    // The project name sits at the bottom of its share and the activity at the top of its own, so
    // the two lines meet with only the spacing of 3 between them.
    m_namesLayout->addWidget(m_projectName, 10, Qt::AlignBottom);
    m_namesLayout->addWidget(m_activityName, 8, Qt::AlignTop);
    inner->addLayout(m_namesLayout);
    outer->addLayout(inner);
    outer->addStretch();
    auto* right = new QHBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    right->addWidget(m_timer, 0, Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(m_statusStack, 0, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(right);
    outer->setAlignment(right, Qt::AlignRight);

    auto* tracking = m_deps.get<CAbstractTrackingManager>().get();
    auto* availability = m_deps.get<CAbstractApiServerAvailabilityChecker>().get();
    connect(m_createProjectButton, &QPushButton::clicked, this, &CHeader::createProjectClicked);
    connect(tracking, &CAbstractTrackingManager::trackingStarted, this, [this] { setTimerSeconds(0); });
    connect(tracking, &CAbstractTrackingManager::trackingChanged, this, [this] {
        updateStatus();
        updateCreateProjectButton();
    });
    // A new description changes neither availability nor the button, so only the names are redone.
    connect(tracking, &CAbstractTrackingManager::activityDescriptionUpdated, this, &CHeader::updateTrackingStatus);
    connect(availability, &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, [this] {
        updateStatus();
        updateCreateProjectButton();
    });
    connect(m_deps.get<CAbstractProjectList>().get(), &CAbstractProjectList::editProjectInProgressChanged, this,
            [this] { updateCreateProjectButton(); });
    connect(tracking, &CAbstractTrackingManager::secondsElapsedSinceSessionStartChanged, this,
            [this](int seconds) { setTimerSeconds(seconds); });
    connect(m_deps.get<CUser>().get(), &CUser::signedOff, this, [this] { setTimerSeconds(0); });

    // The page is still -1 here, so updateStatus changes nothing yet, while the second call hides
    // the create-project button.
    updateStatus();
    updateCreateProjectButton();
    // Runs once the event loop is reached. If the formatted zero equals the text already shown,
    // setTimerSeconds returns without touching the width.
    QTimer::singleShot(0, this, [this] { setTimerSeconds(0); });
}

// Lays out one or two lines depending on whether there is a subtitle. It does not look at the
// tracking state; updateTrackingStatus applies that to the same labels.
void CHeader::setTitles(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    if (!subtitle.isEmpty()) {
        m_subtitle->show();
        m_titlesLayout->setSpacing(4);
        // Bottom and top alignment bring the two lines together at the border between their
        // shares. With a height of 58 and a spacing of 4, the remaining 54 are split 10 to 7,
        // about 32 and 22, as far as the labels' minimum sizes allow.
        m_titlesLayout->setAlignment(m_title, Qt::AlignLeft | Qt::AlignBottom);
        m_titlesLayout->setAlignment(m_subtitle, Qt::AlignLeft | Qt::AlignTop);
        m_titlesLayout->setStretchFactor(m_title, 10);
        m_titlesLayout->setStretchFactor(m_subtitle, 7);
    } else {
        m_subtitle->hide();
        m_titlesLayout->setSpacing(0);
        // With the subtitle hidden the title is centred vertically, and the spacing of 0 leaves no
        // gap that would push it off centre.
        m_titlesLayout->setAlignment(m_title, Qt::AlignLeft | Qt::AlignVCenter);
        m_titlesLayout->setStretchFactor(m_title, 50);
        m_titlesLayout->setStretchFactor(m_subtitle, 1);
    }
    // The widths are fitted after the texts are set, since they are computed from them.
    CWinUtil::fitLabelWidthToText(m_title);
    CWinUtil::fitLabelWidthToText(m_subtitle);
}

// The page is stored first because both updates decide by it.
void CHeader::setPage(int pageId)
{
    m_page = pageId;
    updateStatus();
    updateCreateProjectButton();
}

// Goes through the button instead of emitting the signal directly, so the button's state still
// decides whether createProjectClicked is sent.
void CHeader::clickCreateProjectButton()
{
    CWinUtil::simulateMouseClick(m_createProjectButton);
}

// While a name is being edited the button gets state 0, even when a project could otherwise be
// created.
void CHeader::setEditingProjectName(bool editing)
{
    m_editingProjectName = editing;
    updateCreateProjectButton();
}

// Refreshes before the base class handles the event, so the strip does not appear with an outdated
// state.
void CHeader::showEvent(QShowEvent* event)
{
    updateStatus();
    CCustomWidget::showEvent(event);
}

void CHeader::updateStatus()
{
    updateOfflineIndicators();
    updateTrackingStatus();
}

// Offline, exactly one indicator shows on the project list page: the small circle beside the names
// while tracking, the wide badge otherwise. Online, both are hidden. Pages other than these two
// leave the indicators as they are.
void CHeader::updateOfflineIndicators()
{
    if (m_page == kProjectListPage) {
        const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
        const bool tracking = m_deps.get<CAbstractTrackingManager>()->isTracking();
        m_offlineCircle->setVisible(!available && tracking);
        m_offlineBadge->setVisible(!available && !tracking);
        updateCreateProjectButton();
    } else if (m_page == kManualTimeEntryPage) {
        m_offlineCircle->hide();
        m_offlineBadge->hide();
    }
}

// Chooses between titles and names and cuts the names to fit. It reads widget positions, so it
// gives the right limits only after the layout has placed the timer; setTimerSeconds therefore
// defers its call.
void CHeader::updateTrackingStatus()
{
    if (m_page == kManualTimeEntryPage) {
        m_statusStack->hide();
        m_projectName->hide();
        m_activityName->hide();
        m_timer->hide();
        m_title->show();
        m_subtitle->show();
        return;
    }
    // For other page numbers the labels keep their last state.
    if (m_page != kProjectListPage)
        return;

    const auto tracker = m_deps.get<CAbstractTrackingManager>();
    const bool tracking = tracker->isTracking();
    m_statusStack->show();
    if (tracking) {
        m_namesLayout->setContentsMargins(0, 6, 0, 0);
        m_title->hide();
        m_subtitle->hide();
    } else {
        m_namesLayout->setContentsMargins(0, 0, 0, 0);
        // An empty title or subtitle stays hidden, so it takes neither room nor spacing in the
        // layout.
        m_title->setVisible(!m_title->text().isEmpty());
        m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    }
    m_projectName->setVisible(tracking);
    m_activityName->setVisible(tracking);
    m_projectName->updateGeometry();
    m_activityName->updateGeometry();

    if (tracking) {
        m_statusStack->setCurrentIndex(0);
        const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
        const int timerX = m_timer->x();
        // Online, the names are taken to start at the left edge; offline, the circle pushes them
        // right and their own x is subtracted. With the timer at 400 and the name at 31, the limit
        // is 400 - 31 - 10 = 359 offline and 390 online.
        const int activityLimit = timerX - (available ? 0 : m_activityName->x()) - kNameMargin;
        QString activity = m_activityName->fontMetrics().elidedText(tracker->activityDescription(), Qt::ElideRight,
                                                                    activityLimit);
        // Tested after eliding, so an activity without a description still gets a visible line.
        if (activity.isEmpty())
            activity = tr("<Unnamed activity>");
        m_activityName->setText(activity);
        const PN::Api::ProjectId projectId = tracker->projectId();
        // An id of 0 means that no project is tracked, so there is nothing to look up and the old
        // name must be cleared.
        if (projectId != 0) {
            const int projectLimit = timerX - (available ? 0 : m_projectName->x()) - kNameMargin;
            const QString name = m_deps.get<CAbstractProjectList>()->project(projectId).name;
            m_projectName->setText(m_projectName->fontMetrics().elidedText(name, Qt::ElideRight, projectLimit));
        } else {
            m_projectName->clear();
        }
    } else {
        m_statusStack->setCurrentIndex(1);
    }
    // Done in both branches and after the texts are set, so that neither label keeps the width of
    // an earlier text.
    CWinUtil::fitLabelWidthToText(m_projectName);
    CWinUtil::fitLabelWidthToText(m_activityName);
    m_timer->show();
}

// Creating a project needs the server, no running tracking and no project edit under way. If all
// three hold, the state is 2, or 0 while a name is being edited; if any fails, it is 0. With the
// server available and nothing tracked, a pending edit alone is enough for 0.
void CHeader::updateCreateProjectButton()
{
    const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
    const bool tracking = m_deps.get<CAbstractTrackingManager>()->isTracking();
    const bool editPending = m_deps.get<CAbstractProjectList>()->isEditProjectInProgress();
    int state = 0;
    if (available && !tracking && !editPending)
        state = m_editingProjectName ? 0 : 2;
    m_createProjectButton->setState(state);
    // While tracking, the status stack shows the watch in this place.
    m_createProjectButton->setVisible(m_page == kProjectListPage && !tracking);
}

// Sets the text and pins the label to exactly that text's width. An unchanged text returns early,
// which spares a new layout.
void CHeader::setTimerSeconds(int seconds)
{
    const QString text = Util::formatDuration(seconds);
    if (m_timer->text() == text)
        return;
    const int oldWidth = m_timer->width();
    m_timer->setText(text);
    m_timer->setFixedWidth(m_timer->fontMetrics().horizontalAdvance(text));
    // A wider or narrower text moves the timer's left edge, and with it the limit for the names.
    // The update is queued because the layout moves the label only later; called at once,
    // updateTrackingStatus would still read the old x.
    if (m_timer->width() != oldWidth)
        QTimer::singleShot(0, this, [this] { updateStatus(); });
}
