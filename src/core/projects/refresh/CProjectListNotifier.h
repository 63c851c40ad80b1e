#pragma once
// Keeps the project push channel open while a user is signed in online and the
// API server is reachable: subscribes once per connection, treats 8000 ms
// without a server ping as a dead connection, and reconnects with a growing,
// randomised delay (0, 1000, 2000, 8000 ms plus a random part below each, then
// again from 0). A sign-out closes it as it begins; it opens again only when
// the sign-out left the session in place.
#include "core/projects/refresh/CAbstractProjectListNotifier.h"

#include <QNetworkProxy>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <di++/di++>

#include <memory>

class CAbstractApiServerAvailabilityChecker;
class CAbstractApiServerCommunicator;
class CAbstractNetworkAccessManager;
class CUser;

class CProjectListNotifier : public CAbstractProjectListNotifier
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractNetworkAccessManager, CAbstractApiServerCommunicator,
                          CAbstractApiServerAvailabilityChecker, CUser>;

    explicit CProjectListNotifier(const Deps& deps);
    ~CProjectListNotifier() override;

    bool isConnected() const override;

    // The channel's endpoint: `overrideBase` when not empty, else the API base
    // with its scheme mapped (https to wss, http to ws) and "/websockets"
    // appended; the token goes percent-encoded into the query.
    static QUrl socketUrl(const QString& overrideBase, const QString& apiBaseUrl, const QString& accessToken);
    // The one frame the client sends on each connection.
    static QString subscribeMessage();

private slots:
    void onTextMessageReceived(const QString& message);
    void onConnected();
    void onDisconnected();
    void onError();
    void onSignedIn(bool offline);
    // At the start of a sign-out and at its end.
    void onSignOut();
    void onLogoutProgressChanged(bool inProgress);
    void onProxyChanged(const QNetworkProxy& proxy);
    void onPingTimeout();
    void onAvailabilityChanged(bool available);

private:
    void connectSocket();
    void scheduleConnect();
    void scheduleConnectIfPossible();
    QUrl socketUrl() const;
    // Made on the first connect: a socket loads the TLS backend when it is
    // made, which a start without a signed-in user does not need.
    QWebSocket& socket();
    QAbstractSocket::SocketState socketState() const;
    void closeSocket();

    Deps m_deps;
    std::unique_ptr<QWebSocket> m_socket;
    QNetworkProxy m_proxy;
    QTimer m_pingTimer;
    QTimer m_reconnectTimer;
    int m_reconnectAttempt = 0;
    bool m_connectWhenAvailable = false;
};
