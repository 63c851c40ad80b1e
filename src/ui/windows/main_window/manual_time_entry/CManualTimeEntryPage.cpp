/*
 * Runs the form for adding a past stretch of work by hand. Start, end and duration are tied
 * together: a change of start or duration moves the end, a change of the end recomputes the
 * duration, and signal blockers keep these updates from setting each other off. After each change
 * validateTimes explains problems to the user, while updateSubmitButton decides separately whether
 * the entry can be sent. submit hands the entry over, and the form is reset only when the
 * submitter reports it added. The current time comes from now(), so a replaced clock governs
 * limits, checks and defaults alike.
 */
#include "ui/windows/main_window/manual_time_entry/CManualTimeEntryPage.h"

#include "core/common/Helpers.h"
#include "core/projects/CAbstractManualTimeEntrySubmitter.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/widgets/CDurationEdit.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/widgets/UiPalette.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/main_window/header/CHeader.h"
#include "ui/windows/main_window/manual_time_entry/CCalendarCellDelegate.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>
#include <QTimeEdit>

namespace {
// In pixels: longer project names are elided to this width in the list.
constexpr int kProjectNameWidth = 300;

QLabel* fieldLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// A fixed language keeps month names and digits in English whatever the system's locale is.
QLocale english()
{
    return QLocale(QLocale::English, QLocale::AnyScript, QLocale::AnyTerritory);
}
} // namespace

// The handlers are connected before resetForm is called at the end, since filling in the default
// times relies on them to set the end time.
CManualTimeEntryPage::CManualTimeEntryPage(const Deps& deps, QWidget* parent)
    : CAbstractBasePage(parent)
    , m_deps(deps)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("c_manualTimeEntryPage"));
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    pageLayout->addWidget(scrollArea);
    auto* content = new CCustomWidget(scrollArea);
    content->setObjectName(QStringLiteral("c_manualTimeEntryContent"));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_projects = new QComboBox(content);
    m_projects->setObjectName(QStringLiteral("c_projectsSelector"));
    // The style's own menu-like rows ignore the style sheet's height and highlight.
    m_projects->setItemDelegate(new QStyledItemDelegate(m_projects));
    m_projects->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(fieldLabel(tr("Project"), QStringLiteral("c_selectProjectLabel"), content), 0, Qt::AlignTop);
    layout->addSpacing(4);
    layout->addWidget(m_projects, 0, Qt::AlignTop);
    layout->addSpacing(17);

    m_description = new QTextEdit(content);
    m_description->setObjectName(QStringLiteral("c_description"));
    m_description->setPlaceholderText(tr("Briefly describe what you were working on..."));
    // Tab then leads on to the date instead of being typed into the description.
    m_description->setTabChangesFocus(true);
    m_description->setAcceptRichText(false);
    layout->addWidget(fieldLabel(tr("Activity Description"), QStringLiteral("c_descriptionLabel"), content), 1,
                      Qt::AlignBottom);
    layout->addSpacing(4);
    layout->addWidget(m_description, 0, Qt::AlignTop);
    layout->addSpacing(17);

    m_dateEdit = new QDateEdit(content);
    m_dateEdit->setObjectName(QStringLiteral("c_dateEdit"));
    m_dateEdit->setLocale(english());
    m_dateEdit->setDisplayFormat(QStringLiteral("MMMM d, yyyy"));
    m_dateEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The date edit's inner line edit receives the mouse presses, so the filter that opens the
    // calendar must sit there and not on the date edit.
    m_dateLineEdit = m_dateEdit->findChild<QLineEdit*>();
    m_dateLineEdit->installEventFilter(this);
    layout->addWidget(fieldLabel(tr("Start Date"), QStringLiteral("c_dateLabel"), content), 1, Qt::AlignBottom);
    layout->addSpacing(4);
    layout->addWidget(m_dateEdit);
    layout->addSpacing(17);

    m_duration = new CDurationEdit(content);
    m_duration->setObjectName(QStringLiteral("c_durationEdit"));
    // A duration of zero would make start and end equal, which the checks reject.
    m_duration->setMinimumMinutes(1);
    layout->addWidget(fieldLabel(tr("Duration HH:mm (Up to 24h)"), QString(), content));
    layout->addSpacing(4);
    layout->addWidget(m_duration);
    layout->addSpacing(17);

    m_startTime = new QTimeEdit(content);
    m_startTime->setObjectName(QStringLiteral("c_startTimeEdit"));
    m_endTime = new QTimeEdit(content);
    m_endTime->setObjectName(QStringLiteral("c_endTimeEdit"));
    for (QTimeEdit* edit : {m_startTime, m_endTime}) {
        edit->setLocale(english());
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
    }
    m_endDateLabel = new QLabel(content);
    m_endDateLabel->setObjectName(QStringLiteral("c_workedToEndsLabel"));
    m_endDateLabel->setWordWrap(true);
    m_errorLabel = new QLabel(content);
    m_errorLabel->setObjectName(QStringLiteral("c_timeEditInfo"));
    m_errorLabel->setWordWrap(true);
    // Column 0 holds the start, 1 the dash, 2 the end and 3 the note about the end date. The error
    // text spans all four columns below.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    grid->addWidget(fieldLabel(tr("Worked from"), QString(), content), 0, 0);
    grid->addWidget(fieldLabel(tr("Worked to"), QString(), content), 0, 2);
    grid->addItem(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0, 1, 4);
    grid->addWidget(m_startTime, 2, 0);
    auto* dash = fieldLabel(tr("—"), QString(), content);
    dash->setFixedWidth(10);
    grid->addWidget(dash, 2, 1);
    grid->addWidget(m_endTime, 2, 2);
    grid->addWidget(m_endDateLabel, 2, 3, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addItem(new QSpacerItem(0, 2, QSizePolicy::Minimum, QSizePolicy::Fixed), 3, 0, 1, 4);
    grid->addWidget(m_errorLabel, 4, 0, 1, 4);
    layout->addLayout(grid);
    layout->addStretch(9);

    auto* bottomLine = new QWidget(content);
    bottomLine->setObjectName(QStringLiteral("c_bottomLine"));
    bottomLine->setAttribute(Qt::WA_StyledBackground);
    bottomLine->setFixedHeight(1);
    layout->addWidget(bottomLine, 0, Qt::AlignBottom);
    layout->addSpacing(8);
    m_submitButton = new CStateFeedbackButton(content, tr("Add Entry"), 16, Qt::white, PN::Ui::kGreen,
                                              PN::Ui::kGreenLight, PN::Ui::kGreenDark, 3);
    m_submitButton->setObjectName(QStringLiteral("c_addEntryButton"));
    m_submitButton->setDisabledBackgroundColor(PN::Ui::kGreenPale);
    m_submitButton->setMinimumHeight(57);
    layout->addWidget(m_submitButton, 0, Qt::AlignBottom);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("c_calendar"));
    // As a popup the calendar is a window of its own: it is placed in global coordinates and
    // closes on a click outside it.
    m_calendar->setWindowFlags(Qt::Popup);
    m_calendar->setLocale(english());
    m_calendar->setFixedSize(280, 230);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(true);
    // Qt shows weekend days in a colour of their own; copying Monday's format makes all days look
    // alike.
    m_calendar->setWeekdayTextFormat(Qt::Saturday, m_calendar->weekdayTextFormat(Qt::Monday));
    m_calendar->setWeekdayTextFormat(Qt::Sunday, m_calendar->weekdayTextFormat(Qt::Monday));
    // The table is found by the object name Qt gives it internally. If it is not found, the
    // calendar keeps its standard look. Seven columns of 40 fill the fixed width of 280 exactly.
    if (auto* view = m_calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setDefaultSectionSize(40);
        view->setItemDelegate(new CCalendarCellDelegate(view));
    }
    // Months are changed by the arrows only.
    for (const char* name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton"})
        if (auto* button = m_calendar->findChild<QWidget*>(QLatin1StringView(name)))
            button->setEnabled(false);
    m_calendar->hide();

    // The property follows the text, so an empty description and a filled one can be styled
    // differently.
    connect(m_description, &QTextEdit::textChanged, this, [this] {
        CWinUtil::setStyleProperty(m_description, "empty", m_description->toPlainText().isEmpty());
    });
    // Moving the start keeps the duration and shifts the end: with 60 minutes, a start moved from
    // 09:00 to 10:00 puts the end at 11:00. The blocker stops the end's own handler from
    // recomputing the duration in turn.
    connect(m_startTime, &QTimeEdit::timeChanged, this, [this] {
        const QSignalBlocker blocker(m_endTime);
        adjustEndTime();
    });
    // A negative difference means that the end lies past midnight. From 23:30 to 00:15 secsTo
    // gives -83700; adding 86400 makes 2700 seconds, that is 45 minutes.
    connect(m_endTime, &QTimeEdit::timeChanged, this, [this] {
        int seconds = m_startTime->time().secsTo(m_endTime->time());
        if (seconds < 0)
            seconds += 24 * 3600;
        // Without the block on the duration, its handler would set the end that the user is just
        // editing.
        const QSignalBlocker startBlocker(m_startTime);
        const QSignalBlocker durationBlocker(m_duration);
        m_duration->setMinutes(seconds / 60);
    });
    // The start stays fixed and the end follows; with the end blocked, its handler does not write
    // back into the duration field.
    connect(m_duration, &CDurationEdit::durationChanged, this, [this] {
        const QSignalBlocker startBlocker(m_startTime);
        const QSignalBlocker endBlocker(m_endTime);
        adjustEndTime();
    });
    // Qt calls slots in the order they were connected, so these checks must stay below the
    // handlers above to see the adjusted values. Each field needs its own connection, because a
    // blocked field sends no signal when another one changes it.
    connect(m_startTime, &QTimeEdit::timeChanged, this, &CManualTimeEntryPage::updateSubmitButton);
    connect(m_endTime, &QTimeEdit::timeChanged, this, &CManualTimeEntryPage::updateSubmitButton);
    connect(m_duration, &CDurationEdit::durationChanged, this, &CManualTimeEntryPage::updateSubmitButton);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &CManualTimeEntryPage::updateSubmitButton);
    connect(m_description, &QTextEdit::textChanged, this, &CManualTimeEntryPage::updateSubmitButton);
    connect(m_startTime, &QTimeEdit::timeChanged, this, &CManualTimeEntryPage::validateTimes);
    connect(m_endTime, &QTimeEdit::timeChanged, this, &CManualTimeEntryPage::validateTimes);
    connect(m_duration, &CDurationEdit::durationChanged, this, &CManualTimeEntryPage::validateTimes);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &CManualTimeEntryPage::validateTimes);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        m_dateEdit->setDate(date);
        // Months are changed by the arrows only.
    for (const char* name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton"})
        if (auto* button = m_calendar->findChild<QWidget*>(QLatin1StringView(name)))
            button->setEnabled(false);
    m_calendar->hide();
    });
    // The click is reported to the usage tracker after the entry has been handed over.
    connect(m_submitButton, &QPushButton::clicked, this, [this] {
        submit();
        m_deps.get<CAbstractUsageTracker>()->trackUiControlInteracted("Button", "Add Manual Time Entry");
    });
    auto* submitter = m_deps.get<CAbstractManualTimeEntrySubmitter>().get();
    connect(submitter, &CAbstractManualTimeEntrySubmitter::manualTimeEntryAddingInProgressChanged, this,
            &CManualTimeEntryPage::updateSubmitButton);
    connect(submitter, &CAbstractManualTimeEntrySubmitter::manualTimeEntryAdded, this,
            &CManualTimeEntryPage::resetForm);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CManualTimeEntryPage::updateSubmitButton);
    // The list is rebuilt first, because updateSubmitButton checks whether it is empty.
    const auto projectsChanged = [this] {
        refreshProjects();
        updateSubmitButton();
    };
    connect(m_deps.get<CAbstractProjectList>().get(), &CAbstractProjectList::itemsChanged, this, projectsChanged);
    connect(m_deps.get<CAbstractTrackingRequirementsManager>().get(),
            &CAbstractTrackingRequirementsManager::trackingRequirementsChanged, this, projectsChanged);
    // A new sign-in must not find the previous user's description or times in the form.
    connect(m_deps.get<CUser>().get(), &CUser::signedIn, this, &CManualTimeEntryPage::resetForm);
    // Any change of the application's state, such as switching to another program, closes an open
    // calendar.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_calendar, &QWidget::hide);

    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/manual_time_entry_page.qss"))));
    resetForm();
    // Sets the keyboard order by hand, from the project through description, date and duration to
    // the start and end times.
    setTabOrder(m_projects, m_description);
    setTabOrder(m_description, m_dateEdit);
    setTabOrder(m_dateEdit, m_duration);
    setTabOrder(m_duration, m_startTime);
    setTabOrder(m_startTime, m_endTime);
}

void CManualTimeEntryPage::setupHeader(CHeader& header)
{
    header.setTitles(tr("Manual Time Entry"), tr("All fields are required"));
    m_projects->setFocus();
}

// Replaces the source of the current time and fills the form anew from it, so input made so far is
// lost.
void CManualTimeEntryPage::setClock(const Clock& clock)
{
    m_clock = clock;
    resetForm();
}

// The day may have changed since the form was last reset; without the new limit, a page opened
// after midnight would refuse today's date.
bool CManualTimeEntryPage::event(QEvent* event)
{
    if (event->type() == QEvent::Show)
        m_dateEdit->setMaximumDate(now().date());
    return CAbstractBasePage::event(event);
}

// Opens the calendar on a press in the date field. The event is passed on to the base class, so
// the click is not swallowed here.
bool CManualTimeEntryPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dateLineEdit && event->type() == QEvent::MouseButtonPress && !m_calendar->isVisible()) {
        // Below the date edit; above it when it would cover "Add Entry".
        QPoint place = m_dateEdit->mapToGlobal(QPoint(0, m_dateEdit->height()));
        // If the field's lower edge is at 400, the calendar would reach 400 + 230 = 630; with the
        // button's top at 600 that is too far, and the calendar goes directly above the field
        // instead.
        if (place.y() + m_calendar->height() > m_submitButton->mapToGlobal(QPoint(0, 0)).y())
            place = m_dateEdit->mapToGlobal(QPoint(0, -m_calendar->height()));
        m_calendar->move(place);
        // The limit is renewed at each opening and before the date is selected, so the selection
        // is checked against today and not against an older day.
        m_calendar->setMaximumDate(now().date());
        m_calendar->setSelectedDate(m_dateEdit->date());
        m_calendar->show();
    }
    return CAbstractBasePage::eventFilter(watched, event);
}

QDateTime CManualTimeEntryPage::now() const
{
    return m_clock();
}

// QTime wraps at midnight: 23:30 plus 60 minutes gives 00:30. endDateTime later turns that into
// the next day.
void CManualTimeEntryPage::adjustEndTime()
{
    m_endTime->setTime(m_startTime->time().addSecs(m_duration->minutes() * 60));
}

QDateTime CManualTimeEntryPage::startDateTime() const
{
    // On this Qt the plain constructor resolves a time in a daylight-saving gap the legacy way.
    return QDateTime(m_dateEdit->date(), m_startTime->time());
}

// Only the start has a date field, so an end earlier in the day than the start is taken to lie on
// the next day: 23:30 to 00:30 on March 10 ends on March 11. Equal times stay on the same day and
// give an empty span, which both checks reject.
QDateTime CManualTimeEntryPage::endDateTime() const
{
    QDate endDate = m_dateEdit->date();
    if (m_endTime->time() < m_startTime->time())
        endDate = endDate.addDays(1);
    return QDateTime(endDate, m_endTime->time());
}

void CManualTimeEntryPage::updateSubmitButton()
{
    // A running submission takes precedence over the checks and shows its own caption and state.
    // The submitter's progress signal calls this method again, which restores the normal caption.
    if (m_deps.get<CAbstractManualTimeEntrySubmitter>()->isAddingInProgress()) {
        m_submitButton->setText(tr("Adding"));
        m_submitButton->setState(3);
        return;
    }
    m_submitButton->setText(tr("Add Entry"));
    const QDateTime start = startDateTime();
    const QDateTime end = endDateTime();
    // An end exactly at the current time is accepted, an empty span is not. The server must also
    // be available and at least one project listed.
    const bool valid = start < end && end <= now()
                       && m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()
                       && !m_listedProjects.isEmpty();
    m_submitButton->setState(valid ? 2 : 0);
}

// Affects only the messages and the marking of the fields. updateSubmitButton makes its own test
// of the times, so a changed rule belongs in both methods.
void CManualTimeEntryPage::validateTimes()
{
    m_endDateLabel->clear();
    // The traces of an earlier check are cleared first. A single space instead of no text keeps
    // the line's height, so the layout does not jump when a message appears.
    m_errorLabel->setText(QStringLiteral(" "));
    CWinUtil::setStyleProperty(m_startTime, "content_style", QStringLiteral("normal"));
    CWinUtil::setStyleProperty(m_endTime, "content_style", QStringLiteral("normal"));

    const QDateTime start = startDateTime();
    const QDateTime end = endDateTime();
    // The clock is read once, so both ends are measured against the same moment.
    const QDateTime current = now();
    const QString error = QStringLiteral("error");
    if (start > current || end > current) {
        m_errorLabel->setText(tr("The entry time can't get past now."));
        CWinUtil::setStyleProperty(m_errorLabel, "content_style", error);
        // Each field is marked on its own account. At 12:00, an entry from 11:30 to 12:30 marks
        // only the end, one from 13:00 to 14:00 marks both.
        if (start > current)
            CWinUtil::setStyleProperty(m_startTime, "content_style", error);
        if (end > current)
            CWinUtil::setStyleProperty(m_endTime, "content_style", error);
    } else if (end == start) {
        m_errorLabel->setText(tr("The time boundaries must differ."));
        CWinUtil::setStyleProperty(m_errorLabel, "content_style", error);
        CWinUtil::setStyleProperty(m_startTime, "content_style", error);
        CWinUtil::setStyleProperty(m_endTime, "content_style", error);
    } else if (end < start) {
        m_errorLabel->setText(tr("The start time must be before the end time."));
        CWinUtil::setStyleProperty(m_errorLabel, "content_style", error);
        CWinUtil::setStyleProperty(m_startTime, "content_style", error);
    }
    // Tells the user when the span runs past midnight: an entry from 23:30 to 00:30 on March 10
    // reads "Ends at Mar, 11".
    if (end.date() > start.date()) {
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        m_endDateLabel->setText(tr("Ends at %1").arg(us.toString(end.date(), QStringLiteral("MMM, d"))));
    }
}

// Rebuilds the selector and m_listedProjects together, in the same order and with the same
// projects, and keeps the user's choice where possible.
void CManualTimeEntryPage::refreshProjects()
{
    // Must be read before the selector is cleared, which loses the selection. An empty selector
    // yields 0.
    const int selectedId = m_projects->currentData(Qt::UserRole).toInt();
    m_listedProjects.clear();
    m_projects->clear();
    const QFontMetrics metrics(m_projects->view()->font());
    for (const PN::Api::SProject& project : m_deps.get<CAbstractProjectList>()->items()) {
        // The entry with id -1 is never offered for manual time.
        if (project.id == -1)
            continue;
        // Only an enforced project can be left out for its manual entry setting; one that is not
        // enforced is listed whatever that setting says.
        if (project.enforced && !project.manualTimeEntry)
            continue;
        m_listedProjects.append(project);
        // The id travels as item data, so submit does not depend on the name, which may be
        // shortened or shared by two projects.
        m_projects->addItem(metrics.elidedText(project.name, Qt::ElideRight, kProjectNameWidth), project.id);
    }
    // If the selected project is gone, the selector stays on the first item, which Qt selects when
    // an empty box is filled.
    const int index = m_projects->findData(selectedId, Qt::UserRole);
    if (index >= 0)
        m_projects->setCurrentIndex(index);
}

// Makes no checks of its own: it relies on the button's state to let only valid input through. The
// fields are left as they are.
void CManualTimeEntryPage::submit()
{
    PN::Common::SManualTimeEntry entry;
    entry.projectId = m_projects->currentData(Qt::UserRole).toInt();
    // The duration field shows hours and minutes as a time, so 01:30 becomes 1 * 60 + 30 = 90
    // minutes.
    entry.minutes = m_duration->time().hour() * 60 + m_duration->time().minute();
    entry.startTime = startDateTime();
    entry.description = m_description->toPlainText();
    m_deps.get<CAbstractManualTimeEntrySubmitter>()->addEntry(entry);
}

// Fills in the last hour as the default entry and clears the description. The selected project
// survives, because refreshProjects restores it.
void CManualTimeEntryPage::resetForm()
{
    // A single reading of the clock serves all fields, so they agree even if midnight passes
    // meanwhile.
    const QDateTime current = now();
    // The duration is set before the start, whose handler then places the end one hour later: at
    // 14:20 the form shows 13:20 to 14:20.
    m_duration->setMinutes(60);
    const QDateTime start = current.addSecs(-3600);
    m_startTime->setTime(start.time());
    m_description->clear();
    // The limit comes before the date, since a limit left from an earlier day could keep the date
    // from being set to a later one.
    m_dateEdit->setMaximumDate(current.date());
    // An hour before a time shortly after midnight lies yesterday: the entry
    // must start on that day, or it would end tomorrow.
    m_dateEdit->setDate(start.date());
    m_calendar->setMaximumDate(current.date());
    m_calendar->setSelectedDate(m_dateEdit->date());
    m_endDateLabel->clear();
    // Called explicitly because fields that already hold the default values send no change signal,
    // and old messages would remain.
    validateTimes();
    refreshProjects();
    // The listed projects may have changed: the button follows them.
    updateSubmitButton();
}
