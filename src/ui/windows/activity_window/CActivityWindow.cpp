#include "ui/windows/activity_window/CActivityWindow.h"

#include "core/common/Helpers.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/settings/SettingIds.h"
#include "core/user/CUser.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/widgets/CTextEdit.h"
#include "ui/widgets/KeyText.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/helpers/win_util/MonitorGeometries.h"
#include "ui/windows/preferences_window/ChoiceLists.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QWidgetAction>

namespace Settings = PN::Core::Settings;

namespace {
constexpr int kAutoCloseMSecs = 10000;
constexpr int kSavePositionDelayMSecs = 200;
// The up-and-down arrow sign has no glyph in the fonts we ship or find
// installed, so the footer draws it from our own picture.
const QString kNavigateArrows = QStringLiteral(
    "<img src=\":/resources/images/activity_window/up-down-arrows.svg\" width=\"10\" height=\"10\">");

QFrame* divider(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1StringView(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setContentsMargins(0, 0, 0, 0);
    return line;
}
} // namespace

CActivityWindow::CActivityWindow(const Deps& deps, MonitorGeometries monitors)
    : CBasicWindowQt(nullptr)
    , m_deps(deps)
    , m_monitors(monitors ? std::move(monitors) : MonitorGeometries(&Util::screenGeometries))
{
    setKeptInsideAvailableArea(false);
    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/activity_window.qss"))));
    buildForm();
    m_autoCloseTimer.setSingleShot(true);
    m_autoCloseTimer.setInterval(kAutoCloseMSecs);
    m_savePositionTimer.setSingleShot(true);
    m_savePositionTimer.setInterval(kSavePositionDelayMSecs);
    connect(&m_savePositionTimer, &QTimer::timeout, this,
            [this] { savePosition(m_lastMovePosition.x(), m_lastMovePosition.y()); });
    m_fadeOut = CWinUtil::createFadeOutAnimation(this);

    auto tracking = m_deps.get<CAbstractTrackingManager>();
    connect(tracking.get(), &CAbstractTrackingManager::trackingStopped, this, &CActivityWindow::onTrackingStopped);
    connect(m_deps.get<CUser>().get(), &CUser::signedOff, this, [this] { close(); });
    if (QScreen* s = screen())
        connect(s, &QScreen::geometryChanged, this, &CActivityWindow::onScreenResized);
    connect(c_dropDownMenuButton, &QPushButton::clicked, this, &CActivityWindow::onShowReminderDialogClicked);
    connect(m_deps.get<CAbstractSettingList>().get(), &CAbstractSettingList::settingChanged, this,
            &CActivityWindow::syncWithSettings);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, &CActivityWindow::updateBranding);
    connect(m_deps.get<CAbstractProjectList>().get(), &CAbstractProjectList::projectsRemoved, this,
            &CActivityWindow::onProjectsRemoved);
    connect(&m_autoCloseTimer, &QTimer::timeout, this, &CActivityWindow::onReminderTimerTimeout);
    connect(m_fadeOut, &QPropertyAnimation::finished, this, &CActivityWindow::doClose);

    c_activityTextEdit->installEventFilter(this);
    for (QWidget* line : m_lineContainers)
        line->installEventFilter(this);
    CWinUtil::setDropShadowPopup(this);
    loadDescription();
    buildReminderMenu();
    updateBranding();
}

CActivityWindow::~CActivityWindow() = default;

void CActivityWindow::buildForm()
{
    setObjectName(QStringLiteral("activityWindow"));
    setWindowTitle(tr("Activity Description"));
    CWinUtil::addStyleClass(this, QStringLiteral("dialog"));
    setAttribute(Qt::WA_StyledBackground);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    c_containerFrame = new QFrame(this);
    c_containerFrame->setObjectName(QStringLiteral("c_containerFrame"));
    c_containerFrame->setFrameShape(QFrame::NoFrame);
    c_containerFrame->setFrameShadow(QFrame::Raised);
    c_containerFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    CWinUtil::addStyleClass(c_containerFrame, QStringLiteral("container"));
    mainLayout->addWidget(c_containerFrame);

    auto* grid = new QGridLayout(c_containerFrame);
    grid->setObjectName(QStringLiteral("c_mainGridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    c_brandingLabel = new QLabel(c_containerFrame);
    c_brandingLabel->setObjectName(QStringLiteral("c_brandingLabel"));
    CWinUtil::addStyleClass(c_brandingLabel, QStringLiteral("rounded-left"));
    grid->addWidget(c_brandingLabel, 0, 0, 3, 1);
    grid->addWidget(divider(c_containerFrame, "c_topDivider"), 0, 1);

    auto* top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("c_topHorizontalLayout"));
    top->setSpacing(5);
    top->setContentsMargins(9, 0, 9, 0);
    c_brandingIcon = new QLabel(c_containerFrame);
    c_brandingIcon->setObjectName(QStringLiteral("c_brandingIcon"));
    c_trackingActivityLabel = new QLabel(tr("Tracking activity"), c_containerFrame);
    c_trackingActivityLabel->setObjectName(QStringLiteral("c_trackingActivityLabel"));
    CWinUtil::addStyleClass(c_trackingActivityLabel, QStringLiteral("title"));
    c_trackingActivityLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c_keyboardHelpLabel = new QLabel(tr("<b style=\"font-weight: 600\">ENTER</b> to submit, "
                                        "<b style=\"font-weight: 600\">ESC</b> to dismiss"), c_containerFrame);
    c_keyboardHelpLabel->setObjectName(QStringLiteral("c_keyboardHelpLabel"));
    CWinUtil::addStyleClass(c_keyboardHelpLabel, QStringLiteral("info"));
    c_keyboardHelpLabel->setLayoutDirection(Qt::RightToLeft);
    c_keyboardHelpLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    c_keyboardHelpLabel->setMouseTracking(true);
    c_keyboardHelpLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    c_keyboardHelpLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    top->addWidget(c_brandingIcon, 0, Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(c_trackingActivityLabel, 1);
    top->addWidget(c_keyboardHelpLabel, 1);
    grid->addLayout(top, 1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("c_bottomHorizontalLayout"));
    bottom->setSpacing(5);
    bottom->setSizeConstraint(QLayout::SetMinimumSize);
    bottom->setContentsMargins(6, 0, 0, 0);
    c_activityTextEdit = new CTextEdit(c_containerFrame);
    c_activityTextEdit->setObjectName(QStringLiteral("c_activityTextEdit"));
    c_activityTextEdit->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::MinimumExpanding);
    c_activityTextEdit->setAcceptDrops(false);
    c_activityTextEdit->setInputMethodHints(Qt::ImhNone);
    c_activityTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c_activityTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c_activityTextEdit->setTabChangesFocus(true);
    c_activityTextEdit->setAcceptRichText(false);
    c_activityTextEdit->setProperty("maxLength", 512);
    c_activityTextEdit->setProperty("singleLineMode", true);
    c_activityTextEdit->setProperty("growVertically", true);
    c_activityTextEdit->setPlaceholderText(tr("Briefly describe what are you working on"));
    c_dropDownMenuButton = new QPushButton(c_containerFrame);
    c_dropDownMenuButton->setObjectName(QStringLiteral("c_dropDownMenuButton"));
    c_dropDownMenuButton->setFixedSize(41, 28);
    c_dropDownMenuButton->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(c_activityTextEdit, 0, Qt::AlignTop);
    bottom->addWidget(c_dropDownMenuButton, 0, Qt::AlignBottom);
    grid->addLayout(bottom, 2, 1);

    c_autoCompleteContainer = new QWidget(c_containerFrame);
    c_autoCompleteContainer->setObjectName(QStringLiteral("c_autoCompleteContainer"));
    auto* list = new QVBoxLayout(c_autoCompleteContainer);
    list->setObjectName(QStringLiteral("c_autoCompleteLayout"));
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->addWidget(divider(c_autoCompleteContainer, "c_bottomDivider"));
    c_autoCompleteHeader = new QLabel(c_autoCompleteContainer);
    c_autoCompleteHeader->setObjectName(QStringLiteral("c_autoCompleteHeader"));
    c_autoCompleteHeader->setContentsMargins(6, 0, 6, 6);
    list->addWidget(c_autoCompleteHeader);
    for (int i = 0; i < 3; ++i) {
        auto* line = new QWidget(c_autoCompleteContainer);
        line->setObjectName(QStringLiteral("c_lineContainer"));
        line->setProperty("index", i);
        line->setAttribute(Qt::WA_StyledBackground);
        CWinUtil::addStyleClass(line, QStringLiteral("auto-complete-line"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 2, 9, 2);
        auto* text = new QLabel(line);
        text->setObjectName(QStringLiteral("c_lineLabel"));
        text->setContentsMargins(6, 0, 6, 0);
        // Stored descriptions are the user's own words, never markup.
        text->setTextFormat(Qt::PlainText);
        auto* remove = new QLabel(tr("Delete"), line);
        remove->setObjectName(QStringLiteral("c_deleteLabel"));
        auto* enter = new QLabel(tr("Enter ↲"), line);
        for (QLabel* info : {remove, enter}) {
            CWinUtil::addStyleClass(info, QStringLiteral("auto-complete-info"));
            info->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
            info->hide();
        }
        row->addWidget(text, 1);
        row->addWidget(remove);
        row->addWidget(enter);
        list->addWidget(line);
        m_lineContainers[i] = line;
        m_lineLabels[i] = text;
    }
    c_autoCompleteFooter = new QLabel(tr("<span style=\"font-weight: 600\">Enter ↲</span> to submit • "
                                         "<span style=\"font-weight: 600\">Esc</span> to dismiss • "
                                         "%1 to navigate").arg(kNavigateArrows),
                                      c_autoCompleteContainer);
    c_autoCompleteFooter->setObjectName(QStringLiteral("c_autoCompleteFooter"));
    c_autoCompleteFooter->setContentsMargins(6, 6, 6, 6);
    list->addWidget(c_autoCompleteFooter);
    grid->addWidget(c_autoCompleteContainer, 3, 0, 1, 2, Qt::AlignBottom);
    c_autoCompleteContainer->hide();

    adjustSize();
    // From now on the main layout's constraint makes the size follow the
    // contents: the list or a second line of text grows it, and it shrinks back.
    setFixedSize(size());
}

void CActivityWindow::buildReminderMenu()
{
    m_reminderMenu = new QMenu(this);
    m_reminderMenu->setObjectName(QStringLiteral("c_reminderPopupMenu"));
    auto* titleAction = new QWidgetAction(m_reminderMenu);
    auto* title = new QLabel(tr("<b>Show this dialog:</b>"), m_reminderMenu);
    title->setObjectName(QStringLiteral("c_showThisDialogLabel"));
    titleAction->setDefaultWidget(title);
    m_reminderMenu->addAction(titleAction);

    m_intervalActions = new QActionGroup(this);
    m_intervalActions->setExclusive(true);
    for (const SChoiceItem& item : reminderIntervalChoices()) {
        QAction* action = m_reminderMenu->addAction(item.text);
        action->setCheckable(true);
        action->setProperty("reminderInterval", item.value.toDouble());
        m_intervalActions->addAction(action);
        connect(action, &QAction::toggled, this,
                [this, action](bool checked) { onReminderTriggered(action, checked); });
    }
    m_reminderMenu->addSeparator();
    m_startAction = m_reminderMenu->addAction(tr("On tracking start"));
    m_startAction->setCheckable(true);
    m_stopAction = m_reminderMenu->addAction(tr("On tracking stop"));
    m_stopAction->setCheckable(true);
    syncWithSettings();
    // Connected after the first sync, so only the user's clicks write settings.
    connect(m_startAction, &QAction::triggered, this, [this](bool on) {
        m_deps.get<CAbstractSettingList>()->setting(Settings::ActivityDescriptionOnTrackingStart)->setValue(on);
        track("Checkbox", "Activity Window Ask For Activity At Tracking Start");
    });
    connect(m_stopAction, &QAction::triggered, this, [this](bool on) {
        m_deps.get<CAbstractSettingList>()->setting(Settings::ActivityDescriptionOnTrackingEnd)->setValue(on);
        track("Checkbox", "Activity Window Ask For Activity At Tracking End If Empty Description");
    });
}

bool CActivityWindow::canShow(const QVariant& showParam)
{
    const auto reason = showParam.isValid() ? ActivityPopupReason(showParam.toInt()) : m_reason;
    switch (reason) {
    case ActivityPopupReason::Reminder:
        // A reminder never interrupts a user who is typing in the popup.
        if (!m_passive || m_reminderMenu->isVisible() || hasFocusInside())
            return false;
        [[fallthrough]];
    case ActivityPopupReason::TrackingStart:
    case ActivityPopupReason::HotkeyOrMenu:
    case ActivityPopupReason::None:
        return m_deps.get<CAbstractTrackingManager>()->isTracking();
    case ActivityPopupReason::TrackingStopWithoutDescription:
        return m_deps.get<CUser>()->isAuthenticated();
    default:
        return false;
    }
}

void CActivityWindow::setShowParam(const QVariant& showParam)
{
    const auto reason = ActivityPopupReason(showParam.toInt());
    // A reminder keeps the mode but refreshes the hint: a popup never closed
    // yet still shows the form's text, which names ENTER and ESC.
    setPassive(reason == ActivityPopupReason::Reminder ? m_passive : false);
    setTitle(reason);
    m_reason = reason;
}

void CActivityWindow::setTitle(ActivityPopupReason reason)
{
    QString title;
    switch (reason) {
    case ActivityPopupReason::TrackingStart: title = tr("New Activity Description"); break;
    case ActivityPopupReason::HotkeyOrMenu:
    case ActivityPopupReason::Reminder: title = tr("Current Activity Description"); break;
    case ActivityPopupReason::TrackingStopWithoutDescription: title = tr("Completed Activity Description"); break;
    default: break;
    }
    c_trackingActivityLabel->setText(title);
    setWindowTitle(title);
}

void CActivityWindow::init()
{
    CBasicWindowQt::init();
    restorePosition();
    loadDescription();
}

void CActivityWindow::show()
{
    restorePosition();
    restartAutoCloseTimer();
    applyFocusMode();
    updateAutoComplete(true);
    m_previousLineCount = size_t(-1);

    if (m_passive || m_reason == ActivityPopupReason::TrackingStart
        || (m_reason == ActivityPopupReason::HotkeyOrMenu && c_activityTextEdit->toPlainText().isEmpty())) {
        loadDescription();
    } else if (m_reason == ActivityPopupReason::TrackingStopWithoutDescription) {
        c_activityTextEdit->setText(m_stashedText);
        fitEditHeight();
    } else {
        // The hot key while the popup is open: it comes forward with its text.
        activateWindow();
        raise();
    }
    auto tracking = m_deps.get<CAbstractTrackingManager>();
    if (tracking->isTracking())
        m_projectId = tracking->projectId();

    m_stashedText.clear();
    m_fadeOut->stop();
    m_reminderMenu->close();
    setWindowOpacity(1.0);
    CBasicWindowQt::show();
}

void CActivityWindow::setPassive(bool passive)
{
    c_keyboardHelpLabel->setText(passive ? tr("Press <b>%1</b> to focus").arg(m_focusHotkeyText)
                                         : tr("<b>ENTER</b> to submit, <b>ESC</b> to dismiss"));
    m_passive = passive;
}

void CActivityWindow::applyFocusMode()
{
    setAttribute(Qt::WA_ShowWithoutActivating, m_passive);
    if (!m_passive)
        c_activityTextEdit->setFocus(Qt::OtherFocusReason);
}

void CActivityWindow::restartAutoCloseTimer()
{
    m_autoCloseTimer.stop();
    m_autoCloseTimer.start();
}

void CActivityWindow::loadDescription()
{
    if (c_activityTextEdit->hasFocus())
        return;
    c_activityTextEdit->setPlainText(m_deps.get<CAbstractTrackingManager>()->lastActivityDescription());
    fitEditHeight();
    if (m_reason != ActivityPopupReason::Reminder)
        c_activityTextEdit->selectAll();
}

void CActivityWindow::submitDescription()
{
    const QString text = c_activityTextEdit->toPlainText();
    auto tracking = m_deps.get<CAbstractTrackingManager>();
    if (m_passive || m_reason == ActivityPopupReason::TrackingStopWithoutDescription
        || m_reason == ActivityPopupReason::TrackingStart)
        tracking->updateActivityDescription(text);
    else
        tracking->submitNewActivity(text);
}

bool CActivityWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        setPassive(true);
        m_autoCloseTimer.stop();
        break;
    case QEvent::WindowActivate:
        // A click into a passive popup makes it active.
        m_autoCloseTimer.stop();
        setPassive(false);
        break;
    case QEvent::Move:
        // The place restorePosition chose is not a move of the user's, also
        // when the window system reports it after the show.
        m_lastMovePosition = geometry().topLeft();
        if (m_lastMovePosition != m_restoredPosition)
            m_savePositionTimer.start();
        break;
    case QEvent::Show:
        // The moves of placing and showing the popup are not the user's.
        m_savePositionTimer.stop();
        break;
    default:
        break;
    }
    return CBasicWindowQt::event(event);
}

void CActivityWindow::onReminderTimerTimeout()
{
    if (m_passive && isVisible() && !hasFocusInside() && !m_reminderMenu->isVisible())
        close();
}

void CActivityWindow::close()
{
    c_activityTextEdit->clear();
    if (m_passive && m_fadeOut->state() != QAbstractAnimation::Running) {
        m_fadeOut->start();
        return;
    }
    CBasicWindowQt::close();
}

void CActivityWindow::doClose()
{
    m_reminderMenu->close();
    CBasicWindowQt::close();
}

void CActivityWindow::onShowReminderDialogClicked()
{
    if (m_reminderMenu->isVisible()) {
        m_reminderMenu->close();
        return;
    }
    m_reminderMenu->popup(QCursor::pos());
    track("Button", "Activity Window Cog");
}

void CActivityWindow::onReminderTriggered(const QAction* action, bool checked)
{
    if (!checked)
        return;
    const double minutes = action->property("reminderInterval").toDouble();
    m_deps.get<CAbstractSettingList>()->setting(Settings::ActivityDescriptionInterval)->setValue(minutes);
    track("Checkbox", QStringLiteral("Activity Window Reminder Interval %1").arg(minutes, 0, 'g', -1).toUtf8());
}

void CActivityWindow::syncWithSettings()
{
    auto settings = m_deps.get<CAbstractSettingList>();
    const double interval = settings->setting(Settings::ActivityDescriptionInterval)->value().toDouble();
    for (QAction* action : m_intervalActions->actions()) {
        const QSignalBlocker block(action);
        action->setChecked(action->property("reminderInterval").toDouble() == interval);
    }
    m_startAction->setChecked(settings->setting(Settings::ActivityDescriptionOnTrackingStart)->value().toBool());
    m_stopAction->setChecked(settings->setting(Settings::ActivityDescriptionOnTrackingEnd)->value().toBool());
    m_focusHotkeyText = keysToString(settings->setting(Settings::ShowActivityWindowHotkey)->value());
}

void CActivityWindow::updateBranding()
{
    c_brandingLabel->setProperty("offlineMode", !m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable());
    CWinUtil::repolishWidget(c_brandingLabel);
}

void CActivityWindow::onTrackingStopped()
{
    if (canShow(toShowParam(m_reason)) || !isVisible())
        return;
    m_stashedText = c_activityTextEdit->toPlainText();
    close();
}

void CActivityWindow::onProjectsRemoved(PN::Api::RemovedProjectList removedProjects)
{
    if (m_projectId == -1)
        return;
    for (const auto& removed : removedProjects)
        if (removed.id == m_projectId) {
            close();
            return;
        }
}

bool CActivityWindow::hasFocusInside() const
{
    return isActiveWindow() || c_activityTextEdit->hasFocus();
}

void CActivityWindow::track(const char* kind, const QByteArray& name)
{
    if (auto tracker = m_deps.get<CAbstractUsageTracker>())
        tracker->trackUiControlInteracted(kind, name.constData());
}
