// The fake push channel as a real WebSocket client sees it over loopback.
#include "support/FakePushChannel.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <memory>

using namespace PN::Test;

namespace {

// A client that keeps every text frame it receives.
struct SClient
{
    SClient()
    {
        // Connected before open() is called, so the greeting that follows the handshake cannot be
        // missed. The lambda holds this, so the object must stay where it is; the QWebSocket
        // member already rules out copies.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& frame) { frames.append(frame); });
    }
    bool open(const QUrl& url)
    {
        socket.open(url);
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // Counts frames whose whole text is equal, so it suits frames with a fixed text.
    int count(const QString& frame) const { return int(frames.count(frame)); }
    int pings() const
    {
        int n = 0;
        // Pings are recognised by their beginning because the message value after it varies.
        for (const QString& frame : frames)
            n += frame.startsWith(QStringLiteral("{\"type\":\"ping\",\"message\":")) ? 1 : 0;
        return n;
    }

    QWebSocket socket;
    QStringList frames;
};

// Replaces the whole query of its copy of the URL, so a query that was there before is lost.
QUrl withToken(QUrl url, const QString& token)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), token);
    url.setQuery(query);
    return url;
}

} // namespace

class TestFakePushChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePushChannel> m_channel;

private slots:
    void init()
    {
        m_channel = std::make_unique<FakePushChannel>();
        // Short enough for a test to see several pings, or their absence, within a fraction of a
        // second.
        m_channel->setPingInterval(50);
        QVERIFY(m_channel->start());
        QVERIFY(m_channel->url().toString().endsWith(QStringLiteral("/websockets")));
    }
    void cleanup() { m_channel.reset(); }

    void framesAreTheChannelsOwn()
    {
        const QString subscribe = FakePushChannel::subscribeCommand();
        QCOMPARE(subscribe, QStringLiteral("{\"command\":\"subscribe\",\"identifier\":\"{\\\"channel\\\":\\\"ProjectChannel\\\"}\"}"));
        // The length pins the escaping as well: each of the four inner quotes takes a backslash,
        // which is part of the 71 bytes.
        QCOMPARE(subscribe.toUtf8().size(), 71);
        QVERIFY(FakePushChannel::welcomeFrame().contains(QStringLiteral("\"welcome\"")));
        QVERIFY(FakePushChannel::confirmFrame().contains(QStringLiteral("\"confirm_subscription\"")));
        QVERIFY(FakePushChannel::pingFrame(1).contains(QStringLiteral("\"ping\"")));
        // A change notice names the channel in its escaped form and nothing that
        // a client takes for a ping or a greeting.
        const QString notice = FakePushChannel::projectListChangedFrame();
        QVERIFY(notice.contains(QStringLiteral("\\\"ProjectChannel\\\"")));
        for (const char* word : {"\"ping\"", "\"welcome\"", "\"confirm_subscription\""})
            QVERIFY(!notice.contains(QString::fromUtf8(word)));
    }

    // Greeting on connect, confirmation of the subscribe command, the URL with
    // its token as opened, and pings until they are switched off.
    void subscribedClientIsGreetedConfirmedAndPinged()
    {
        SClient client;
        // The token contains + and /, characters that are easily changed in a query; the server
        // must read back the same text.
        QVERIFY(client.open(withToken(m_channel->url(), QStringLiteral("a+b/c"))));
        // The client can be connected before the server has listed the connection, so at(0) needs
        // this wait.
        QVERIFY(m_channel->waitForConnections(1));
        QCOMPARE(QUrlQuery(m_channel->connections().at(0).requestUrl).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded),
                 QStringLiteral("a+b/c"));
        QCOMPARE(m_channel->connections().at(0).requestUrl.path(), QStringLiteral("/websockets"));
        QTRY_VERIFY(!client.frames.isEmpty());
        QCOMPARE(client.frames.first(), FakePushChannel::welcomeFrame());

        client.socket.sendTextMessage(FakePushChannel::subscribeCommand());
        // The client can see the confirmation only after the server has handled the command, so
        // the two checks that follow need no wait of their own.
        QTRY_COMPARE(client.count(FakePushChannel::confirmFrame()), 1);
        QVERIFY(m_channel->connections().at(0).subscribed);
        QCOMPARE(m_channel->connections().at(0).received, QStringList{FakePushChannel::subscribeCommand()});

        // Two pings show that they repeat.
        QTRY_VERIFY(client.pings() >= 2);
        m_channel->setPinging(false);
        // Every ping sent before the switch arrives ahead of this marker.
        m_channel->sendToAll(QStringLiteral("marker"));
        QTRY_COMPARE(client.count(QStringLiteral("marker")), 1);
        // Taken after the marker has arrived. Counted earlier, pings still on their way would look
        // like pings sent after the switch.
        const int pings = client.pings();
        QTest::qWait(300);   // six intervals
        QCOMPARE(client.pings(), pings);
        m_channel->setPinging(true);
        QTRY_VERIFY(client.pings() > pings);
    }

    void firstFrameOtherThanSubscribeIsNotConfirmed()
    {
        SClient client;
        QVERIFY(client.open(m_channel->url()));
        QVERIFY(m_channel->waitForConnections(1));
        // Lacks the identifier, so it is not the subscribe command. It decides the matter: the
        // correct command sent next is no longer the first frame and must not subscribe the
        // client.
        client.socket.sendTextMessage(QStringLiteral("{\"command\":\"subscribe\"}"));
        client.socket.sendTextMessage(FakePushChannel::subscribeCommand());
        // Waits until connection 0 has delivered 2 frames; with one, the correct command might not
        // have been looked at yet.
        QVERIFY(m_channel->waitForFrames(0, 2));
        QVERIFY(!m_channel->connections().at(0).subscribed);
        QCOMPARE(client.count(FakePushChannel::confirmFrame()), 0);
    }

    void changeNoticeReachesEveryOpenClient()
    {
        SClient first, second;
        QVERIFY(first.open(m_channel->url()));
        QVERIFY(second.open(m_channel->url()));
        QVERIFY(m_channel->waitForConnections(2));
        m_channel->sendProjectListChanged();
        QTRY_COMPARE(first.count(FakePushChannel::projectListChangedFrame()), 1);
        QTRY_COMPARE(second.count(FakePushChannel::projectListChangedFrame()), 1);
    }

    void closesFromEitherSide()
    {
        SClient closedByServer, closingClient;
        QVERIFY(closedByServer.open(m_channel->url()));
        QVERIFY(m_channel->waitForConnections(1));
        // Has to exist before closeAll(), or the signal could be missed.
        QSignalSpy disconnected(&closedByServer.socket, &QWebSocket::disconnected);
        m_channel->closeAll(QWebSocketProtocol::CloseCodeGoingAway);
        QTRY_COMPARE(disconnected.count(), 1);
        QCOMPARE(closedByServer.socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
        QVERIFY(m_channel->waitForClosed(0));

        QVERIFY(closingClient.open(m_channel->url()));
        // Closed connections stay in the list, so the second client is number 2 in the total and
        // has index 1, while just one connection is open.
        QVERIFY(m_channel->waitForConnections(2));
        QCOMPARE(m_channel->openConnectionCount(), 1);
        closingClient.socket.close(QWebSocketProtocol::CloseCodeNormal);
        QVERIFY(m_channel->waitForClosed(1));
        // 1000 is the number of CloseCodeNormal, the code the client closed with.
        QCOMPARE(m_channel->connections().at(1).clientCloseCode, 1000);
        QCOMPARE(m_channel->openConnectionCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFakePushChannel)
#include "test_fake_push_channel.moc"
