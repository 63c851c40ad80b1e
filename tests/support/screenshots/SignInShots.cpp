#include "SignInShots.h"

#include "ShotServices.h"

#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/settings/CSetting.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/about_dialog/CAboutDialog.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"
#include "ui/windows/tour_dialog/CTourDialog.h"

#include <QAbstractAnimation>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSequentialAnimationGroup>

using namespace PN::Test;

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

} // namespace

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

// Waits until every animation of the window has come to rest.
void waitForAnimations(QWidget* window)
{
    waitFor([window] {
        for (auto* animation : window->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0)
                return false;
        return true;
    }, "the window's animations");
}

// The red or green strip, slid fully in.
void showStrip(QWidget* window, const QString& text, bool error)
{
    showAndSettle(window);
    // The panel declares no meta-object of its own: found by its C++ type.
    CNotificationPanel* strip = nullptr;
    for (QFrame* frame : window->findChildren<QFrame*>())
        if (auto* panel = dynamic_cast<CNotificationPanel*>(frame))
            strip = panel;
    if (!strip)
        return;
    error ? strip->showError(text, 600000) : strip->showSuccess(text, 600000);
    strip->raise();
    QSequentialAnimationGroup* group = strip->animationGroup();
    waitFor([group] { return group->currentAnimation() != group->animationAt(0); }, "the strip");
}

namespace {

QWidget* loginDialog()
{
    auto& s = shotServices();
    auto* m = s.app.manager.get();
    m->settingList()->setting(PN::Core::Settings::RememberedEmail)->setValue(s.app.email);
    return new CLoginDialog(CLoginDialog::Deps(m->user(), m->settingList(), m->serverCommunicator(), s.usage));
}

QWidget* reloginDialog(int reason)
{
    auto* dialog = static_cast<CLoginDialog*>(loginDialog());
    dialog->setReloginReason(reason);
    return dialog;
}

void typePassword(QWidget* window, const char* editName)
{
    if (auto* edit = window->findChild<QWidget*>(QLatin1StringView(editName)))
        edit->findChild<QLineEdit*>()->setText(QStringLiteral("secret"));
}

void showBusy(QWidget* window)
{
    showAndSettle(window);
    static_cast<CLoginDialog*>(window)->setLoadingState(true);
    auto* bar = window->findChild<QProgressBar*>();
    // A third of the way: the bar shows as moving.
    waitFor([bar] { return !bar || bar->value() > bar->maximum() / 3; }, "the sign-in progress");
}

QWidget* offlineDialog()
{
    auto& s = shotServices();
    auto* m = s.app.manager.get();
    return new COfflineLoginDialog(COfflineLoginDialog::Deps(m->user(), m->settingList(), s.usage));
}

void showOffline(QWidget* w)
{
    static_cast<COfflineLoginDialog*>(w)->show();
    showAndSettle(w);
}

QWidget* tourDialog() { return new CTourDialog(CTourDialog::Deps(shotServices().usage)); }

SWindowShot tourPage(int page)
{
    return {QStringLiteral("tour_dialog_page%1").arg(page + 1), tourDialog, [page](QWidget* w) {
                showAndSettle(w);
                if (page > 0)
                    w->findChildren<QRadioButton*>().at(page)->click();
                waitForAnimations(w);
            }};
}

} // namespace

QList<SWindowShot> signedOutShots()
{
    QList<SWindowShot> shots{
        {QStringLiteral("base_window"), baseWindow, {}},
        {QStringLiteral("about_dialog"), [] { return static_cast<QWidget*>(new CAboutDialog); }, {}},
    };
    for (int page = 0; page < 6; ++page)
        shots.append(tourPage(page));
    shots += QList<SWindowShot>{
        {QStringLiteral("login_dialog"), loginDialog, [](QWidget* w) { typePassword(w, "m_regularPassword"); }},
        {QStringLiteral("login_dialog_error"), loginDialog,
         [](QWidget* w) { showStrip(w, QStringLiteral("Invalid e-mail or password"), true); }},
        {QStringLiteral("login_dialog_keyring_locked"), loginDialog,
         [](QWidget* w) {
             showStrip(w, QStringLiteral("The keyring stayed locked, so the remembered sign-in was not used."),
                       true);
         }},
        {QStringLiteral("login_dialog_keyring_kept_sign_in"), loginDialog,
         [](QWidget* w) {
             showStrip(w, QStringLiteral("The keyring could not forget your sign-in, so Remember Me was turned off."),
                       true);
             // As the program leaves it: the box follows the setting it turned off.
             w->findChild<QCheckBox*>(QStringLiteral("c_rememberMe"))->setChecked(false);
         }},
        // A sign-out under Remember Me where no keyring answers.
        {QStringLiteral("login_dialog_no_keyring"), loginDialog,
         [](QWidget* w) {
             showStrip(w, QStringLiteral("No keyring is available, so your sign-in will not be remembered next time."),
                       true);
             w->findChild<QCheckBox*>(QStringLiteral("c_rememberMe"))->setChecked(false);
         }},
        {QStringLiteral("login_dialog_busy"), loginDialog, [](QWidget* w) {
             typePassword(w, "m_regularPassword");
             showBusy(w);
         }},
        // Nobody signed in here yet: only the explanation.
        {QStringLiteral("offline_login_dialog_no_email"), offlineDialog, showOffline},
    };
    return shots;
}

QList<SWindowShot> rememberedSignInShots()
{
    return {
        {QStringLiteral("offline_login_dialog"), offlineDialog, showOffline},
        {QStringLiteral("offline_login_dialog_refused"), offlineDialog, [](QWidget* w) {
             showOffline(w);
             showStrip(w, QStringLiteral("The password does not match the last online sign-in of margaret@example.org."),
                       true);
         }},
        // The keyring's notice of a start while the server is away.
        {QStringLiteral("offline_login_dialog_keyring"), offlineDialog, [](QWidget* w) {
             showOffline(w);
             showStrip(w, QStringLiteral("No keyring answered, so the remembered sign-in was not used."), true);
         }},
        // The address shown is the last one remembered.
        {QStringLiteral("login_dialog_relogin_connection"), [] { return reloginDialog(1); }, {}},
        {QStringLiteral("login_dialog_relogin_expired"), [] { return reloginDialog(2); }, {}},
        {QStringLiteral("login_dialog_relogin_error"), [] { return reloginDialog(2); },
         [](QWidget* w) { showStrip(w, QStringLiteral("Invalid e-mail or password"), true); }},
        {QStringLiteral("login_dialog_relogin_busy"), [] { return reloginDialog(2); }, [](QWidget* w) {
             typePassword(w, "c_password");
             showBusy(w);
         }},
    };
}
