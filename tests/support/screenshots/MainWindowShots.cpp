#include "MainWindowShots.h"

#include "tracking/activity/activity_manager/CActivityManager.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/main_window/COptimizationWindow.h"
#include "ui/windows/main_window/manual_time_entry/CManualTimeEntryPage.h"
#include "ui/windows/main_window/merge_dialog/CMergeOfflineProjectDataDialog.h"
#include "ui/windows/main_window/MainWindowServices.h"

#include <QDateEdit>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimeEdit>

using namespace PN::Test;

namespace {
const QString kProject = QStringLiteral("Apollo Guidance Computer");

// One set of services, signed in against a fake server of its own, for every
// shot (several composition roots in one process would share the database).
MainWindowServices& services()
{
    static MainWindowServices* shared = nullptr;
    if (!shared)
        shared = new MainWindowServices([](AppFixture& app) {
            app.backend->addProject(kProject, app.userId);
            app.backend->addProject(QStringLiteral("Gemini Rendezvous"), app.userId);
            app.backend->addProject(QStringLiteral("Mercury Capsule Telemetry"), app.userId,
                                    QJsonObject{{QStringLiteral("manual_time_entry"), false}});
        });
    // Each shot starts idle and online.
    shared->tracking->requestStop();
    shared->setAvailable(true);
    return *shared;
}

// Services are kept by the window they were made for.
MainWindowServices* servicesOf(QWidget* window)
{
    return static_cast<MainWindowServices*>(window->property("pn_services").value<void*>());
}

QWidget* mainWindow(int page)
{
    MainWindowServices& s = services();
    CMainWindowView* view = s.createView().release();
    view->setProperty("pn_services", QVariant::fromValue(static_cast<void*>(&s)));
    // The user's record and picture as they arrive at a sign-in.
    auto user = s.app.manager->user();
    emit user->userInfoChanged(user->userInfo());
    emit user->avatarChanged(user->avatar());
    view->selectPage(page);
    if (page == 6)
        view->manualTimeEntryPage()->setClock([] { return QDateTime(QDate::currentDate(), QTime(16, 45)); });
    return view;
}

CMainWindowView* viewOf(QWidget* w) { return static_cast<CMainWindowView*>(w); }

void settle(QWidget* w, int ms = 700)
{
    w->show();
    (void)QTest::qWaitForWindowExposed(w, 10000);
    QTest::qWait(ms);
}

template <typename T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1StringView(name));
}

void track(QWidget* w, const QString& description, int seconds)
{
    MainWindowServices& s = *servicesOf(w);
    settle(w, 100);
    s.tracking->requestStart(s.projectId(kProject), description);
    settle(w, seconds * 1000 + 300);
}

// One 45-second activity of the offline project.
void addOfflineActivity(MainWindowServices& s)
{
    auto* activities = dynamic_cast<CActivityManager*>(s.app.manager->activityManager().get());
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    activities->setClock([start] { return start; });
    const auto id = activities->createActivity(-1, QStringLiteral("Worked on the train"), false);
    activities->setClock([start] { return start.addSecs(45); });
    activities->updateEndTime(id);
    activities->finishActivity(id);
    activities->setClock([] { return QDateTime::currentDateTime(); });
}

QWidget* mergeDialog()
{
    MainWindowServices& s = services();
    static bool added = false;
    if (!added)
        addOfflineActivity(s);
    added = true;
    auto* dialog = new CMergeOfflineProjectDataDialog(CMergeOfflineProjectDataDialog::Deps(
        s.app.manager->projectList(), s.usage, s.app.manager->availabilityChecker(), s.tracking,
        s.app.manager->activityManager()));
    dialog->refresh();
    return dialog;
}
} // namespace

QList<SWindowShot> mainWindowShots()
{
    return {
        {QStringLiteral("main_window_idle"), [] { return mainWindow(5); }, {}},
        {QStringLiteral("main_window_tracking"), [] { return mainWindow(5); },
         [](QWidget* w) { track(w, QStringLiteral("Reviewing the rendezvous radar checklist with the crew"), 2); }},
        {QStringLiteral("main_window_tracking_unnamed"), [] { return mainWindow(5); },
         [](QWidget* w) { track(w, QString(), 1); }},
        {QStringLiteral("main_window_offline"), [] { return mainWindow(5); },
         [](QWidget* w) { servicesOf(w)->setAvailable(false); settle(w); }},
        {QStringLiteral("main_window_offline_tracking"), [] { return mainWindow(5); },
         [](QWidget* w) {
             servicesOf(w)->setAvailable(false);
             track(w, QStringLiteral("Offline work on the descent engine tables"), 1);
         }},
        {QStringLiteral("main_window_success_strip"), [] { return mainWindow(5); },
         [](QWidget* w) {
             settle(w, 100);
             viewOf(w)->notificationPanel()->showSuccess(QStringLiteral("Manual time entry successfully added"), 60000);
             QTest::qWait(700);
         }},
        {QStringLiteral("main_window_error_strip"), [] { return mainWindow(5); },
         [](QWidget* w) {
             settle(w, 100);
             viewOf(w)->notificationPanel()->showError(QStringLiteral("Failed to add a manual time entry"), 60000);
             QTest::qWait(700);
         }},
        {QStringLiteral("main_window_overlay"), [] { return mainWindow(5); },
         [](QWidget* w) {
             settle(w, 100);
             viewOf(w)->onVacuumStarted({});
             QTest::qWait(400);
         }},
        {QStringLiteral("manual_entry_idle"), [] { return mainWindow(6); }, {}},
        {QStringLiteral("manual_entry_error"), [] { return mainWindow(6); },
         [](QWidget* w) {
             auto* start = child<QTimeEdit>(w, "c_startTimeEdit");
             child<QTimeEdit>(w, "c_endTimeEdit")->setTime(start->time());
             child<QTextEdit>(w, "c_description")->setPlainText(QStringLiteral("Telemetry review"));
         }},
        {QStringLiteral("manual_entry_next_day"), [] { return mainWindow(6); },
         [](QWidget* w) {
             child<QDateEdit>(w, "c_dateEdit")->setDate(QDate::currentDate().addDays(-1));
             child<QTimeEdit>(w, "c_startTimeEdit")->setTime(QTime(22, 0));
             child<QTimeEdit>(w, "c_endTimeEdit")->setTime(QTime(1, 0));
         }},
        {QStringLiteral("manual_entry_busy"), [] { return mainWindow(6); },
         [](QWidget* w) {
             MainWindowServices& s = *servicesOf(w);
             s.app.server.queueReply("POST", QStringLiteral("/projects/:project_id/activities"),
                                     SScriptedReply::handle(3000));
             settle(w, 100);
             child<QTextEdit>(w, "c_description")->setPlainText(QStringLiteral("Telemetry review"));
             child<QPushButton>(w, "c_addEntryButton")->click();
             QTest::qWait(1200);
         }},
        {QStringLiteral("merge_offline_data_dialog"), mergeDialog, {}},
        {QStringLiteral("merge_offline_data_dialog_new_project"), mergeDialog,
         [](QWidget* w) {
             w->findChild<QRadioButton*>(QStringLiteral("c_newProjectChoice"))->click();
             w->findChild<QLineEdit*>(QStringLiteral("c_newProjectName"))->setText(QStringLiteral("Lunar Module"));
         }},
    };
}
