#include "core/user/CUser.h"

#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CGetUserRequest.h"
#include "core/server/CLoginRequest.h"
#include "core/server/CLogoutRequest.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/server/storage/CAbstractFileDownloader.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSecretStoreThread.h"
#include "core/settings/CSetting.h"
#include "core/settings/SettingCores.h"

#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>

using namespace PN::Server::Request;
using namespace PN::Core::Settings;

namespace {

constexpr uint kRequestTimeoutMs = 40000;

QString messageOf(const SApiRequestResult& result)
{
    if (const auto* login = dynamic_cast<const SLoginResult*>(&result))
        return login->message;
    if (const auto* user = dynamic_cast<const SGetUserResult*>(&result))
        return user->message;
    return {};
}

} // namespace

CUser::CUser(const Deps& deps) : CUser(deps, std::shared_ptr<CAbstractSecretStore>())
{
}

CUser::CUser(const Deps& deps, std::shared_ptr<CAbstractSecretStore> tokenStore)
    : m_deps(deps)
    , m_tokenStore(tokenStore ? std::make_shared<CSecretStoreThread>(tokenStore)
                              : deps.get<CAbstractSettingList>()->secretStore())
    , m_ownsTokenStore(tokenStore != nullptr)
{
    m_deps.checkAll();
    qRegisterMetaType<CUser::SignInType>("SignInType");
    loadRememberedEmails();

    const auto communicator = m_deps.get<CAbstractApiServerCommunicator>();
    connect(communicator.get(), &CAbstractApiServerCommunicator::requestFinished, this,
            &CUser::onServerRequestFinished);
    connect(communicator.get(), &CAbstractApiServerCommunicator::httpNotAuthorizedReceived, this,
            &CUser::onApiServerReceivedHttpNotAuthorized);
    const auto downloader = m_deps.get<CAbstractFileDownloader>();
    connect(downloader.get(), &CAbstractFileDownloader::downloadOk, this, &CUser::onFileDownloadOk);
    connect(downloader.get(), &CAbstractFileDownloader::downloadFailed, this, &CUser::onFileDownloadFailed);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, &CUser::refreshUserInfo);
}

CUser::~CUser()
{
    // A password check still being computed must not outlive its owner's data.
    m_pendingPasswordHash.waitForFinished();
    if (m_pendingLogin)
        m_pendingLogin->waitForFinished();
    // Token writes get a bounded time; their answers still find the user whole.
    if (m_tokenStore && m_ownsTokenStore)
        m_tokenStore->finish();
    else if (m_tokenStore)
        m_tokenStore->waitForAnswers();
}

int CUser::userId() const { return m_userInfo.id; }
QString CUser::email() const { return m_userInfo.email; }
PN::Api::SUserInfo CUser::userInfo() const { return m_userInfo; }
QString CUser::accessToken() const { return m_accessToken; }
// The default picture is decoded when first asked for, not at every start.
QPixmap CUser::avatar() const { return m_avatar.isNull() ? QPixmap(defaultAvatarPath) : m_avatar; }
bool CUser::isAuthenticated() const { return m_authenticated; }
bool CUser::isOffline() const { return m_offline; }
bool CUser::isAuthenticationInProgress() const { return m_authenticationInProgress; }
bool CUser::isLogoutInProgress() const { return m_logoutInProgress; }
bool CUser::isGetUserInfoInProgress() const { return m_getUserInfoInProgress; }

uint CUser::send(CAbstractApiRequest* request)
{
    const RequestType type = request->type();
    const uint requestId = request->requestId();
    const uint sent = m_deps.get<CAbstractApiServerCommunicator>()->sendRequest(request, kRequestTimeoutMs);
    if (sent == 0) {
        auto failed = std::make_shared<SApiRequestResult>(type);
        failed->requestId = requestId;
        failed->errorDescription = QStringLiteral("The request could not be sent");
        QMetaObject::invokeMethod(this, [this, requestId, failed] { onServerRequestFinished(requestId, failed); },
                                  Qt::QueuedConnection);
    }
    return sent;
}

void CUser::tryUsingRememberedAccessToken()
{
    m_accessToken = m_deps.get<CAbstractSettingList>()->setting(RememberedAccessToken)->value().toString();
    if (m_accessToken.isEmpty())
        return;
    dropPendingLogin(QStringLiteral("a sign-in with the remembered token"), false);
    ++m_signInGeneration;
    emit signInRequested();
    m_authenticationInProgress = true;
    m_getUserInfoInProgress = true;
    emit getUserInfoInProgressChanged(true);
    emit authenticationProgressChanged(true);

    auto* request = new CGetUserRequest;
    logInfo(QStringLiteral("Logging in automatically using saved credentials (request id: %1)")
                .arg(request->requestId()));
    send(request);
}

void CUser::refreshUserInfo(bool apiServerAvailable)
{
    // A user who signed out of an offline session has no session to confirm.
    if (!m_offline || !m_authenticated || !apiServerAvailable)
        return;
    if (m_tokenLookups > 0) {
        m_refreshAfterLookup = true;
        return;
    }
    m_getUserInfoInProgress = true;
    emit getUserInfoInProgressChanged(true);
    auto* request = new CGetUserRequest;
    logInfo("Refreshing the user info after the offline mode with an old token from a local DB");
    send(request);
}

void CUser::canSignInOffline(const QString& email, QObject* context, std::function<void(bool)> answer) const
{
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    database->runAsync<bool>(
        context,
        [weakDatabase = std::weak_ptr<CAbstractDatabaseManager>(database), email] {
            const auto db = weakDatabase.lock();
            return db && !storedPasswordHash(*db, email).isEmpty();
        },
        std::move(answer));
}

void CUser::signInOfflineUser(QString email, QString password, OfflineSignInDone done)
{
    logInfo(QStringLiteral("Logging in as offline user %1").arg(email));
    dropPendingLogin(QStringLiteral("an offline sign-in"), true);

    const quint64 generation = ++m_signInGeneration;
    const auto database = m_deps.get<CAbstractDatabaseManager>();
    // The slow password check runs there too: it needs the record first.
    database->runAsync<SOfflineRecord>(
        this,
        [weakDatabase = std::weak_ptr<CAbstractDatabaseManager>(database), email, password] {
            const auto db = weakDatabase.lock();
            SOfflineRecord record;
            record.email = email;
            return db ? readOfflineRecord(*db, email, password) : record;
        },
        [this, generation, done = std::move(done)](SOfflineRecord record) {
            if (generation != m_signInGeneration) {
                logInfo(QStringLiteral("Offline sign-in of %1 dropped: another sign-in or a sign-out came first")
                            .arg(record.email));
                return;
            }
            completeOfflineSignIn(record, done);
        });
}

void CUser::completeOfflineSignIn(const SOfflineRecord& record, const OfflineSignInDone& done)
{
    const QString& email = record.email;
    QString refusal;
    if (!record.hasPasswordCheck)
        refusal = QStringLiteral("Offline sign-in needs one online sign-in with %1 on this computer first.").arg(email);
    else if (!record.passwordMatches)
        refusal = QStringLiteral("The password does not match the last online sign-in of %1.").arg(email);
    if (!refusal.isEmpty()) {
        logInfo(QStringLiteral("Offline sign-in refused: %1").arg(refusal));
        emit loginMessage(refusal, false);
        if (done)
            done(false, refusal);
        return;
    }

    m_userInfo.email = email;
    m_userInfo.name = email;
    m_userInfo.id = 0;
    m_userInfo.avatarUrl = QUrl();
    takeInStoredUserRecord(record);
    m_rememberedEmails.insert(email, record.signedInAt);
    if (m_avatar.isNull())
        loadDefaultAvatar();

    m_authenticationInProgress = false;
    m_authenticated = true;
    m_getUserInfoInProgress = true;
    m_offline = true;
    m_reloginAfterOfflineRequired = true;

    emit getUserInfoInProgressChanged(true);
    emit authenticationProgressChanged(false);
    emit authenticatedChanged(true);
    emit aboutToSignIn();
    emit signedIn(true, Regular);
    emit userInfoChanged(m_userInfo);
    if (!m_avatar.isNull())
        emit avatarChanged(m_avatar);
    emit afterSigningIn(Regular);
    if (done)
        done(true, QString());
}

void CUser::logout()
{
    // A second click while the first sign-out waits would end the session
    // twice, and the second refusal would read as an expired session.
    if (m_logoutInProgress) {
        logInfo("Sign-out requested while one is under way; nothing more to do");
        return;
    }
    emit signOffRequested();
    m_logoutInProgress = true;
    emit logoutInProgressChanged(true);

    // A sign-in that still waits for its password check opened no session
    // here yet: it is dropped, and there is nothing to end with the server.
    if (m_pendingLogin && !m_authenticated) {
        resetSession();
        return;
    }
    if (!m_beforeSignOut) {
        endSession();
        return;
    }
    // The session's token goes with it: what still needs it is let finish
    // first. A session ended or replaced meanwhile is not ended again.
    m_beforeSignOut([user = QPointer<CUser>(this), generation = m_signInGeneration] {
        if (!user || !user->m_logoutInProgress)
            return;
        if (user->m_signInGeneration == generation) {
            user->endSession();
            return;
        }
        // Another sign-in came first: this sign-out is over, and a later one
        // must not be taken for it.
        user->m_logoutInProgress = false;
        emit user->logoutInProgressChanged(false);
    });
}

void CUser::setBeforeSignOut(BeforeSignOut step)
{
    m_beforeSignOut = std::move(step);
}

void CUser::completeSignOutLocally()
{
    if (!m_logoutInProgress)
        return;
    if (m_logoutRequestId != 0)
        logInfo(QStringLiteral("Sign-out completed locally: the program quits before the server answered the logout "
                               "request (request id: %1)")
                    .arg(m_logoutRequestId));
    else
        logInfo("Sign-out completed locally: the program quits before the logout request was sent, while the "
                "sign-out waited for the requests that must go first");
    resetSession();
}

void CUser::endSession()
{
    if (m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()) {
        auto* request = new CLogoutRequest;
        m_logoutRequestId = request->requestId();
        logInfo(QStringLiteral("Logging out (request id: %1)").arg(m_logoutRequestId));
        send(request);
        return;
    }
    logInfo("Offline log out executed");
    // The reset below then always announces the sign-out.
    m_authenticated = true;
    resetSession();
}

void CUser::onServerRequestFinished(uint requestId, std::shared_ptr<const SApiRequestResult> result)
{
    Q_UNUSED(requestId)
    if (!result)
        return;
    switch (result->requestType) {
    case Login:
        onLoginFinished(*result);
        break;
    case GetUser:
        onGetUserFinished(*result);
        break;
    case Logout:
        onLogoutFinished(*result);
        break;
    default:
        break;
    }
}

void CUser::onGetUserFinished(const SApiRequestResult& result)
{
    const QString message = messageOf(result);
    const auto* answer = dynamic_cast<const SGetUserResult*>(&result);
    if (!result.success || !answer) {
        logInfo(QStringLiteral("Failed to log in (request id: %1)").arg(result.requestId));
        m_getUserInfoInProgress = false;
        emit getUserInfoInProgressChanged(false);
        emit authenticationProgressChanged(false);
        if (!m_authenticated) {
            // Only the server's refusal (401) makes the remembered token
            // useless; no answer, a server error or a reply that could not be
            // read must not make the user type the password again.
            if (result.responseCode == 401) {
                m_accessToken.clear();
                m_deps.get<CAbstractSettingList>()->setting(RememberedAccessToken)->setValue(QString());
            } else {
                logInfo(QStringLiteral("The user info request failed (request id: %1, HTTP code: %2); the remembered "
                                       "access token is kept")
                            .arg(result.requestId)
                            .arg(result.responseCode));
            }
        }
        if (!message.isEmpty())
            emit loginMessage(message, false);
        m_authenticationInProgress = false;
        return;
    }

    const PN::Api::SUserInfo& info = answer->userInfo;
    if (m_authenticated && !m_offline && m_userInfo.id == info.id) {
        logInfo("User info OK");
        if (!message.isEmpty())
            emit loginMessage(message, true);
        m_userInfo = info;
        return;
    }

    logInfo(QStringLiteral("Logged in successfully (user id: %1, request id: %2)").arg(info.id).arg(result.requestId));
    SignInType type = Regular;
    if (m_offline) {
        m_offline = false;
        m_userInfo = info;
        type = OfflineSessionConfirmed;
        emit aboutToSignIn();
        if (m_authenticated) {
            emit signedIn(false, OfflineSessionConfirmed);
        } else {
            m_authenticated = true;
            emit authenticatedChanged(true);
            emit signedIn(false, Regular);
        }
    } else {
        m_userInfo = info;
        emit aboutToSignIn();
        if (!m_authenticated) {
            m_authenticated = true;
            emit authenticatedChanged(true);
            emit signedIn(false, Regular);
        }
    }
    m_getUserInfoInProgress = false;
    emit userInfoChanged(m_userInfo);
    emit getUserInfoInProgressChanged(false);
    emit authenticationProgressChanged(false);
    downloadAvatar(m_userInfo.avatarUrl);
    saveUserData();
    emit afterSigningIn(type);
    if (!message.isEmpty())
        emit loginMessage(message, true);
    m_authenticationInProgress = false;
}

void CUser::onLogoutFinished(const SApiRequestResult& result)
{
    if (result.success) {
        logInfo(QStringLiteral("Logged out successfully (request id: %1)").arg(result.requestId));
        m_logoutInProgress = false;
        resetSession();
        return;
    }
    logInfo(QStringLiteral("Failed to log out (request id: %1)").arg(result.requestId));
    m_logoutInProgress = false;
    m_logoutRequestId = 0;
    emit logoutInProgressChanged(false);
}

void CUser::resetSession()
{
    dropPendingLogin(QStringLiteral("a sign-out"), true);
    ++m_recordGeneration;
    ++m_signInGeneration;
    if (m_authenticated) {
        m_authenticated = false;
        emit authenticatedChanged(false);
        emit signedOff();
    }
    m_logoutInProgress = false;
    m_logoutRequestId = 0;
    // The avatar of a user who is gone must not arrive afterwards.
    m_avatarDownloadRequestId = 0;
    if (!m_userInfo.email.isEmpty()) {
        m_userInfo.email.clear();
        m_userInfo.name.clear();
        emit userInfoChanged(m_userInfo);
    }
    if (!m_userInfo.avatarUrl.isEmpty()) {
        m_userInfo.avatarUrl = QUrl();
        loadDefaultAvatar();
        emit avatarChanged(m_avatar);
    }
    emit logoutInProgressChanged(false);
    m_accessToken.clear();
    m_deps.get<CAbstractSettingList>()->setting(RememberedAccessToken)->setValue(QString());
}

void CUser::onApiServerReceivedHttpNotAuthorized(RequestType failedRequestType)
{
    // With nobody signed in there is no session to expire: a refusal of a
    // request sent under an earlier session, or between two, must not end the
    // sign-in under way. The sign-in's own requests report their failure here.
    if (!m_authenticated && failedRequestType != Login && failedRequestType != GetUser) {
        logInfo(QStringLiteral("Refusal (HTTP 401) of a %1 request sent outside a session; the sign-in goes on")
                    .arg(requestTypeName(failedRequestType)));
        return;
    }
    QString lastEmail;
    bool reloginAfterOffline = false;
    if (m_authenticated) {
        lastEmail = m_userInfo.email;
        reloginAfterOffline = m_reloginAfterOfflineRequired;
    }
    resetSession();
    logInfo("Failed to log in (not authorized)");
    if (failedRequestType != Login)
        emit sessionExpired(lastEmail, reloginAfterOffline);
}

void CUser::loadDefaultAvatar()
{
    m_avatar = QPixmap(defaultAvatarPath);
}

void CUser::downloadAvatar(QUrl url)
{
    url.setQuery(QStringLiteral("d=404"));
    m_avatarDownloadRequestId = static_cast<uint>(m_deps.get<CAbstractFileDownloader>()->download(url));
    logInfo(QStringLiteral("Downloading user's avatar (request id: %1)").arg(m_avatarDownloadRequestId));
}

void CUser::onFileDownloadOk(uint requestId, QByteArray data)
{
    if (requestId == 0 || requestId != m_avatarDownloadRequestId)
        return;
    logInfo(QStringLiteral("User's avatar successfully downloaded (request id: %1)").arg(requestId));
    QPixmap picture;
    if (picture.loadFromData(data) && !picture.isNull()) {
        m_avatar = picture;
        storeAvatar(data);
        emit avatarChanged(m_avatar);
    } else {
        logInfo("Failed to load user's avatar. Using default one.");
        loadDefaultAvatar();
    }
    m_avatarDownloadRequestId = 0;
}

void CUser::onFileDownloadFailed(uint requestId, QString errDesc)
{
    Q_UNUSED(errDesc)
    if (requestId == 0 || requestId != m_avatarDownloadRequestId)
        return;
    logInfo(QStringLiteral("Failed to download user's avatar (request id: %1)").arg(requestId));
    m_avatarDownloadRequestId = 0;
}
