#include "WindowShots.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/server/availability/CAbstractInternetDetector.h"
#include "support/AppFixture.h"
#include "support/TestTrayServices.h"
#include "ui/windows/system_tray_window/CSystemTrayWindow.h"
#include "ui/windows/system_tray_window/CSystemTrayWindowHeader.h"

#include "ProjectListShots.h"
#include "PreferencesShots.h"
#include "MainWindowShots.h"

#include "core/common/Helpers.h"
#include "support/RecordingUsageTracker.h"
#include "support/UserFixture.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/about_dialog/CAboutDialog.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"
#include "ui/windows/tour_dialog/CTourDialog.h"
#include "ui/windows/activity_window/CActivityWindow.h"
#include "ui/windows/review_window/CReviewWindow.h"
#include "application_manager/CApplicationManager.h"
#include "application_manager/CErrorHandler.h"
#include "core/projects/CAbstractDescriptionStorage.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/settings/CSettingList.h"
#include "support/CTestAvailabilityChecker.h"
#include "ui/tray/CAbstractSystemTrayIcon.h"
#include "core/projects/CAbstractProjectList.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/snapshots/CAbstractSnapshotManager.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

QWidget* panel(QWidget* parent, const QString& styleClass, const QString& text, const QString& font)
{
    auto* widget = new QWidget(parent);
    widget->setAttribute(Qt::WA_StyledBackground);
    CWinUtil::addStyleClass(widget, styleClass);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* label = new QLabel(text, widget);
    label->setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: 14px; color: #686868;").arg(font));
    layout->addWidget(label);
    return widget;
}

// The base window under the application style sheet: the shared style classes
// and the registered fonts.
QWidget* baseWindow()
{
    auto* window = new CBasicWindowQt;
    window->setWindowTitle(QStringLiteral("Pendulo"));
    window->setAttribute(Qt::WA_StyledBackground);
    CWinUtil::addStyleClass(window, QStringLiteral("container"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(panel(window, QStringLiteral("rounded"), QStringLiteral("rounded: Roboto Regular"), QStringLiteral("Roboto")));
    layout->addWidget(panel(window, QStringLiteral("dropShadow"), QStringLiteral("dropShadow: Lato Regular"), QStringLiteral("Lato")));
    auto* light = panel(window, QStringLiteral("dialog"), QStringLiteral("dialog: Roboto Light"), QStringLiteral("Roboto"));
    light->findChild<QLabel*>()->setStyleSheet(
        QStringLiteral("font-family: \"Roboto\"; font-weight: 300; font-size: 14px; color: #2b7f51;"));
    layout->addWidget(light);
    window->resize(360, 220);
    return window;
}

// The real user session on a fake server of its own; kept for the whole run.
PN::Test::UserFixture& session(const QStringList& rememberedEmails = {})
{
    auto* fixture = new PN::Test::UserFixture;
    fixture->createUser();
    // Addresses are remembered the real way: one online sign-in each.
    for (const QString& email : rememberedEmails) {
        fixture->backend.addUser(email, QStringLiteral("secret"));
        fixture->signIn(email, QStringLiteral("secret"));
        fixture->user->logout();
        for (int i = 0; i < 200 && (fixture->user->isAuthenticated() || fixture->user->isLogoutInProgress()); ++i)
            QTest::qWait(50);
    }
    return *fixture;
}

std::shared_ptr<CAbstractUsageTracker> tracker()
{
    return std::make_shared<PN::Test::RecordingUsageTracker>();
}

QWidget* loginDialog()
{
    auto& s = session();
    s.settings->setting(PN::Core::Settings::RememberedEmail)->setValue(QStringLiteral("ann@example.com"));
    return new CLoginDialog(CLoginDialog::Deps(s.user, s.settings, s.communicator, tracker()));
}

void typePassword(QWidget* window, const char* editName)
{
    window->findChild<QWidget*>(QLatin1StringView(editName))->findChild<QLineEdit*>()->setText(QStringLiteral("secret"));
}

QWidget* offlineDialog(const QStringList& emails)
{
    auto& s = session(emails);
    return new COfflineLoginDialog(COfflineLoginDialog::Deps(s.user, s.settings, tracker()));
}

void showPanelError(QWidget* window, const QString& text)
{
    window->show();
    auto* panel = dynamic_cast<CNotificationPanel*>(window->findChild<QFrame*>(QStringLiteral("CNotificationPanel")));
    panel->showError(text, 60000);
    panel->raise();
    QTest::qWait(600);
}

// The window holds the tray icon and never uses it.
class IdleTrayIcon : public CAbstractSystemTrayIcon
{
public:
    QRect geometry() const override { return {}; }
    PN::Api::ProjectId selectedProjectId() const override { return 0; }
    void hide() override {}
};

// The popups' services: the program's composition root signed in to the
// development server's demo account, with remembered descriptions of the
// tracked project; kept for the whole run.
struct SPopupServices
{
    QTemporaryDir dir;
    std::shared_ptr<CApplicationManager> manager;
    std::shared_ptr<PN::Test::CTestAvailabilityChecker> availability;
};

SPopupServices& popupServices(const QUrl& server = QUrl())
{
    static SPopupServices* services = nullptr;
    if (services)
        return *services;
    services = new SPopupServices;
    auto& s = *services;
    qputenv("PN_SQLITE_DB_PATH", s.dir.filePath(QStringLiteral("Pendulo.db")).toUtf8());
    s.manager = std::make_shared<CApplicationManager>(CApplicationManager::Deps(std::make_shared<CErrorHandler>()));
    auto* settings = new CSettingList(s.dir.filePath(QStringLiteral("settings.ini")));
    settings->loadSecrets();
    PN::SCommandLineOptions options;
    options.serverEndpoint = server.toString();
    s.manager->init(options, settings);
    s.manager->availabilityChecker()->start();
    (void)QTest::qWaitFor([&] { return s.manager->availabilityChecker()->isAvailable(); }, 20000);
    auto user = s.manager->user();
    user->signIn(QStringLiteral("demo@pendulo.example"), QStringLiteral("demo"));
    (void)QTest::qWaitFor([&] { return user->isAuthenticated(); }, 20000);
    // The offline picture needs a server that is away on demand.
    s.availability = std::make_shared<PN::Test::CTestAvailabilityChecker>();
    s.availability->setAvailable(true);
    auto projects = s.manager->projectList();
    projects->update();
    (void)QTest::qWaitFor([&] { return projects->count() > 0; }, 20000);
    const int project = projects->isEmpty() ? -1 : projects->items().constFirst().id;
    for (const auto& [text, uses] : std::initializer_list<std::pair<const char*, int>>{
             {"Review pull requests for the sync service", 4}, {"Release notes for 2.4", 3},
             {"Refactor the settings dialog so that every control writes its value the moment it changes", 2},
             {"Reply to the design review", 1}})
        for (int i = 0; i < uses; ++i)
            s.manager->descriptionStorage()->addDescription(project, QString::fromUtf8(text));
    s.manager->trackingManager()->requestStart(project, QString());
    return s;
}

CActivityWindow* activityWindow()
{
    auto& s = popupServices();
    auto* window = new CActivityWindow(CActivityWindow::Deps(s.manager->user(), s.manager->settingList(),
                                                             s.manager->trackingManager(), tracker(), s.availability,
                                                             s.manager->descriptionStorage(), s.manager->projectList()));
    window->init();
    return window;
}

// The window manager's steps for a show request.
void showPopup(CBasicWindowQt* window, int reason)
{
    const QVariant param(reason);
    window->setShowParam(param);
    if (!window->canShow(param))
        return;
    window->showNormal();
    window->show();
    if (window->shouldActivate(param)) {
        window->activateWindow();
        window->raise();
    }
    (void)QTest::qWaitForWindowExposed(window, 10000);
}

// The popup with its cog menu open: both are top-level windows, so the picture
// is the part of the screen that holds them.
QWidget* activityWindowWithMenu()
{
    auto* shot = new QLabel;
    shot->setWindowTitle(QStringLiteral("cog menu"));
    CActivityWindow* window = activityWindow();
    popupServices().availability->setAvailable(true);
    showPopup(window, 24);
    QTest::qWait(300);
    auto* cog = window->findChild<QWidget*>(QStringLiteral("c_dropDownMenuButton"));
    QCursor::setPos(cog->mapToGlobal(cog->rect().center()));
    QTest::qWait(200);
    QTest::mouseClick(cog, Qt::LeftButton);
    QTest::qWait(500);
    const QRect area = window->frameGeometry().united(window->reminderMenu()->geometry()).adjusted(-8, -8, 8, 8);
    shot->setPixmap(QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()));
    window->reminderMenu()->close();
    delete window;
    QCursor::setPos(5, 5);
    return shot;
}

// A review window holding a snapshot of two screens; the thumbnails are pictures
// of our own windows.
CReviewWindow* reviewWindow()
{
    auto& s = popupServices();
    auto* window = new CReviewWindow(CReviewWindow::Deps(s.manager->user(), std::make_shared<IdleTrayIcon>(),
                                                         s.manager->settingList(), s.manager->errorHandler(),
                                                         s.manager->snapshotManager(), tracker()));
    CAbstractSnapshotManager::SSnapshotInfo info;
    info.id = 12;
    for (QWidget* source : {static_cast<QWidget*>(new CAboutDialog), baseWindow()}) {
        // Thumbnails are 190 x 125 times the largest pixel ratio, as the shooter makes them.
        const QSize size = QSizeF(190 * Util::maxDevicePixelRatio(), 125 * Util::maxDevicePixelRatio()).toSize();
        info.screenshotThumbnails.append(
            source->grab().toImage().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        delete source;
    }
    const QVariant param = QVariant::fromValue(&info);
    window->setShowParam(param);
    return window;
}

// The program's real services for the tray window, kept for the whole run; the
// shots below go through its states in their order.
PN::Test::AppFixture& trayServices()
{
    static PN::Test::AppFixture* fixture = [] {
        auto* app = new PN::Test::AppFixture;
        const QStringList names{QStringLiteral("Website redesign"), QStringLiteral("Quarterly report"),
                                QStringLiteral("Customer onboarding and the long migration of the old accounts"),
                                QStringLiteral("Mobile app"), QStringLiteral("Archive")};
        for (const QString& name : names)
            app->backend->addProject(name, app->userId);
        app->start();
        return app;
    }();
    return *fixture;
}

void waitForProjects(PN::Test::AppFixture& app)
{
    auto list = app.manager->projectList();
    list->update();
    for (int i = 0; i < 400 && (!list->isProjectListReceived() || list->isGetProjectListInProgress()); ++i)
        QTest::qWait(50);
}

void signInTray(PN::Test::AppFixture& app)
{
    if (!app.manager->user()->isAuthenticated()) {
        app.signIn();
        waitForProjects(app);
        const auto items = app.manager->projectList()->items();
        // Worked on today and yesterday: their rows come first with a time.
        app.manager->workLog()->insertItem(items.at(1).id, 2 * 3600 + 14 * 60, QDateTime::currentDateTime().addDays(-1));
        app.manager->workLog()->insertItem(items.at(0).id, 47 * 60);
    }
    app.manager->internetDetector()->setConnected(true);
    for (int i = 0; i < 200 && !app.manager->availabilityChecker()->isAvailable(); ++i)
        QTest::qWait(50);
}

std::shared_ptr<PN::Test::TestTrackingManager> trayTracking()
{
    static auto tracking = std::make_shared<PN::Test::TestTrackingManager>();
    return tracking;
}

QWidget* trayWindow()
{
    auto& app = trayServices();
    return new CSystemTrayWindow(CSystemTrayWindow::Deps(
        std::make_shared<PN::Test::TestTrayIcon>(), app.manager->user(), app.manager->projectList(), trayTracking(),
        app.manager->workLog(), app.manager->internetDetector(), app.manager->availabilityChecker(),
        app.manager->uploadMonitor(), tracker(), app.manager->activityManager()));
}

void showTray(QWidget* w)
{
    static_cast<CSystemTrayWindow*>(w)->show();
}


} // namespace

QList<SWindowShot> windowShots(const QUrl& server)
{
    // Against the development server, before the windows that use it.
    popupServices(server);
    QList<SWindowShot> shots = mainWindowShots() + QList<SWindowShot>{
        {QStringLiteral("base_window"), baseWindow, {}},
        {QStringLiteral("about_dialog"), [] { return static_cast<QWidget*>(new CAboutDialog); }, {}},
        {QStringLiteral("tour_dialog"), [] { return static_cast<QWidget*>(new CTourDialog(CTourDialog::Deps(tracker()))); }, {}},
        {QStringLiteral("tour_dialog_last"), [] { return static_cast<QWidget*>(new CTourDialog(CTourDialog::Deps(tracker()))); },
         [](QWidget* w) {
             w->show();
             w->findChildren<QRadioButton*>().last()->click();
             QTest::qWait(400);
         }},
        {QStringLiteral("login_dialog"), loginDialog, [](QWidget* w) { typePassword(w, "m_regularPassword"); }},
        {QStringLiteral("login_dialog_error"), loginDialog,
         [](QWidget* w) { showPanelError(w, QStringLiteral("Invalid e-mail or password")); }},
        {QStringLiteral("login_dialog_busy"), loginDialog, [](QWidget* w) {
             typePassword(w, "m_regularPassword");
             static_cast<CLoginDialog*>(w)->setLoadingState(true);
             QTest::qWait(1500);
         }},
        {QStringLiteral("login_dialog_relogin"), loginDialog, [](QWidget* w) {
             static_cast<CLoginDialog*>(w)->setReloginReason(2);
         }},
        {QStringLiteral("offline_login_dialog"),
         [] { return offlineDialog({QStringLiteral("ann@example.com"), QStringLiteral("bob@example.com")}); },
         [](QWidget* w) { static_cast<COfflineLoginDialog*>(w)->show(); }},
        {QStringLiteral("offline_login_dialog_refused"),
         [] { return offlineDialog({QStringLiteral("ann@example.com")}); },
         [](QWidget* w) {
             static_cast<COfflineLoginDialog*>(w)->show();
             showPanelError(w, QStringLiteral("The password does not match the last online sign-in of ann@example.com."));
         }},
        {QStringLiteral("offline_login_dialog_no_email"), [] { return offlineDialog({}); },
         [](QWidget* w) { static_cast<COfflineLoginDialog*>(w)->show(); }},
        {QStringLiteral("activity_popup_selected_line"), [] { return static_cast<QWidget*>(activityWindow()); },
         [](QWidget* w) {
             popupServices().availability->setAvailable(true);
             showPopup(static_cast<CActivityWindow*>(w), 24);
             auto* edit = w->findChild<QWidget*>(QStringLiteral("c_activityTextEdit"));
             QTest::keyClick(edit, Qt::Key_Down);
             QTest::keyClick(edit, Qt::Key_Down);
         }},
        {QStringLiteral("activity_popup_typing"), [] { return static_cast<QWidget*>(activityWindow()); },
         [](QWidget* w) {
             showPopup(static_cast<CActivityWindow*>(w), 23);
             auto* edit = w->findChild<QWidget*>(QStringLiteral("c_activityTextEdit"));
             QTest::keyClicks(edit, QStringLiteral("Re"));
         }},
        {QStringLiteral("activity_popup_passive"), [] { return static_cast<QWidget*>(activityWindow()); },
         [](QWidget* w) { showPopup(static_cast<CActivityWindow*>(w), 25); }},
        {QStringLiteral("activity_popup_offline"), [] { return static_cast<QWidget*>(activityWindow()); },
         [](QWidget* w) {
             popupServices().availability->setAvailable(false);
             showPopup(static_cast<CActivityWindow*>(w), 26);
         }},
        {QStringLiteral("activity_popup_cog_menu"), activityWindowWithMenu, {}},
        {QStringLiteral("review_window_counting"), [] { return static_cast<QWidget*>(reviewWindow()); },
         [](QWidget* w) {
             QCursor::setPos(5, 5);
             static_cast<CReviewWindow*>(w)->show();
             (void)QTest::qWaitForWindowExposed(w, 10000);
             QTest::qWait(1300);
         }},
        {QStringLiteral("review_window_paused"), [] { return static_cast<QWidget*>(reviewWindow()); },
         [](QWidget* w) {
             static_cast<CReviewWindow*>(w)->show();
             (void)QTest::qWaitForWindowExposed(w, 10000);
             QCursor::setPos(w->mapToGlobal(QPoint(60, 90)));
             QTest::qWait(600);
         }},
        {QStringLiteral("tray_window_signed_out"), trayWindow, showTray},
        {QStringLiteral("tray_window"), trayWindow, [](QWidget* w) {
             signInTray(trayServices());
             showTray(w);
         }},
        {QStringLiteral("tray_window_menu"), trayWindow, [](QWidget* w) {
             signInTray(trayServices());
             showTray(w);
             (void)QTest::qWaitForWindowExposed(w, 10000);
             // Popped up inside the window, so that the picture of the window holds it.
             w->findChild<CSystemTrayWindowHeader*>()->menu().popup(w->mapToGlobal(QPoint(90, 24)));
             QTest::qWait(300);
         }},
        {QStringLiteral("tray_window_syncing"), trayWindow, [](QWidget* w) {
             auto& app = trayServices();
             signInTray(app);
             app.manager->uploadMonitor()->addUpload(app.manager->projectList()->items().at(0).id);
             showTray(w);
         }},
        {QStringLiteral("tray_window_tracking"), trayWindow, [](QWidget* w) {
             auto& app = trayServices();
             signInTray(app);
             app.manager->uploadMonitor()->removeUpload(app.manager->projectList()->items().at(0).id);
             auto tracking = trayTracking();
             tracking->description = QStringLiteral("Sketching the new landing page with the marketing team");
             tracking->start(app.manager->projectList()->items().at(0).id, 3600 + 23 * 60 + 45);
             tracking->tick(3600 + 23 * 60 + 45);
             showTray(w);
         }},
        {QStringLiteral("tray_window_tracking_unnamed"), trayWindow, [](QWidget* w) {
             auto tracking = trayTracking();
             tracking->description.clear();
             tracking->tick(42);
             showTray(w);
         }},
        {QStringLiteral("tray_window_tracking_offline"), trayWindow, [](QWidget* w) {
             trayServices().manager->internetDetector()->setConnected(false);
             showTray(w);
             trayTracking()->tick(43);
         }},
        {QStringLiteral("tray_window_offline"), trayWindow, [](QWidget* w) {
             trayTracking()->stop();
             trayServices().manager->internetDetector()->setConnected(false);
             showTray(w);
         }},
        {QStringLiteral("tray_window_loading"), trayWindow, [](QWidget* w) {
             auto& app = trayServices();
             signInTray(app);
             app.signOut();
             PN::Test::SScriptedReply slow;
             slow.delayMs = 60000;
             app.server.setReply("GET", QStringLiteral("/projects"), slow);
             app.signIn();
             app.manager->projectList()->update();
             showTray(w);
         }},
        {QStringLiteral("tray_window_no_projects"), trayWindow, [](QWidget* w) {
             auto& app = trayServices();
             app.server.clearReplies("GET", QStringLiteral("/projects"));
             app.signOut();
             const QString email = QStringLiteral("nina@example.org");
             app.backend->addUser(email, QStringLiteral("secret"), QStringLiteral("Nina"));
             auto user = app.manager->user();
             user->signIn(email, QStringLiteral("secret"));
             for (int i = 0; i < 400 && !user->isAuthenticated(); ++i)
                 QTest::qWait(50);
             waitForProjects(app);
             showTray(w);
         }},
    };
    shots += projectListShots();
    shots += preferencesShots(server);
    return shots;
}
