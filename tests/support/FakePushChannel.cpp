/*
 * Runs a local WebSocket server that plays the push channel for tests. An accepted socket gets a
 * record in one list, and its index there names the connection in signals, wait helpers and socket
 * handlers. Records are appended and never removed, so an index stays valid after its client
 * leaves. Broadcasts, pings included, walk that list and skip closed entries. Call start() first;
 * the wait helpers then run the event loop in which the handlers fill the records.
 */
#include "support/FakePushChannel.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace PN::Test {

namespace {
// In a raw string the backslashes are part of the text: the identifier is JSON carried inside a
// JSON string, so the frames can paste it between quotes already escaped.
const QString channelIdentifier = QStringLiteral(R"({\"channel\":\"ProjectChannel\"})");
}

QString FakePushChannel::subscribeCommand()
{
    return QStringLiteral(R"({"command":"subscribe","identifier":"%1"})").arg(channelIdentifier);
}

QString FakePushChannel::welcomeFrame()
{
    return QStringLiteral(R"({"type":"welcome"})");
}

QString FakePushChannel::confirmFrame()
{
    return QStringLiteral(R"({"identifier":"%1","type":"confirm_subscription"})").arg(channelIdentifier);
}

QString FakePushChannel::pingFrame(qint64 stamp)
{
    return QStringLiteral(R"({"type":"ping","message":%1})").arg(stamp);
}

QString FakePushChannel::projectListChangedFrame()
{
    return QStringLiteral(R"({"identifier":"%1","message":{"action":"project_list_changed"}})").arg(channelIdentifier);
}

FakePushChannel::FakePushChannel(QObject* parent)
    : QObject(parent),
      m_server(new QWebSocketServer(QStringLiteral("fake-push-channel"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &FakePushChannel::onNewConnection);
    m_pingTimer.setInterval(3000);
    connect(&m_pingTimer, &QTimer::timeout, this, &FakePushChannel::ping);
}

FakePushChannel::~FakePushChannel()
{
    // Cuts the handlers off before the members go: they write to m_connections, while the sockets,
    // children of this object, are deleted only later by the QObject base.
    for (SConnection& connection : m_connections) {
        if (connection.socket) connection.socket->disconnect(this);
    }
}

bool FakePushChannel::start(quint16 port)
{
    if (!m_server->listen(QHostAddress::LocalHost, port)) return false;
    // setPinging() starts the timer only on a listening server, so a flag left on before this
    // point takes effect here.
    if (m_pinging) m_pingTimer.start();
    return true;
}

quint16 FakePushChannel::port() const
{
    return m_server->serverPort();
}

QUrl FakePushChannel::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/websockets").arg(port()));
}

void FakePushChannel::setPingInterval(int ms)
{
    m_pingTimer.setInterval(ms);
}

void FakePushChannel::setPinging(bool on)
{
    m_pinging = on;
    if (on && m_server->isListening())
        m_pingTimer.start();
    else
        m_pingTimer.stop();
}

void FakePushChannel::sendToAll(const QString& frame)
{
    for (const SConnection& connection : std::as_const(m_connections))
        if (connection.open && connection.socket) connection.socket->sendTextMessage(frame);
}

void FakePushChannel::sendToEach(const std::function<bool(const SConnection&)>& test, const QString& frame)
{
    for (const SConnection& connection : std::as_const(m_connections))
        if (connection.open && connection.socket && test(connection)) connection.socket->sendTextMessage(frame);
}

void FakePushChannel::closeAll(QWebSocketProtocol::CloseCode code, const QString& reason)
{
    for (const SConnection& connection : std::as_const(m_connections))
        if (connection.open && connection.socket) connection.socket->close(code, reason);
}

int FakePushChannel::openConnectionCount() const
{
    int n = 0;
    for (const SConnection& connection : m_connections)
        n += connection.open ? 1 : 0;
    return n;
}

bool FakePushChannel::waitForConnections(int count, int timeoutMs)
{
    // Counts records, closed and refused connections included: after two clients came and one
    // left, a count of 2 still holds while openConnectionCount() gives 1.
    return QTest::qWaitFor([&] { return m_connections.size() >= count; }, timeoutMs);
}

bool FakePushChannel::waitForFrames(int connection, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] {
        // The bounds check lets a test wait on a connection that has not arrived yet. The
        // subscribe command counts as a frame too.
        return connection < m_connections.size() && m_connections.at(connection).received.size() >= count;
    }, timeoutMs);
}

bool FakePushChannel::waitForClosed(int connection, int timeoutMs)
{
    return QTest::qWaitFor([&] {
        return connection < m_connections.size() && !m_connections.at(connection).open;
    }, timeoutMs);
}

void FakePushChannel::onNewConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // The handlers capture the index, not a pointer to the record, because a later append may
        // move the list's storage.
        const int index = int(m_connections.size());
        SConnection record;
        record.requestUrl = socket->requestUrl();
        record.socket = socket;
        m_connections.append(record);

        connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString& frame) {
            SConnection& connection = m_connections[index];
            const bool first = connection.received.isEmpty();
            connection.received.append(frame);
            // Compared as exact text: the same JSON with other spacing or key order does not
            // subscribe, nor does the right command sent as second frame. Both are still recorded
            // and signalled.
            if (first && frame == subscribeCommand()) {
                connection.subscribed = true;
                if (m_confirm) connection.socket->sendTextMessage(confirmFrame());
            }
            emit frameReceived(index, frame);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, index] {
            SConnection& connection = m_connections[index];
            connection.open = false;
            connection.clientCloseCode = connection.socket->closeCode();
            // Deleted later because this runs inside the socket's own signal; the null pointer
            // keeps the senders away from it meanwhile.
            connection.socket->deleteLater();
            connection.socket = nullptr;
            emit clientDisconnected(index);
        });
        // The handlers are already connected, so a refused client keeps its record and still ends
        // in clientDisconnected, though clientConnected was never emitted for it.
        if (m_admit && !m_admit(record.requestUrl)) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Not authorized"));
            continue;
        }
        socket->sendTextMessage(welcomeFrame());
        emit clientConnected(index);
    }
}

void FakePushChannel::ping()
{
    sendToAll(pingFrame(QDateTime::currentSecsSinceEpoch()));
}

} // namespace PN::Test
