/*
 * Builds the shot lists for the main window, its manual entry page and the merge dialog. An entry
 * pairs a maker, which returns a new widget, with an optional step that brings that widget into
 * the pictured state. Pictures that need more than one widget, such as the open calendar or the
 * whole screen, come from functions that grab the pixmap and delete their window themselves. All
 * of them work on the one set of services behind shotServices(), so the makers reset it before
 * they build anything, and what a step changes there lasts beyond its own picture.
 */
#include "MainWindowShots.h"

#include "ShotServices.h"

#include "core/projects/CAbstractProjectList.h"
#include "support/OfflineActivity.h"
#include "tracking/activity/activity_manager/CActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/main_window/CMainWindowControllerFactory.h"
#include "ui/windows/main_window/CMainWindowView.h"
#include "ui/windows/main_window/manual_time_entry/CManualTimeEntryPage.h"
#include "ui/windows/main_window/merge_dialog/CMergeOfflineProjectDataDialog.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimeEdit>

using namespace PN::Test;

namespace {

// The view as the window manager makes it, on the shared services; each
// picture starts idle and online.
CMainWindowView* mainWindow(int page)
{
    auto& s = shotServices();
    // Must come before the view is built, or the view would start from what the previous picture
    // left, such as a running tracking or a cut connection.
    s.reset();
    auto* m = s.app.manager.get();
    auto factory = std::make_shared<CMainWindowControllerFactory>(CMainWindowControllerFactory::Deps(
        m->user(), m->projectList(), m->manualTimeEntrySubmitter(), m->activityManager()));
    auto* view = new CMainWindowView(CMainWindowView::Deps(
        factory, s.usage, m->projectList(), m->workLog(), m->user(), m->trackingManager(), m->uploadMonitor(),
        m->availabilityChecker(), s.durations, m->manualTimeEntrySubmitter(), m->snapshotManager(),
        m->databaseManager(), m->trackingRequirementsManager(), m->activityManager(), m->settingList(),
        m->serverCommunicator()));
    view->init();
    // The user's record and picture as they arrive at a sign-in.
    auto user = m->user();
    // This view did not exist when the user signed in and so missed both signals. They are emitted
    // again by hand with the user's present values, after the view is built, because a signal
    // reaches only what is already connected.
    emit user->userInfoChanged(user->userInfo());
    emit user->avatarChanged(user->avatar());
    view->selectPage(page);
    // Page 6 is the manual entry page. Its clock stands at 16:45 of the current day, so the times
    // it offers do not depend on the hour at which the pictures are taken; the date still does.
    if (page == 6)
        view->manualTimeEntryPage()->setClock([] { return QDateTime(QDate::currentDate(), QTime(16, 45)); });
    return view;
}

QWidget* projectPage() { return mainWindow(5); }
QWidget* manualEntryPage() { return mainWindow(6); }

// Valid only for widgets made by mainWindow(): the cast is unchecked, and both page makers return
// a CMainWindowView as a plain QWidget.
CMainWindowView* viewOf(QWidget* w) { return static_cast<CMainWindowView*>(w); }

template <typename T>
T* child(QWidget* w, const char* name)
{
    // Searches the whole tree below w. The result is null unless a widget has both this object
    // name and the type T, so the names used here must follow those in the windows.
    return w->findChild<T*>(QLatin1StringView(name));
}

// Tracks the first project until the header's timer has counted a second.
void track(QWidget* w, const QString& description)
{
    // The window is on screen before the tracking starts, so the header takes the start as a
    // visible window does.
    showAndSettle(w);
    auto& s = shotServices();
    s.app.manager->trackingManager()->requestStart(s.apollo, description);
    auto* timer = child<QLabel>(w, "c_timer");
    // An empty text and "00:00" both count as not started; the first other text, such as "00:01",
    // ends the wait. Without it the picture could show the header before its first tick.
    waitFor([timer] { return timer && !timer->text().isEmpty() && timer->text() != QStringLiteral("00:00"); },
            "the header's timer");
}

// Puts the given text straight into the strip, so no entry, project or merge has to succeed or
// fail for the picture.
void stripShot(QWidget* w, const QString& text, bool error)
{
    showStrip(w, text, error);
}

} // namespace

// One 45-second activity of the offline project.
void addOfflineActivity()
{
    // The services are shared by all pictures, and each merge dialog picture calls this. Without
    // the flag the second dialog would list two activities and the third one three.
    static bool added = false;
    if (added)
        return;
    added = true;
    // The helper takes the concrete class, so the program's activity manager has to be a
    // CActivityManager here; with another class the cast gives null.
    auto* activities = dynamic_cast<CActivityManager*>(shotServices().app.manager->activityManager().get());
    // Not a recursive call: this is the support function of the same name, which takes the manager
    // as its argument.
    PN::Test::addOfflineActivity(*activities);
}

namespace {

QWidget* mergeDialog()
{
    auto& s = shotServices();
    s.reset();
    // Added before the dialog is made and refreshed, so that there is offline work to merge when
    // it fills itself.
    addOfflineActivity();
    auto* m = s.app.manager.get();
    auto* dialog = new CMergeOfflineProjectDataDialog(CMergeOfflineProjectDataDialog::Deps(
        m->projectList(), s.usage, m->availabilityChecker(), m->trackingManager(), m->activityManager()));
    dialog->refresh();
    return dialog;
}

QPixmap calendarOpen()
{
    QWidget* w = manualEntryPage();
    showAndSettle(w);
    // Active first: the calendar closes when the program's active state changes.
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w, 10000);
    auto* date = child<QDateEdit>(w, "c_dateEdit");
    // Events sent by QTest go to exactly the widget named, so the click is aimed at the line edit
    // inside the date edit and not at the date edit around it.
    auto* edit = date->findChild<QLineEdit*>();
    QTest::mousePress(edit, Qt::LeftButton, {}, edit->rect().center());
    QTest::mouseRelease(edit, Qt::LeftButton, {}, edit->rect().center());
    // Looked up after the click and checked for null from here on, so a calendar that cannot be
    // found is not dereferenced.
    auto* calendar = w->findChild<QWidget*>(QStringLiteral("c_calendar"));
    waitFor([calendar] { return calendar && calendar->isVisible(); }, "the calendar");
    if (calendar)
        (void)QTest::qWaitForWindowExposed(calendar, 10000);
    const QPixmap picture = grabWithPopups(w);
    // Closed before its window is deleted, so that no popup is left open for the next picture.
    if (calendar)
        calendar->hide();
    delete w;
    return picture;
}

// The whole screen with the main window where it places itself.
QPixmap mainWindowOnScreen()
{
    CMainWindowView* view = mainWindow(5);
    view->show();
    showAndSettle(view);
    // Asked for after the window has settled, so this is the screen on which it really landed.
    const QPixmap picture = grabScreenArea(view->screen()->geometry());
    delete view;
    return picture;
}

} // namespace

// An entry holds the picture's name, its maker and the step for the made widget, where {} means no
// step. The last function of manual_entry_busy runs after its picture; the two {} before it leave
// the fields in between at their defaults.
QList<SWindowShot> mainWindowShots()
{
    return {
        {QStringLiteral("main_window_idle"), projectPage, {}},
        {QStringLiteral("main_window_tracking"), projectPage,
         [](QWidget* w) { track(w, QStringLiteral("Reviewing the rendezvous radar checklist with the crew")); }},
        {QStringLiteral("main_window_tracking_unnamed"), projectPage, [](QWidget* w) { track(w, QString()); }},
        {QStringLiteral("main_window_offline"), projectPage,
         [](QWidget*) { shotServices().setOnline(false); }},
        {QStringLiteral("main_window_offline_tracking"), projectPage,
         [](QWidget* w) {
             // The connection goes first, so that the tracking starts offline instead of losing
             // the connection while it runs.
             shotServices().setOnline(false);
             track(w, QStringLiteral("Offline work on the descent engine tables"));
         }},
        // The strips the main window shows, with their texts.
        {QStringLiteral("main_window_strip_entry_added"), projectPage,
         [](QWidget* w) { stripShot(w, QStringLiteral("Manual time entry successfully added"), false); }},
        {QStringLiteral("main_window_strip_entry_failed"), projectPage,
         [](QWidget* w) { stripShot(w, QStringLiteral("Failed to add a manual time entry"), true); }},
        {QStringLiteral("main_window_strip_project_created"), projectPage,
         [](QWidget* w) { stripShot(w, QStringLiteral("The new project has been successfully created"), false); }},
        {QStringLiteral("main_window_strip_project_failed"), projectPage,
         [](QWidget* w) { stripShot(w, QStringLiteral("Failed to create a project"), true); }},
        {QStringLiteral("main_window_strip_project_deleted"), projectPage,
         [](QWidget* w) {
             stripShot(w, QStringLiteral("Project \"Skylab station mainten\u2026-term planning\" has been successfully deleted."),
                       false);
         }},
        {QStringLiteral("main_window_strip_merged"), projectPage,
         [](QWidget* w) {
             stripShot(w, QStringLiteral("All unassigned activities have been saved to \"Lunar Module\". You can view them on "
                                         "the My Activities page."), false);
         }},
        {QStringLiteral("main_window_strip_server_message"), projectPage,
         [](QWidget* w) {
             stripShot(w, QStringLiteral("Your trial ends in 3 days. Ask your team lead to upgrade the plan."), true);
         }},
        {QStringLiteral("main_window_strip_not_remembered"), projectPage,
         [](QWidget* w) {
             stripShot(w, QStringLiteral("The keyring could not save your sign-in, so it will not be remembered next time."),
                       true);
         }},
        {QStringLiteral("main_window_overlay"), projectPage,
         [](QWidget* w) {
             showAndSettle(w);
             // The view's handler is called directly: the overlay appears although no database
             // work takes place, and nothing here takes it away again.
             viewOf(w)->onVacuumStarted({});
         }},
        {QStringLiteral("main_window_overlay_migration"), projectPage,
         [](QWidget* w) {
             showAndSettle(w);
             viewOf(w)->onMigrationProgress(1, 3);
         }},
        {QStringLiteral("manual_entry_idle"), manualEntryPage, {}},
        {QStringLiteral("manual_entry_error"), manualEntryPage,
         [](QWidget* w) {
             auto* start = child<QTimeEdit>(w, "c_startTimeEdit");
             // The end is set to the start, which makes an entry of zero length. The description
             // is filled in so that a missing text is not what the page complains about.
             child<QTimeEdit>(w, "c_endTimeEdit")->setTime(start->time());
             child<QTextEdit>(w, "c_description")->setPlainText(QStringLiteral("Telemetry review"));
         }},
        {QStringLiteral("manual_entry_next_day"), manualEntryPage,
         [](QWidget* w) {
             // From 22:00 to 01:00 the end is earlier than the start, so it belongs to the next
             // day and the entry lasts three hours. Starting yesterday, it ends at 01:00 today,
             // before the page's clock of 16:45; starting today, it would end in the future.
             child<QDateEdit>(w, "c_dateEdit")->setDate(QDate::currentDate().addDays(-1));
             child<QTimeEdit>(w, "c_startTimeEdit")->setTime(QTime(22, 0));
             child<QTimeEdit>(w, "c_endTimeEdit")->setTime(QTime(1, 0));
         }},
        {QStringLiteral("manual_entry_busy"), manualEntryPage,
         [](QWidget* w) {
             auto& s = shotServices();
             // Answered only after the picture.
             s.app.server.queueReply("POST", QStringLiteral("/projects/:project_id/activities"),
                                     SScriptedReply::handle(1500));
             // The reply is queued by now, which has to happen before the click: the request takes
             // whatever the server holds for that route when it arrives.
             showAndSettle(w);
             child<QTextEdit>(w, "c_description")->setPlainText(QStringLiteral("Telemetry review"));
             auto* button = child<QPushButton>(w, "c_addEntryButton");
             button->click();
             // The button's text is the sign of the busy state: it differs from "Add Entry" while
             // the request runs and returns to it with the answer, which the last function waits
             // for.
             waitFor([button] { return button->text() != QStringLiteral("Add Entry"); }, "the busy button");
         },
         {}, {},
         [](QWidget* w) {
             // The entry's answer arrives before the next picture.
             auto* button = child<QPushButton>(w, "c_addEntryButton");
             waitFor([button] { return button->text() == QStringLiteral("Add Entry"); }, "the manual entry's answer");
         }},
        compositeShot(QStringLiteral("manual_entry_calendar"), calendarOpen),
        compositeShot(QStringLiteral("screen_main_window"), mainWindowOnScreen),
        {QStringLiteral("manual_entry_offline"), manualEntryPage,
         [](QWidget* w) {
             shotServices().setOnline(false);
             child<QTextEdit>(w, "c_description")->setPlainText(QStringLiteral("Telemetry review"));
         }},
    };
}

QList<SWindowShot> mergeDialogShots()
{
    return {
        {QStringLiteral("merge_offline_data_dialog"), mergeDialog, {}},
        {QStringLiteral("merge_offline_data_dialog_new_project"), mergeDialog,
         [](QWidget* w) {
             w->findChild<QRadioButton*>(QStringLiteral("c_newProjectChoice"))->click();
             w->findChild<QLineEdit*>(QStringLiteral("c_newProjectName"))->setText(QStringLiteral("Lunar Module"));
         }},
        {QStringLiteral("merge_offline_data_dialog_offline"), mergeDialog,
         [](QWidget* w) {
             shotServices().setOnline(false);
             // The maker already refreshed the dialog while online, so it is refreshed again to
             // take in the lost connection.
             static_cast<CMergeOfflineProjectDataDialog*>(w)->refresh();
         }},
    };
}
