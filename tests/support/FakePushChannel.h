#pragma once
// A WebSocket server on 127.0.0.1 that stands in for the API server's project
// push channel. Per connection it greets the client, answers the one subscribe
// command with a confirmation, sends keep-alive pings at an interval, and on
// request announces a change of the project list or closes the connection.
// It records the URL each client opened (with its query), every text frame
// received and the close code the client sent.
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebSocketProtocol>
#include <functional>

class QWebSocket;
class QWebSocketServer;

namespace PN::Test {

class FakePushChannel : public QObject
{
    Q_OBJECT

public:
    struct SConnection
    {
        QUrl requestUrl;             // as opened, query included
        QStringList received;        // text frames from the client, in order
        bool subscribed = false;     // the first frame was exactly the subscribe command
        bool open = true;
        int clientCloseCode = -1;    // close code of the client's close frame; -1 while open
        QWebSocket* socket = nullptr;
    };

    // The frames of the channel.
    static QString subscribeCommand();   // what a client sends, once, first
    static QString welcomeFrame();
    static QString confirmFrame();
    static QString pingFrame(qint64 stamp);
    static QString projectListChangedFrame();

    explicit FakePushChannel(QObject* parent = nullptr);
    ~FakePushChannel() override;

    // Listens on 127.0.0.1; port 0 picks a free one. False when that fails.
    bool start(quint16 port = 0);
    quint16 port() const;
    // "ws://127.0.0.1:<port>/websockets"
    QUrl url() const;

    // Asked with the URL of every new connection before the greeting; a
    // refused one is closed at once (policy violation, "Not authorized").
    void setAdmission(std::function<bool(const QUrl& requestUrl)> admit) { m_admit = std::move(admit); }

    // Pings every interval (default 3000 ms) to every open connection while on.
    void setPingInterval(int ms);
    void setPinging(bool on);
    bool isPinging() const { return m_pinging; }
    // While off, a subscribe command is recorded but not confirmed.
    void setConfirmSubscriptions(bool on) { m_confirm = on; }

    void sendToAll(const QString& frame);
    void sendProjectListChanged() { sendToAll(projectListChangedFrame()); }
    // Sends frame to the open connections that the test accepts.
    void sendToEach(const std::function<bool(const SConnection&)>& test, const QString& frame);
    // Closes every open connection from the server's side.
    void closeAll(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
                  const QString& reason = QString());

    const QList<SConnection>& connections() const { return m_connections; }
    int openConnectionCount() const;
    // Run the event loop until the condition holds or the time-out passes.
    bool waitForConnections(int count, int timeoutMs = 5000);
    bool waitForFrames(int connection, int count, int timeoutMs = 5000);
    bool waitForClosed(int connection, int timeoutMs = 5000);

signals:
    void clientConnected(int connection);
    void frameReceived(int connection, const QString& frame);
    void clientDisconnected(int connection);

private:
    void onNewConnection();
    void ping();

    QWebSocketServer* m_server = nullptr;
    QList<SConnection> m_connections;
    QTimer m_pingTimer;
    bool m_pinging = true;
    bool m_confirm = true;
    std::function<bool(const QUrl&)> m_admit;
};

} // namespace PN::Test
