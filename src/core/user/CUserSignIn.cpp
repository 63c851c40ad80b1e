// The password sign-in: the request, the password check computed beside it,
// and the session opened once both are there.
#include "core/user/CUser.h"

#include "core/logging/Log.h"
#include "core/server/CLoginRequest.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/settings/SettingCores.h"
#include "core/user/PasswordHash.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

using namespace PN::Server::Request;
using namespace PN::Core::Settings;

void CUser::signIn(QString username, QString password)
{
    dropPendingLogin(QStringLiteral("another sign-in"), false);
    ++m_signInGeneration;
    // The kind of sign-in is fixed now: the offline session may be confirmed
    // before the password check completes, and is still the one replaced.
    m_loginFromOffline = m_authenticated && m_offline;
    m_passwordSignInGeneration = m_signInGeneration;
    emit signInRequested();
    m_authenticationInProgress = true;
    emit authenticationProgressChanged(true);

    auto* request = new CLoginRequest(username, password);
    const QPointer<CLoginRequest> sentRequest(request);
    m_loginRequestId = request->requestId();
    logInfo(QStringLiteral("Logging in (username: %1, request id: %2)").arg(username).arg(m_loginRequestId));
    send(request);
    if (sentRequest)
        sentRequest->clearPassword();

    // The slow check for a later offline sign-in is computed while the server
    // answers; only the check is kept.
    m_pendingPasswordHash = QtConcurrent::run([password] { return PN::User::hashPassword(password); });
}

void CUser::onLoginFinished(const SApiRequestResult& result)
{
    // The check belongs to this answer only when it answers the latest sign-in.
    const bool ownAnswer = result.requestId == m_loginRequestId && m_pendingPasswordHash.isValid();
    const QFuture<QString> passwordHash = ownAnswer ? std::exchange(m_pendingPasswordHash, {}) : QFuture<QString>();

    const auto* login = dynamic_cast<const SLoginResult*>(&result);
    if (!result.success || !login) {
        logInfo(QStringLiteral("Failed to log in (request id: %1)").arg(result.requestId));
        emit authenticationProgressChanged(false);
        if (login && !login->message.isEmpty())
            emit loginMessage(login->message, false);
        m_authenticationInProgress = false;
        return;
    }
    if (!passwordHash.isValid() || passwordHash.isFinished()) {
        completeLogin(*login, passwordHash.isValid() ? passwordHash.result() : QString());
        return;
    }

    // A near server answers before the check (200,000 rounds) is done: the
    // session opens when it is, and the event loop runs on meanwhile.
    dropPendingLogin(QStringLiteral("another answer"), false);
    m_pendingLogin = new QFutureWatcher<QString>(this);
    connect(m_pendingLogin, &QFutureWatcherBase::finished, this, [this, answer = *login] {
        const QString hash = m_pendingLogin->result();
        m_pendingLogin->deleteLater();
        m_pendingLogin = nullptr;
        completeLogin(answer, hash);
    });
    m_pendingLogin->setFuture(passwordHash);
}

void CUser::dropPendingLogin(const QString& cause, bool endProgress)
{
    if (!m_pendingLogin)
        return;
    logInfo(QStringLiteral("Sign-in dropped before its password check was ready: %1 came first").arg(cause));
    // Deleted now: its finished signal must not open the session any more.
    delete m_pendingLogin;
    m_pendingLogin = nullptr;
    if (endProgress && m_authenticationInProgress) {
        m_authenticationInProgress = false;
        emit authenticationProgressChanged(false);
    }
}

void CUser::completeLogin(const SLoginResult& login, const QString& passwordHash)
{
    logInfo(QStringLiteral("Logged in successfully (user id: %1, request id: %2)")
                .arg(login.userInfo.id)
                .arg(login.requestId));
    // Offline when the sign-in began and the session not ended or replaced
    // since, or offline now.
    const bool wasOffline =
        (m_loginFromOffline && m_passwordSignInGeneration == m_signInGeneration && m_authenticated) || m_offline;
    m_authenticated = true;
    m_offline = false;
    m_accessToken = login.accessToken;
    m_userInfo = login.userInfo;
    // A password sign-in opens a fresh online session: a later refusal of its
    // token is an expired session, not the return from offline work.
    m_reloginAfterOfflineRequired = false;

    saveUserData(passwordHash);

    const SignInType type = wasOffline ? ReloginFromOffline : Regular;
    emit authenticationProgressChanged(false);
    emit authenticatedChanged(true);
    emit aboutToSignIn();
    emit signedIn(false, type);
    emit userInfoChanged(m_userInfo);
    downloadAvatar(m_userInfo.avatarUrl);

    const auto settings = m_deps.get<CAbstractSettingList>();
    settings->setting(RememberedEmail)->setValue(m_userInfo.email);
    settings->setting(RememberedAccessToken)->setValue(m_accessToken);

    emit afterSigningIn(type);
    if (!login.message.isEmpty())
        emit loginMessage(login.message, true);
    m_authenticationInProgress = false;
}
