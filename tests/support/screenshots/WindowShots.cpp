#include "WindowShots.h"

#include "core/common/Helpers.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractUploadMonitor.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/server/availability/CAbstractInternetDetector.h"
#include "support/AppFixture.h"
#include "support/TestTrayServices.h"
#include "support/RecordingUsageTracker.h"
#include "support/UserFixture.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/about_dialog/CAboutDialog.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"
#include "ui/windows/tour_dialog/CTourDialog.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/preferences_window/CPreferencesTabWidget.h"
#include "ui/windows/preferences_window/CPreferencesWindow.h"
#include "ui/windows/preferences_window/CShortcutEdit.h"
#include "ui/windows/system_tray_window/CSystemTrayWindow.h"
#include "ui/windows/system_tray_window/CSystemTrayWindowHeader.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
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

// The preferences form as the window shows it: its size, style sheet and tab
// icons, with sample values in the controls (the form binds no setting).
QWidget* preferencesForm(int tab)
{
    auto* window = new CBasicWindowQt;
    auto* ui = new Ui::CPreferencesWindow;
    ui->setupUi(window);
    window->setProperty("pn_form", QVariant::fromValue(static_cast<void*>(ui)));
    QObject::connect(window, &QObject::destroyed, [ui] { delete ui; });
    for (int i = 0; i < 6; ++i)
        ui->c_tabWidget->setTabIcon(i, QIcon(QStringLiteral(":/res/images/preferences_window/%1.svg").arg(i + 1)));
    window->setStyleSheet(QStringLiteral("QWidget { font-family: Roboto; font-size: 14px; } QTabBar { font-size: 12px; } "));
    ui->c_otherTab->layout()->removeWidget(ui->c_scalingFactorsLabel);
    ui->c_otherTab->layout()->removeWidget(ui->c_scalingFactors);
    // Out of the layout they would sit on the first check box; below the boxes instead.
    ui->c_scalingFactorsLabel->setGeometry(40, 170, 170, 27);
    ui->c_scalingFactors->setGeometry(220, 170, 120, 27);
    ui->c_scalingFactors->addItem(QStringLiteral("100%"));
    ui->c_checkForUpdates->hide();
    ui->c_snapshotIntervals->addItem(QStringLiteral("10 minutes"));
    ui->c_idleTimeouts->addItem(QStringLiteral("5 minutes"));
    ui->c_activityReminderIntervals->addItem(QStringLiteral("30 minutes"));
    ui->c_snapshotNotificationDelays->addItem(QStringLiteral("1 minute"));
    for (QCheckBox* box : {ui->c_allowScreenshots, ui->c_allowReviewImagesBeforeUpload, ui->c_resumeTrackingAfterIdle,
                           ui->c_trackKeyboardHits, ui->c_trackMouseHits, ui->c_playSounds})
        box->setChecked(true);
    ui->c_allowCamerashots->setEnabled(false);
    ui->c_primaryMonitor->setChecked(true);
    ui->c_noProxy->setChecked(true);
    const QIcon warning(QStringLiteral(":/res/images/preferences_window/warning-icon@2x.png"));
    ui->c_keyboardTrackingWarning->setPixmap(warning.pixmap(QSize(15, 14)));
    ui->c_mouseTrackingWarning->setPixmap(warning.pixmap(QSize(15, 14)));
    const QVariantList keys[] = {{int(Qt::Key_Control), int(Qt::Key_Meta), int(Qt::Key_S)},
                                 {int(Qt::Key_Control), int(Qt::Key_Meta), int(Qt::Key_X)},
                                 {int(Qt::Key_Control), int(Qt::Key_Meta), int(Qt::Key_A)},
                                 {int(Qt::Key_Control), int(Qt::Key_Meta), int(Qt::Key_P)},
                                 {int(Qt::Key_Control), int(Qt::Key_Meta), int(Qt::Key_R)}};
    const QList<CShortcutEdit*> edits{ui->c_startTrackingKey, ui->c_stopTrackingKey, ui->c_showActivityWindowKey,
                                      ui->c_showProjectListKey, ui->c_rejectImagesInReviewKey};
    for (int i = 0; i < edits.size(); ++i) edits.at(i)->setValue(keys[i]);
    for (QWidget* w : ui->c_proxyTab->findChildren<QWidget*>())
        if (w != ui->c_noProxy && w != ui->c_autoDetectProxy && w != ui->c_manualProxy && w != ui->c_proxySettingsLabel)
            w->setEnabled(false);
    ui->c_proxyPort->setText(QStringLiteral("8080"));
    ui->c_tabWidget->setCurrentIndex(tab);
    window->setFixedSize(475, 350);
    return window;
}

Ui::CPreferencesWindow* formOf(QWidget* window)
{
    return static_cast<Ui::CPreferencesWindow*>(window->property("pn_form").value<void*>());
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

QList<SWindowShot> windowShots(const QUrl&)
{
    return {
        {QStringLiteral("base_window"), baseWindow, {}},
        {QStringLiteral("preferences_general"), [] { return preferencesForm(0); }, {}},
        {QStringLiteral("preferences_advanced"), [] { return preferencesForm(1); }, {}},
        {QStringLiteral("preferences_tracking_sources"), [] { return preferencesForm(2); }, {}},
        {QStringLiteral("preferences_other"), [] { return preferencesForm(3); }, {}},
        {QStringLiteral("preferences_shortcuts"), [] { return preferencesForm(4); }, {}},
        {QStringLiteral("preferences_proxy"), [] { return preferencesForm(5); }, {}},
        {QStringLiteral("preferences_signed_out"), [] { return preferencesForm(3); },
         [](QWidget* w) {
             for (int i : {0, 1, 2, 4}) formOf(w)->c_tabWidget->setTabEnabled(i, false);
         }},
        {QStringLiteral("preferences_proxy_manual"), [] { return preferencesForm(5); },
         [](QWidget* w) {
             Ui::CPreferencesWindow* ui = formOf(w);
             ui->c_manualProxy->setChecked(true);
             for (QWidget* c : {static_cast<QWidget*>(ui->c_proxyTypeLabel), static_cast<QWidget*>(ui->c_proxyType),
                                static_cast<QWidget*>(ui->c_proxyServerLabel), static_cast<QWidget*>(ui->c_proxyServer),
                                static_cast<QWidget*>(ui->c_proxyPortSeparatorLabel), static_cast<QWidget*>(ui->c_proxyPort),
                                static_cast<QWidget*>(ui->c_proxyAuthenticate)})
                 c->setEnabled(true);
             ui->c_proxyServer->setText(QStringLiteral("proxy.example.org"));
             ui->c_proxyPort->setText(QStringLiteral("3128"));
         }},
        {QStringLiteral("preferences_shortcut_recording"), [] { return preferencesForm(4); },
         [](QWidget* w) {
             w->show();
             (void)QTest::qWaitForWindowExposed(w, 10000);
             QTest::mouseClick(formOf(w)->c_stopTrackingKey, Qt::LeftButton);
             QTest::keyPress(formOf(w)->c_stopTrackingKey, Qt::Key_Control);
         }},
        {QStringLiteral("preferences_shortcut_red"), [] { return preferencesForm(4); },
         [](QWidget* w) { formOf(w)->c_showProjectListKey->setValid(false); }},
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
}
