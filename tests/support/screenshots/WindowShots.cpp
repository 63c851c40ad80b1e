#include "WindowShots.h"

#include "PreferencesShots.h"

#include "core/common/Helpers.h"
#include "support/RecordingUsageTracker.h"
#include "support/UserFixture.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/about_dialog/CAboutDialog.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"
#include "ui/windows/tour_dialog/CTourDialog.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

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

} // namespace

QList<SWindowShot> windowShots(const QUrl& server)
{
    QList<SWindowShot> shots{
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
    };
    shots += preferencesShots(server);
    return shots;
}
