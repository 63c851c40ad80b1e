// What the desktop's keyring did with a remembered sign-in, told to the user:
// the log alone leaves a user who asked to be remembered wondering why the
// next start asks for the password again.
#include "ui/windows/CGuiManager.h"

#include "core/logging/Log.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/settings/SecretOutcomeText.h"
#include "core/user/CUser.h"
#include "ui/windows/CAbstractWindow.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/login_dialog/COfflineLoginDialog.h"
#include "ui/windows/main_window/CAbstractMainWindowView.h"

using namespace PN::Core::Settings;

namespace {
// Also for a sign-out's removal that no keyring answered: nothing failed to
// forget the sign-in; what the user needs to know is that nothing remembers one.
QString noKeyringNotice()
{
    return CGuiManager::tr("No keyring is available, so your sign-in will not be remembered next time.");
}
} // namespace

void CGuiManager::onSecretNotStored(Id id, CAbstractSecretStore::Outcome outcome)
{
    const auto settings = m_deps.get<CAbstractSettingList>();
    if (id != RememberedAccessToken || !settings->setting(RememberMe)->value().toBool()
        || !m_deps.get<CUser>()->isAuthenticated() || m_notRememberedTold)
        return;
    m_notRememberedTold = true;
    logWarning(QStringLiteral("The sign-in is not remembered: the secret store did not take the access token (%1)")
                   .arg(secretOutcomeText(outcome)));
    QString text;
    switch (outcome) {
    case CAbstractSecretStore::Outcome::Refused:
        text = tr("The keyring was not unlocked, so your sign-in will not be remembered next time.");
        break;
    case CAbstractSecretStore::Outcome::CreateRefused:
        text = tr("No keyring was created, so your sign-in will not be remembered next time.");
        break;
    case CAbstractSecretStore::Outcome::Unavailable:
        text = noKeyringNotice();
        break;
    case CAbstractSecretStore::Outcome::Failed:
    case CAbstractSecretStore::Outcome::Done:
        text = tr("The keyring could not save your sign-in, so it will not be remembered next time.");
        break;
    }
    showKeyringNotice(WindowType::MainWindow, text);
}

void CGuiManager::onRememberedSignInNotForgotten(CAbstractSecretStore::Outcome outcome)
{
    // Said where the user is now: the login dialog after a sign-out, or the
    // main window of a session opened while the store was still asked.
    showKeyringNotice(m_deps.get<CUser>()->isAuthenticated() ? WindowType::MainWindow : WindowType::Login,
                      outcome == CAbstractSecretStore::Outcome::Unavailable
                          ? noKeyringNotice()
                          : tr("The keyring could not forget your sign-in, so Remember Me was turned off."));
}

bool CGuiManager::tellRememberedSignInNotRead(const QString& email)
{
    const CAbstractSecretStore::Status status =
        m_deps.get<CAbstractSettingList>()->secretReadStatus(RememberedAccessToken);
    QString text;
    switch (status) {
    case CAbstractSecretStore::Status::Found:
    case CAbstractSecretStore::Status::NotFound:
        return false;
    case CAbstractSecretStore::Status::Refused:
        text = tr("The keyring stayed locked, so the remembered sign-in was not used.");
        break;
    case CAbstractSecretStore::Status::Unavailable:
        text = tr("No keyring answered, so the remembered sign-in was not used.");
        break;
    case CAbstractSecretStore::Status::Failed:
        text = tr("The keyring could not be read, so the remembered sign-in was not used.");
        break;
    }
    // Not asked again: a refused keyring would only prompt once more.
    logInfo(QStringLiteral("Remembered sign-in of %1 not tried: the secret store could not be read (%2)")
                .arg(email, secretStatusText(status)));
    showKeyringNotice(WindowType::Login, text);
    return true;
}

void CGuiManager::showKeyringNotice(WindowType type, const QString& text)
{
    m_keyringNoticeWindow = type;
    m_keyringNotice = text;
    m_keyringNoticeShownIn.clear();
    if (CAbstractWindow* window = m_windowManager->window(type); window && m_windowManager->isWindowVisible(type))
        showPendingKeyringNotice(*window);
}

void CGuiManager::showPendingKeyringNotice(CAbstractWindow& window)
{
    if (m_keyringNoticeWindow == WindowType::None || window.windowType() != m_keyringNoticeWindow
        || m_keyringNoticeShownIn == window.widget())
        return;
    if (auto* login = dynamic_cast<CLoginDialog*>(&window))
        login->showNotice(m_keyringNotice);
    else if (auto* offline = dynamic_cast<COfflineLoginDialog*>(&window))
        offline->showNotice(m_keyringNotice);
    else if (auto* main = dynamic_cast<CAbstractMainWindowView*>(&window))
        main->showErrorNotification(m_keyringNotice);
    else
        return;
    logInfo(QStringLiteral("Told the user: \"%1\"").arg(m_keyringNotice));
    if (m_keyringNoticeWindow == WindowType::Login) {
        // The user may not have read it yet: the server's coming or going
        // replaces this window within a moment.
        m_keyringNoticeShownIn = window.widget();
        return;
    }
    m_keyringNoticeWindow = WindowType::None;
    m_keyringNotice.clear();
}
