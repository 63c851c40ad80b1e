#include "core/projects/refresh/CProjectListNotifier.h"

#include "core/common/UrlJoin.h"
#include "core/logging/Log.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CAbstractNetworkAccessManager.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"

#include <QRandomGenerator>
#include <QUrlQuery>

#include <array>

namespace {

constexpr int kPingTimeoutMs = 8000;
constexpr std::array<int, 4> kReconnectDelaysMs = {0, 1000, 2000, 8000};

} // namespace

CProjectListNotifier::CProjectListNotifier(const Deps& deps)
    : m_deps(deps)
{
    Q_ASSERT(m_deps.get<CAbstractNetworkAccessManager>() && m_deps.get<CAbstractApiServerCommunicator>()
             && m_deps.get<CAbstractApiServerAvailabilityChecker>() && m_deps.get<CUser>());

    m_proxy = m_deps.get<CAbstractNetworkAccessManager>()->proxy();

    m_pingTimer.setSingleShot(true);
    m_pingTimer.setTimerType(Qt::VeryCoarseTimer);
    m_pingTimer.setInterval(kPingTimeoutMs);
    m_reconnectTimer.setSingleShot(true);
    m_reconnectTimer.setTimerType(Qt::VeryCoarseTimer);

    connect(m_deps.get<CAbstractNetworkAccessManager>().get(), &CAbstractNetworkAccessManager::proxyServerChanged,
            this, &CProjectListNotifier::onProxyChanged);

    CUser* user = m_deps.get<CUser>().get();
    connect(user, &CUser::signedIn, this, &CProjectListNotifier::onSignedIn);
    // The channel's URL carries the session's token: once a sign-out began,
    // only the request that ends the session may still send it, however long
    // the server takes to answer that.
    connect(user, &CUser::signOffRequested, this, &CProjectListNotifier::onSignOut);
    connect(user, &CUser::signedOff, this, &CProjectListNotifier::onSignOut);
    connect(user, &CUser::logoutInProgressChanged, this, &CProjectListNotifier::onLogoutProgressChanged);

    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CProjectListNotifier::onAvailabilityChanged);

    connect(&m_pingTimer, &QTimer::timeout, this, &CProjectListNotifier::onPingTimeout);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &CProjectListNotifier::connectSocket);
}

CProjectListNotifier::~CProjectListNotifier()
{
    // No reconnect from the socket's last signals while it goes.
    if (m_socket)
        m_socket->disconnect(this);
}

bool CProjectListNotifier::isConnected() const
{
    return m_socket && m_socket->isValid();
}

QWebSocket& CProjectListNotifier::socket()
{
    if (!m_socket) {
        m_socket = std::make_unique<QWebSocket>(QString(), QWebSocketProtocol::Version13);
        m_socket->setProxy(m_proxy);
        connect(m_socket.get(), &QWebSocket::connected, this, &CProjectListNotifier::onConnected);
        connect(m_socket.get(), &QWebSocket::disconnected, this, &CProjectListNotifier::onDisconnected);
        connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                &CProjectListNotifier::onError);
        connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &CProjectListNotifier::onTextMessageReceived);
    }
    return *m_socket;
}

QAbstractSocket::SocketState CProjectListNotifier::socketState() const
{
    return m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
}

void CProjectListNotifier::closeSocket()
{
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

QUrl CProjectListNotifier::socketUrl(const QString& overrideBase, const QString& apiBaseUrl,
                                     const QString& accessToken)
{
    QUrl url;
    if (!overrideBase.isEmpty()) {
        url = QUrl(overrideBase, QUrl::TolerantMode);
    } else {
        url = QUrl(apiBaseUrl, QUrl::TolerantMode);
        // Only the scheme changes: "https" elsewhere in the URL is part of a name.
        if (url.scheme() == QLatin1String("https"))
            url.setScheme(QStringLiteral("wss"));
        else if (url.scheme() == QLatin1String("http"))
            url.setScheme(QStringLiteral("ws"));
        url.setPath(Util::joinUrl(url.path(), QStringLiteral("/websockets")));
    }
    // Encoded in full, so that "+", "&" or "=" in a token reach the server as written.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(accessToken)));
    url.setQuery(query);
    return url;
}

QString CProjectListNotifier::subscribeMessage()
{
    static const QString message =
        QStringLiteral(R"({"command":"subscribe","identifier":"{\"channel\":\"ProjectChannel\"}"})");
    return message;
}

QUrl CProjectListNotifier::socketUrl() const
{
    return socketUrl(qEnvironmentVariable("PN_WEBSOCKETS_URL"),
                     m_deps.get<CAbstractApiServerCommunicator>()->baseUrl(),
                     m_deps.get<CUser>()->accessToken());
}

void CProjectListNotifier::scheduleConnect()
{
    const QAbstractSocket::SocketState state = socketState();
    if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::ConnectedState
        || m_reconnectTimer.isActive())
        return;

    const int k = m_reconnectAttempt % int(kReconnectDelaysMs.size());
    m_reconnectAttempt = k + 1;
    int delay = kReconnectDelaysMs[size_t(k)];
    if (delay != 0)
        delay += int(QRandomGenerator::global()->bounded(delay));

    logInfo(QStringLiteral("Scheduling web socket connect after %1ms").arg(delay));
    m_reconnectTimer.start(delay);
}

void CProjectListNotifier::scheduleConnectIfPossible()
{
    const CUser& user = *m_deps.get<CUser>();
    if (m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable() && user.isAuthenticated()
        && !user.isLogoutInProgress())
        scheduleConnect();
}

void CProjectListNotifier::connectSocket()
{
    const CUser& user = *m_deps.get<CUser>();
    if (!user.isAuthenticated() || user.isLogoutInProgress()) {
        logWarning("Trying to connect web socket when offline/not logged in/signing out");
        return;
    }
    if (m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable()) {
        // The URL carries the token: it is not logged.
        socket().open(socketUrl());
        m_connectWhenAvailable = false;
    } else {
        m_connectWhenAvailable = true;
    }
}

void CProjectListNotifier::onTextMessageReceived(const QString& message)
{
    if (message.contains(QLatin1String("\"ping\""))) {
        m_pingTimer.start();
        return;
    }
    if (message.contains(QLatin1String("\"welcome\"")) || message.contains(QLatin1String("\"confirm_subscription\"")))
        return;
    if (message.contains(QLatin1String("\"ProjectChannel\"")) || message.contains(QLatin1String(R"(\"ProjectChannel\")"))) {
        logInfo(QStringLiteral("WebSocket: project list change notification received: %1").arg(message));
        emit refreshProjectList();
        return;
    }
    logInfo(QStringLiteral("Unknown WebSocket message received: %1").arg(message));
}

void CProjectListNotifier::onConnected()
{
    socket().sendTextMessage(subscribeMessage());
    emit connected(true);
    m_pingTimer.start();
    m_reconnectTimer.stop();
}

void CProjectListNotifier::onDisconnected()
{
    m_pingTimer.stop();
    QTimer::singleShot(0, this, &CProjectListNotifier::scheduleConnectIfPossible);
    emit connected(false);
}

void CProjectListNotifier::onError()
{
    logInfo(QStringLiteral("WebSocket error occurred: %1").arg(socket().errorString()));
}

void CProjectListNotifier::onSignedIn(bool offline)
{
    if (!offline)
        scheduleConnectIfPossible();
}

void CProjectListNotifier::onSignOut()
{
    m_pingTimer.stop();
    m_reconnectTimer.stop();
    closeSocket();
    m_reconnectAttempt = 0;
    m_connectWhenAvailable = false;
}

void CProjectListNotifier::onLogoutProgressChanged(bool inProgress)
{
    // The sign-out ended and the session stayed (the server did not end it,
    // or another sign-in came first): the session's channel opens again.
    const CUser& user = *m_deps.get<CUser>();
    if (!inProgress && user.isAuthenticated() && !user.isOffline())
        scheduleConnectIfPossible();
}

void CProjectListNotifier::onProxyChanged(const QNetworkProxy& proxy)
{
    if (m_proxy == proxy)
        return;
    m_reconnectAttempt = 0;
    m_proxy = proxy;
    if (m_socket)
        m_socket->setProxy(proxy);
    closeSocket();
    scheduleConnectIfPossible();
}

void CProjectListNotifier::onPingTimeout()
{
    closeSocket();
    scheduleConnectIfPossible();
}

void CProjectListNotifier::onAvailabilityChanged(bool available)
{
    if (!available)
        return;
    const QAbstractSocket::SocketState state = socketState();
    const bool socketDown = state == QAbstractSocket::UnconnectedState || state == QAbstractSocket::ClosingState;
    if (m_connectWhenAvailable && socketDown) {
        connectSocket();
        return;
    }
    // A channel lost during an outage, with no attempt pending, is opened again.
    if (socketDown && !m_reconnectTimer.isActive() && m_deps.get<CUser>()->isAuthenticated()
        && !m_deps.get<CUser>()->isOffline())
        scheduleConnectIfPossible();
}
