#pragma once
// The signed-in user: who it is, with which access token and avatar, and how
// the session was opened (password, remembered token, or offline from the
// local record). The composition root creates it once; services hold it
// through their bundles and follow its signals.
#include "core/api/SUserInfo.h"
#include "core/server/RequestTypes.h"
#include "core/server/SApiRequestResult.h"
#include "core/user/CAbstractUserSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <di++/di++>
#include <functional>
#include <memory>

class CAbstractApiRequest;
class CAbstractApiServerAvailabilityChecker;
class CAbstractApiServerCommunicator;
class CAbstractDatabaseManager;
class CAbstractFileDownloader;
class CAbstractSecretStore;
class CAbstractSettingList;
class CSecretStoreThread;
template <typename T>
class QFutureWatcher;

namespace PN::Server::Request {
struct SLoginResult;
}

class CUser : public CAbstractUserSession
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractApiServerCommunicator, CAbstractApiServerAvailabilityChecker,
                          CAbstractFileDownloader, CAbstractSettingList, CAbstractDatabaseManager>;

    enum SignInType {
        Regular = 0,                 // password, remembered token or offline
        OfflineSessionConfirmed = 1, // the server confirmed a session opened offline
        ReloginFromOffline = 2,      // a password sign-in while the offline flag was still set
    };
    Q_ENUM(SignInType)

    using EmailWithLastLogin = QPair<QString, QDateTime>;

    // The users' access tokens live in the desktop's secret store, in the
    // settings' queue to it.
    explicit CUser(const Deps& deps);
    // The same with the store the tokens go to (tests, other stores); it is
    // called on the Secret Service thread only.
    CUser(const Deps& deps, std::shared_ptr<CAbstractSecretStore> tokenStore);
    ~CUser() override;

    int userId() const override;
    // The e-mail as the server gave it: the prefix of every per-user table.
    QString email() const override;
    PN::Api::SUserInfo userInfo() const;
    QString accessToken() const override;
    QPixmap avatar() const;
    bool isAuthenticated() const override;
    bool isOffline() const override;
    bool isAuthenticationInProgress() const;
    bool isLogoutInProgress() const;
    bool isGetUserInfoInProgress() const;

    // Every address that signed in on this machine, the most recent first;
    // addresses whose time is unreadable come last.
    QList<EmailWithLastLogin> rememberedEmailsWithLastLogin() const;
    // days < 0: all; otherwise those signed in strictly after now - days.
    QStringList rememberedEmails(int days) const override;
    QStringList rememberedEmails() const override;
    // The most recent address; empty when there is none.
    QString lastRememberedEmail() const;

    // Whether an offline sign-in of this address is possible: it signed in
    // online here before, which left a password check in its record. The
    // record is read on the database thread; answer runs on context's thread.
    void canSignInOffline(const QString& email, QObject* context, std::function<void(bool)> answer) const;

    // Whether the secret store holds an access token of the address, which a
    // sign-in here leaves and a sign-out keeps; false also when the store
    // cannot be read. answer runs on context's thread.
    void hasStoredToken(const QString& email, QObject* context, std::function<void(bool)> answer) const;

    // Called once an offline sign-in is decided, after its signals: whether
    // the session opened, and the refusal shown otherwise.
    using OfflineSignInDone = std::function<void(bool signedIn, const QString& refusal)>;
    // Opens an offline session from the user's local record when the password
    // matches the one of the last online sign-in here; otherwise refuses with
    // loginMessage(..., false). The record is read and the password checked on
    // the database thread; the outcome is taken in on this object's thread,
    // unless another sign-in or a sign-out came first.
    void signInOfflineUser(QString email, QString password, OfflineSignInDone done = {});

    // What must reach the server with the session's token before a sign-out
    // ends the session (the requests that carry a stopped activity's end). A
    // sign-out runs it after signOffRequested and goes on when it calls
    // proceed, which it must do within a bounded time.
    using BeforeSignOut = std::function<void(std::function<void()> proceed)>;
    void setBeforeSignOut(BeforeSignOut step);
    // Ends a sign-out under way here at once, without waiting for the server
    // (the program quits meanwhile): the session and its remembered token go.
    void completeSignOutLocally();

public slots:
    void signIn(QString username, QString password);
    // Signs in with the token of setting remembered-access-token; nothing
    // happens when the setting is empty.
    void tryUsingRememberedAccessToken();
    void logout();

signals:
    void signedIn(bool offline = false, CUser::SignInType signInType = CUser::Regular);
    void afterSigningIn(CUser::SignInType signInType = CUser::Regular);
    void signInRequested();
    void avatarChanged(QPixmap pmp);
    void authenticationProgressChanged(bool inProgress);
    void logoutInProgressChanged(bool inProgress);
    void getUserInfoInProgressChanged(bool inProgress);
    void sessionExpired(QString lastAuthenticatedEmail, bool reloginAfterOfflineRequired = false);
    void loginMessage(QString message, bool success);

private slots:
    void onServerRequestFinished(uint requestId,
                                 std::shared_ptr<const PN::Server::Request::SApiRequestResult> result);
    void onApiServerReceivedHttpNotAuthorized(PN::Server::Request::RequestType failedRequestType);
    void onFileDownloadOk(uint requestId, QByteArray data);
    void onFileDownloadFailed(uint requestId, QString errDesc);
    void refreshUserInfo(bool apiServerAvailable);

private:
    void onLoginFinished(const PN::Server::Request::SApiRequestResult& result);
    // Opens the session of an accepted password sign-in.
    void completeLogin(const PN::Server::Request::SLoginResult& login, const QString& passwordHash);
    // Forgets an accepted sign-in that still waits for its password check,
    // because cause came first; endProgress: nothing else is signing in.
    void dropPendingLogin(const QString& cause, bool endProgress);
    void onGetUserFinished(const PN::Server::Request::SApiRequestResult& result);
    void onLogoutFinished(const PN::Server::Request::SApiRequestResult& result);
    // Ends the session with the server, or here when it cannot be reached.
    void endSession();
    void resetSession();
    void loadDefaultAvatar();
    void downloadAvatar(QUrl url);
    // Sends with the standard time-out; a request that could not even be sent
    // comes back as a failed result, so no flag is left waiting.
    uint send(CAbstractApiRequest* request);

    // Local records.
    void loadRememberedEmails();
    // The session's record as saved, with what the stored one held.
    struct SUserRecord
    {
        QString table;
        QString email;
        QString name;
        int id = 0;
        QByteArray avatar;
        QString newPasswordHash;
        QDateTime signedInAt;
        QByteArray legacyToken;
        QString storedPasswordHash;
    };

    // Creates or upgrades the record's table; any thread.
    static void prepareUserDataTable(CAbstractDatabaseManager& database, const QString& table);
    // Merges the stored record into record and writes it with the last
    // sign-in; on the database thread.
    static SUserRecord writeUserRecord(CAbstractDatabaseManager& database, SUserRecord record);
    // An empty newPasswordHash keeps the stored password check.
    void saveUserData(const QString& newPasswordHash = QString());
    void storeAvatar(QByteArray data);
    // What an offline sign-in read of the user's record.
    struct SOfflineRecord
    {
        QString email;
        bool hasPasswordCheck = false;
        bool passwordMatches = false;
        bool found = false;
        QString name;
        int id = 0;
        QByteArray legacyToken;
        QByteArray avatar;
        QDateTime signedInAt;
    };
    // Checks the password against the record and, when it matches, prepares
    // the record's table, reads it and notes the sign-in; on the database thread.
    static SOfflineRecord readOfflineRecord(CAbstractDatabaseManager& database, const QString& email,
                                            const QString& password);
    static QString storedPasswordHash(CAbstractDatabaseManager& database, const QString& email);
    void completeOfflineSignIn(const SOfflineRecord& record, const OfflineSignInDone& done);
    void takeInStoredUserRecord(const SOfflineRecord& record);
    // Asks the secret store to hold the session's token; a token of the older
    // scrambled form leaves the record once the store confirmed.
    void storeToken();
    // The token this session knows for the address, else the legacy one; a
    // token in the secret store replaces it when the store answers.
    QString readToken(const QByteArray& legacyToken);
    void onStoredTokenFound(const QString& email, const QString& provisional, const QString& token);

    Deps m_deps;
    std::shared_ptr<CSecretStoreThread> m_tokenStore;
    // A queue of its own is ended here; the settings' one by the settings.
    bool m_ownsTokenStore = false;

    bool m_authenticated = false;
    bool m_authenticationInProgress = false;
    bool m_logoutInProgress = false;
    // The sign-out's request to end the session with the server, from when it
    // is sent until its answer; 0 while a sign-out still waits to send it.
    uint m_logoutRequestId = 0;
    bool m_getUserInfoInProgress = false;
    bool m_offline = false;
    // Set by an offline sign-in, cleared by a password sign-in: whether a
    // refused token calls for the re-login after offline work.
    bool m_reloginAfterOfflineRequired = false;
    uint m_avatarDownloadRequestId = 0;
    QString m_accessToken;
    QPixmap m_avatar;
    QByteArray m_avatarData;
    PN::Api::SUserInfo m_userInfo;
    QString m_userDataTableName;
    QHash<QString, QDateTime> m_rememberedEmails;

    // The password check of the latest password sign-in, computed beside the
    // request and kept until its answer; never the password itself.
    uint m_loginRequestId = 0;
    QFuture<QString> m_pendingPasswordHash;
    // An accepted password sign-in whose check is still being computed.
    QFutureWatcher<QString>* m_pendingLogin = nullptr;
    // Whether the latest password sign-in began in an offline session, and
    // the sign-in generation it began in: a confirmation of that session
    // before the sign-in completes keeps it a re-login from offline.
    bool m_loginFromOffline = false;
    quint64 m_passwordSignInGeneration = 0;
    // What the record held before it is replaced.
    QString m_storedPasswordHash;
    QByteArray m_storedLegacyToken;
    // Counts record saves and session ends: an older save's read is dropped.
    quint64 m_recordGeneration = 0;
    // Counts offline sign-ins, other sign-ins and session ends: an offline
    // sign-in whose record arrives after one of them is dropped.
    quint64 m_signInGeneration = 0;
    int m_avatarStores = 0;
    // The tokens this session gave the secret store: served from here, also
    // when the store could not take them (never in the clear on disk).
    QHash<QString, QString> m_sessionTokens;
    bool m_tokenStoreWarned = false;
    // A look-up of the offline session's token is on its way; the session's
    // confirmation waits for it.
    int m_tokenLookups = 0;
    bool m_refreshAfterLookup = false;
    BeforeSignOut m_beforeSignOut;
};
