// The transport: user agent, time-outs, and the proxy modes through real
// proxies on loopback (tinyproxy for HTTP, microsocks for SOCKS5).
#include "support/ServerFixture.h"

#include "core/common/Version.h"
#include "core/logging/Log.h"
#include "core/server/CPingRequest.h"
#include "core/server/CNetworkAccessManager.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "support/CMemorySecretStore.h"
#include "support/SecretsLoaded.h"

#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

// Binding without a port number makes the system pick an unused one. The probe closes when it goes
// out of scope on return, which frees the number for the proxy process to bind. A result of 0
// means that listening failed.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// A started process is not yet a listening one, so this connects again and again, with a new
// socket and up to 100 ms per attempt, until one connection succeeds or 5 seconds have passed.
bool waitForPort(quint16 port)
{
    return QTest::qWaitFor([port] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(100);
    }, 5000);
}

// A proxy process on loopback that lives as long as this object.
class CProxyProcess
{
public:
    ~CProxyProcess() { stop(); }

    // Returns true only once the proxy accepts connections, so a test can send requests straight
    // away. A missing tinyproxy binary shows up as false from waitForStarted().
    bool startHttp(const QString& dir)
    {
        port = freePort();
        const QString config = dir + QStringLiteral("/tinyproxy.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Info\n")
                       .arg(port).toUtf8());
        // Closing flushes the buffered text to disk; tinyproxy reads the file as soon as it
        // starts.
        file.close();
        // With -d tinyproxy stays in the foreground. Otherwise it would detach, and stop() would
        // kill only the process that launched it.
        process.start(QStringLiteral("/usr/bin/tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config});
        return process.waitForStarted() && waitForPort(port);
    }

    // An empty user leaves out -u and -P, which gives a proxy that asks for no credentials; with a
    // user, microsocks demands exactly this pair.
    bool startSocks(const QString& user = QString(), const QString& password = QString())
    {
        port = freePort();
        QStringList arguments{QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port)};
        if (!user.isEmpty())
            arguments << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
        process.start(QStringLiteral("/usr/bin/microsocks"), arguments);
        return process.waitForStarted() && waitForPort(port);
    }

    // May be called more than once: the state check makes the destructor's call do nothing after
    // an explicit stop. Waiting for the process to end matters to callers that go on to test
    // against a dead proxy, because its port must be closed by then.
    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    QProcess process;
    quint16 port = 0;
};

// A file that cannot be opened reads as empty, so the tests that poll the log simply try again
// until the expected text is there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// All tests share one fixture, with its server, settings and network access manager, while init()
// puts the proxy settings back before each of them. Most tests follow one pattern: write settings,
// apply them, send a ping, then judge the route by what the server received. The Via header
// reveals an HTTP proxy, and a request count of 0 shows that nothing got through.
class TestNetworkAccessManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void userAgentOnEveryOperation();
    void unknownVerbSendsNothing();
    void timeoutAbortsTheReply();
    void defaultSettingsMeanNoProxy();
    void manualProxySettings_data();
    void manualProxySettings();
    void httpProxyCarriesTheRequests();
    void socksProxyCarriesTheRequests();
    void systemProxyFromTheEnvironment();
    void proxyPasswordArrivesFromTheSecretStore();

private:
    void setProxy(int mode, int type, const QString& host, int port);
    ResultPtr ping();

    std::unique_ptr<ServerFixture> m_fixture;
    QString m_logPath;
};

void TestNetworkAccessManager::initTestCase()
{
    m_fixture = std::make_unique<ServerFixture>();
    m_logPath = m_fixture->dir.filePath(QStringLiteral("test.log"));
    setLogFile(m_logPath);
}

// Runs before every test function and every data row, so a proxy or scripted reply from one does
// not reach the next. User name and password are not reset here, which is why tests that set the
// shared password clear it at their end.
void TestNetworkAccessManager::init()
{
    m_fixture->server.clearRequests();
    m_fixture->server.clearAllReplies();
    setProxy(0, 0, QString(), 8080);
    m_fixture->settings->setting(ProxyAuthenticate)->setValue(false);
}

// The tests use mode 0 for no proxy, 1 for the system proxy and 2 for the manual one; types 0 and
// 2 mean HTTP, 1 means SOCKS5. All four values are written before the single apply, so the manager
// never applies a half-written combination from here. Credentials are not parameters: tests that
// need them write them before calling this.
void TestNetworkAccessManager::setProxy(int mode, int type, const QString& host, int port)
{
    m_fixture->settings->setting(ProxySetting)->setValue(mode);
    m_fixture->settings->setting(ProxyType)->setValue(type);
    m_fixture->settings->setting(ProxyServer)->setValue(host);
    m_fixture->settings->setting(ProxyPort)->setValue(port);
    m_fixture->nam->applyProxySettings();
}

// Clearing first makes requestCount() and lastRequest() speak of this ping alone, so a count of 0
// afterwards proves that it did not reach the server.
ResultPtr TestNetworkAccessManager::ping()
{
    m_fixture->server.clearRequests();
    return m_fixture->run(new CPingRequest, 5000);
}

void TestNetworkAccessManager::userAgentOnEveryOperation()
{
    const QByteArray expected = QStringLiteral("Mozilla/5.0 (Linux) Pendulo_Desktop/%1").arg(Util::applicationVersion()).toUtf8();
    CNetworkAccessManager& nam = *m_fixture->nam;
    QNetworkRequest request(m_fixture->server.url(QStringLiteral("ping")));
    // The request brings its own user agent to show that the manager replaces it, rather than
    // filling it in only when absent.
    request.setRawHeader("User-Agent", "SomethingElse/1.0");

    // Covers the named methods and the numeric send() alike, since each could reach the network by
    // its own path. The lambdas only start the operation; the loop owns the reply they return.
    const QList<std::function<QNetworkReply*()>> operations{
        [&] { return nam.get(request); },
        [&] { return nam.put(request, "a=1"); },
        [&] { return nam.post(request, "a=1"); },
        [&] { return nam.head(request); },
        [&] { return nam.send(5, request, QByteArray()); },
        [&] { return nam.send(2, request, QByteArray()); },
    };
    for (const auto& operation : operations) {
        m_fixture->server.clearRequests();
        std::unique_ptr<QNetworkReply> reply(operation());
        QVERIFY(reply);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
        QCOMPARE(m_fixture->server.requestCount(), 1);
        QCOMPARE(m_fixture->server.lastRequest().header("User-Agent"), expected);
    }
}

void TestNetworkAccessManager::unknownVerbSendsNothing()
{
    const QNetworkRequest request(m_fixture->server.url(QStringLiteral("ping")));
    // 0 and 6 are refused with a null reply, whereas 2 and 5 are accepted in
    // userAgentOnEveryOperation().
    QCOMPARE(m_fixture->nam->send(0, request, QByteArray()), nullptr);
    QCOMPARE(m_fixture->nam->send(6, request, QByteArray()), nullptr);
    // Runs the event loop for a while, so that a request sent by mistake would have time to
    // arrive. Without it the count would be 0 in any case.
    QTest::qWait(100);
    QCOMPARE(m_fixture->server.requestCount(), 0);
}

void TestNetworkAccessManager::timeoutAbortsTheReply()
{
    // The server takes the request but never answers, which leaves the time-out as the only thing
    // that can finish the reply.
    m_fixture->server.setReply("GET", QStringLiteral("/ping"), SScriptedReply::noAnswer());
    const QNetworkRequest request(m_fixture->server.url(QStringLiteral("ping")));

    std::unique_ptr<QNetworkReply> reply(m_fixture->nam->get(request));
    m_fixture->nam->setReplyTimeout(reply.get(), 200);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    // This is the error an aborted reply reports. The missing status code then confirms that no
    // HTTP response had come in.
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());

    // A reply deleted before its time-out is not touched afterwards.
    QNetworkReply* early = m_fixture->nam->get(request);
    // The 100 ms time-out is still pending when the reply is deleted on the next line. The 300 ms
    // wait below outlasts it, so a time-out that still used the old pointer would strike while the
    // test is running.
    m_fixture->nam->setReplyTimeout(early, 100);
    delete early;
    // A null reply must be accepted and ignored.
    m_fixture->nam->setReplyTimeout(nullptr, 10);
    QTest::qWait(300);
    m_fixture->server.closeHeldConnections();
}

void TestNetworkAccessManager::defaultSettingsMeanNoProxy()
{
    QSignalSpy changed(m_fixture->nam.get(), &CAbstractNetworkAccessManager::proxyServerChanged);
    m_fixture->nam->applyProxySettings();
    // init() has already applied mode 0, yet a signal is expected again: without a proxy every
    // apply announces itself, unlike the manual mode, where repeating unchanged settings stays
    // silent.
    QCOMPARE(changed.count(), 1);
    // The signal carries a default-constructed proxy, whose type is DefaultProxy, while the
    // application-wide proxy is explicitly NoProxy. The two checks therefore expect different
    // values.
    QCOMPARE(changed.first().at(0).value<QNetworkProxy>(), QNetworkProxy());
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(m_logPath).contains("Resetting proxy server"), 5000);
    const ResultPtr result = ping();
    QVERIFY(result && result->success);
    QVERIFY(!m_fixture->server.lastRequest().hasHeader("Via"));
}

void TestNetworkAccessManager::manualProxySettings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("authenticate");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<int>("expectedPort");
    QTest::addColumn<QString>("expectedUser");

    QTest::newRow("type 0 is HTTP") << 0 << 3128 << false << int(QNetworkProxy::HttpProxy) << 3128 << QString();
    QTest::newRow("type 2 is HTTP") << 2 << 3128 << false << int(QNetworkProxy::HttpProxy) << 3128 << QString();
    QTest::newRow("type 1 is SOCKS5") << 1 << 1080 << false << int(QNetworkProxy::Socks5Proxy) << 1080 << QString();
    // The port is cut to its low 16 bits: 70000 - 65536 = 4464.
    QTest::newRow("port truncated to 16 bits") << 0 << 70000 << false << int(QNetworkProxy::HttpProxy) << 4464 << QString();
    QTest::newRow("credentials when authenticating") << 1 << 1080 << true << int(QNetworkProxy::Socks5Proxy) << 1080
                                                     << QStringLiteral("proxy-user");
}

void TestNetworkAccessManager::manualProxySettings()
{
    QFETCH(int, type);
    QFETCH(int, port);
    QFETCH(bool, authenticate);
    QFETCH(int, expectedType);
    QFETCH(int, expectedPort);
    QFETCH(QString, expectedUser);

    // User name and password are filled in every row; only the flag decides.
    m_fixture->settings->setting(ProxyUsername)->setValue(QStringLiteral("proxy-user"));
    m_fixture->settings->setting(ProxyPassword)->setValue(QStringLiteral("proxy-secret"));
    m_fixture->settings->setting(ProxyAuthenticate)->setValue(authenticate);

    // Created after the credentials are written, so it counts only what setProxy() causes. No
    // request is sent in this test, so the host name need not resolve.
    QSignalSpy changed(m_fixture->nam.get(), &CAbstractNetworkAccessManager::proxyServerChanged);
    setProxy(2, type, QStringLiteral("proxy.pendulo.example"), port);
    QCOMPARE(changed.count(), 1);
    const QNetworkProxy proxy = m_fixture->nam->proxy();
    QCOMPARE(int(proxy.type()), expectedType);
    QCOMPARE(proxy.hostName(), QStringLiteral("proxy.pendulo.example"));
    QCOMPARE(int(proxy.port()), expectedPort);
    QCOMPARE(proxy.user(), expectedUser);
    QCOMPARE(proxy.password(), authenticate ? QStringLiteral("proxy-secret") : QString());
    QCOMPARE(QNetworkProxy::applicationProxy(), proxy);
    QCOMPARE(changed.first().at(0).value<QNetworkProxy>(), proxy);

    // Unchanged settings: nothing logged, nothing announced.
    m_fixture->nam->applyProxySettings();
    QCOMPARE(changed.count(), 1);
    m_fixture->settings->setting(ProxyPassword)->setValue(QString());
}

void TestNetworkAccessManager::httpProxyCarriesTheRequests()
{
    CProxyProcess proxy;
    QVERIFY(proxy.startHttp(m_fixture->dir.path()));

    setProxy(2, 0, QStringLiteral("127.0.0.1"), proxy.port);
    ResultPtr result = ping();
    QVERIFY(result && result->success);
    // The server is on loopback and would answer a direct request just as well, so success alone
    // proves nothing. The Via header, added by the proxy, shows the route.
    QVERIFY2(m_fixture->server.lastRequest().header("Via").contains("tinyproxy"),
             m_fixture->server.lastRequest().header("Via").constData());
    QTRY_VERIFY_WITH_TIMEOUT(readFile(m_logPath).contains(
                                 QStringLiteral("Setting application-wide proxy server to 127.0.0.1:%1").arg(proxy.port).toUtf8()),
                             5000);

    // A change applies to the very next request: straight to the server again.
    setProxy(0, 0, QString(), 8080);
    result = ping();
    QVERIFY(result && result->success);
    QVERIFY(!m_fixture->server.lastRequest().hasHeader("Via"));

    // And back through a proxy that is no longer there: the request fails.
    setProxy(2, 0, QStringLiteral("127.0.0.1"), proxy.port);
    // Stopped only after the settings point at it, so the manager keeps a proxy address where
    // nobody listens.
    proxy.stop();
    result = ping();
    QVERIFY(result);
    QVERIFY(!result->success);
    QCOMPARE(result->responseCode, 0);
    // Shows that there is no silent fallback to a direct connection, which would have reached the
    // server.
    QCOMPARE(m_fixture->server.requestCount(), 0);
}

void TestNetworkAccessManager::socksProxyCarriesTheRequests()
{
    CProxyProcess socks;
    QVERIFY(socks.startSocks(QStringLiteral("sockuser"), QStringLiteral("sock+pass")));

    m_fixture->settings->setting(ProxyUsername)->setValue(QStringLiteral("sockuser"));
    m_fixture->settings->setting(ProxyPassword)->setValue(QStringLiteral("sock+pass"));
    m_fixture->settings->setting(ProxyAuthenticate)->setValue(true);
    setProxy(2, 1, QStringLiteral("127.0.0.1"), socks.port);
    ResultPtr result = ping();
    QVERIFY(result);
    // SOCKS leaves no Via header, so this success does not yet show the route. The wrong password
    // further down does: a direct connection would not care about it.
    QVERIFY2(result->success, qPrintable(result->errorDescription));
    QCOMPARE(m_fixture->server.requestCount(), 1);

    // Wrong credentials: the proxy refuses and nothing reaches the server.
    m_fixture->settings->setting(ProxyPassword)->setValue(QStringLiteral("wrong"));
    // Only the password changed, so a plain apply is enough, and it must not be mistaken for
    // unchanged settings.
    m_fixture->nam->applyProxySettings();
    result = ping();
    QVERIFY(result);
    QVERIFY(!result->success);
    QCOMPARE(result->responseCode, 0);
    QCOMPARE(m_fixture->server.requestCount(), 0);
    m_fixture->settings->setting(ProxyPassword)->setValue(QString());
}

void TestNetworkAccessManager::systemProxyFromTheEnvironment()
{
    CProxyProcess proxy;
    QVERIFY(proxy.startHttp(m_fixture->dir.path()));
    const QByteArray address = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port).toUtf8();
    qputenv("http_proxy", address);
    qputenv("https_proxy", address);
    // An exclusion list could name the loopback address and so bypass the proxy.
    qunsetenv("no_proxy");

    QSignalSpy changed(m_fixture->nam.get(), &CAbstractNetworkAccessManager::proxyServerChanged);
    setProxy(1, 0, QString(), 8080);
    // The lookup has happened inside setProxy(), so the variables can go. Removing them before the
    // first check matters, because a failing check returns at once and would leave them set for
    // later tests.
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    QCOMPARE(changed.count(), 1);
    const QNetworkProxy system = changed.first().at(0).value<QNetworkProxy>();
    QCOMPARE(system.hostName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(int(system.port()), int(proxy.port));
    QCOMPARE(m_fixture->nam->proxy(), system);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(m_logPath).contains(
                                 QStringLiteral("Setting application-wide proxy server to system server 127.0.0.1:%1")
                                     .arg(proxy.port).toUtf8()),
                             5000);
    const ResultPtr result = ping();
    QVERIFY(result && result->success);
    QVERIFY(m_fixture->server.lastRequest().header("Via").contains("tinyproxy"));
}

// The program applies the proxy settings before the secret store has answered:
// the password is taken once it arrives.
void TestNetworkAccessManager::proxyPasswordArrivesFromTheSecretStore()
{
    const auto secrets = std::make_shared<PN::Test::CMemorySecretStore>();
    const QString path = m_fixture->dir.filePath(QStringLiteral("proxy-start.ini"));
    {
        // Writes the settings file and the secret the way an earlier run would have left them. The
        // inner scope destroys this list before a second one opens the same path.
        CSettingList earlier(path, secrets);
        QVERIFY(PN::Test::loadSecretsAndWait(earlier));
        earlier.setting(ProxySetting)->setValue(2);
        earlier.setting(ProxyServer)->setValue(QStringLiteral("proxy.pendulo.example"));
        earlier.setting(ProxyAuthenticate)->setValue(true);
        earlier.setting(ProxyUsername)->setValue(QStringLiteral("proxy-user"));
        earlier.setting(ProxyPassword)->setValue(QStringLiteral("stored-secret"));
    }
    const auto settings = std::make_shared<CSettingList>(path, secrets);
    CNetworkAccessManager nam{CNetworkAccessManager::Deps(settings)};
    // Starts loading without waiting, unlike loadSecretsAndWait() above, so the apply that follows
    // finds no password yet.
    settings->loadSecrets();
    nam.applyProxySettings();
    QCOMPARE(nam.proxy().password(), QString());
    // The polling runs the event loop, which lets the secret arrive. Nothing calls
    // applyProxySettings() again, so the manager must pick the password up by itself.
    QTRY_COMPARE(nam.proxy().password(), QStringLiteral("stored-secret"));
    QCOMPARE(nam.proxy().user(), QStringLiteral("proxy-user"));
}

// Provides a QCoreApplication, which gives network, processes and timers their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestNetworkAccessManager)
#include "test_network_access_manager.moc"
