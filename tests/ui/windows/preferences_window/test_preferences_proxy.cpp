// The proxy tab on the program's real services: the mode, type and password
// box are written at once; the text fields together, 10 s after the last key,
// on focus-out and on close; the manual proxy is then used (tinyproxy on
// loopback); the password stays masked, out of the settings file and the log.
#include "PreferencesFixture.h"

#include "core/server/CAbstractNetworkAccessManager.h"
#include "support/FakeAnalyticsEndpoint.h"
#include "support/LogCapture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

// tinyproxy on loopback for as long as this object lives.
class CTinyProxy
{
public:
    // Runs also when a failed check leaves a test early, so no proxy process outlives its test.
    // Waiting after the kill lets the process end before the QProcess member is destroyed.
    ~CTinyProxy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    // Returns true only once the proxy accepts connections, so a test can use the port straight
    // away. The configuration is written into dir, which must already exist.
    bool start(const QString& dir)
    {
        {
            // Listening without a port number makes the system choose a free one. The inner block
            // closes the probe before tinyproxy starts; while it was still listening, tinyproxy
            // could not bind the same port.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost)) return false;
            port = probe.serverPort();
        }
        const QString config = dir + QStringLiteral("/tinyproxy.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n").arg(port).toUtf8());
        file.close();
        // With -d tinyproxy stays in the foreground. Otherwise it would detach, and the destructor
        // would no longer hold the process that does the serving.
        process.start(QStringLiteral("/usr/bin/tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config});
        // waitForStarted only tells that the program was launched, not that it listens yet. The
        // connection is therefore tried again and again, up to 100 ms each, for about 5 s.
        return process.waitForStarted() && QTest::qWaitFor([this] {
                   QTcpSocket socket;
                   socket.connectToHost(QHostAddress::LocalHost, port);
                   return socket.waitForConnected(100);
               }, 5000);
    }

    QProcess process;
    // Stays 0 until start has chosen a port; read it only after start has succeeded.
    quint16 port = 0;
};

void clickButton(QAbstractButton* button)
{
    // Aims at the indicator near the left edge. The centre of a button stretched by its layout can
    // lie to the right of its text, where check boxes and radio buttons ignore clicks.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void typeInto(QLineEdit* edit, const QString& text)
{
    // Taking the focus makes the field that had it lose it, which applies that field's text. The
    // new text replaces the old one because everything is selected first, and it stays unapplied
    // since no Return or focus-out follows. An empty text sends no keys and so leaves the old
    // content in place.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Looks through all events received so far for one that matches both values. A missing property
// reads as an empty string and simply doesn't match, so the function can be polled while events
// are still arriving.
bool hasEvent(FakeAnalyticsEndpoint& endpoint, const QString& type, const QString& title)
{
    for (const QJsonObject& event : endpoint.events()) {
        const QJsonObject properties = event.value(QStringLiteral("properties")).toObject();
        if (properties.value(QStringLiteral("controlType")).toString() == type &&
            properties.value(QStringLiteral("title")).toString() == title)
            return true;
    }
    return false;
}

const QStringList kManualControls{QStringLiteral("c_proxyTypeLabel"), QStringLiteral("c_proxyType"), QStringLiteral("c_proxyServerLabel"), QStringLiteral("c_proxyServer"),
                                  QStringLiteral("c_proxyPortSeparatorLabel"), QStringLiteral("c_proxyPort"), QStringLiteral("c_proxyAuthenticate")};
// These need two conditions, manual mode and the password box ticked, whereas kManualControls
// depends on the mode alone. Hence the two separate lists.
const QStringList kCredentialControls{QStringLiteral("c_proxyUsernameLabel"), QStringLiteral("c_proxyUsername"), QStringLiteral("c_proxyPasswordLabel"),
                                      QStringLiteral("c_proxyPassword")};

} // namespace

class TestPreferencesProxy : public QObject
{
    Q_OBJECT

    void showProxyTab(PreferencesFixture& f)
    {
        f.showWindow();
        // Focus changes are delivered only to the active window, and many of the checks rely on a
        // focus-out applying a text field.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get(), 10000));
        f.find<QTabWidget>("c_tabWidget")->setCurrentIndex(5);
    }

    // Not the opposite of disabled(): for a mixture of enabled and disabled controls both return
    // false, so each check covers the whole list.
    bool enabled(PreferencesFixture& f, const QStringList& names)
    {
        for (const QString& name : names)
            if (!f.window->findChild<QWidget*>(name)->isEnabled()) return false;
        return true;
    }
    bool disabled(PreferencesFixture& f, const QStringList& names)
    {
        for (const QString& name : names)
            if (f.window->findChild<QWidget*>(name)->isEnabled()) return false;
        return true;
    }

    FakeAnalyticsEndpoint m_analytics;

private slots:
    void initTestCase()
    {
        QVERIFY(m_analytics.start());
        // initTestCase runs before the other slots, so the variable is in place before any fixture
        // is built.
        qputenv("PN_USAGE_ANALYTICS_URL", m_analytics.baseUrl().toUtf8());
    }

    void manualProxyIsWrittenAndUsed()
    {
        PreferencesFixture f;
        // Declared after the fixture, the proxy is destroyed first, while the fixture's directory
        // with its configuration still exists.
        CTinyProxy proxy;
        QVERIFY(proxy.start(f.app.dir.path()));
        showProxyTab(f);
        QVERIFY(f.find<QRadioButton>("c_noProxy")->isChecked());
        QVERIFY(disabled(f, kManualControls + kCredentialControls));

        clickButton(f.find<QRadioButton>("c_manualProxy"));
        // The stored modes follow the radio buttons: 0 for c_noProxy, 1 for c_autoDetectProxy and
        // 2 for c_manualProxy.
        QCOMPARE(f.iniValue(QStringLiteral("proxy-setting")).toInt(), 2);
        QVERIFY(enabled(f, kManualControls));
        QVERIFY(disabled(f, kCredentialControls));

        // The port is applied when the focus moves on; the server after 10 s without a key.
        typeInto(f.find<QLineEdit>("c_proxyPort"), QString::number(proxy.port));
        auto* server = f.find<QLineEdit>("c_proxyServer");
        typeInto(server, QStringLiteral("127.0.0.1"));
        QCOMPARE(f.setting(ProxyPort)->value().toInt(), int(proxy.port));
        QCOMPARE(f.setting(ProxyServer)->value().toString(), QString());
        // The timeout must be well above the 10 s typing delay, since nothing moves the focus away
        // from the server field here.
        QTRY_COMPARE_WITH_TIMEOUT(f.iniValue(QStringLiteral("proxy-server")).toString(), QStringLiteral("127.0.0.1"),
                                  20000);
        QCOMPARE(f.app.manager->networkAccessManager()->proxy().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(f.app.manager->networkAccessManager()->proxy().port(), proxy.port);

        // The sign-in goes through the proxy.
        f.app.signIn();
        const auto signIns = f.app.server.requests("POST", QStringLiteral("/sessions"));
        QCOMPARE(signIns.size(), 1);
        // A proxy adds a Via header to what it forwards, so its presence at the server proves the
        // route taken. The sign-out below must arrive without one.
        QVERIFY2(signIns.first().header("Via").contains("tinyproxy"), signIns.first().header("Via").constData());

        // Back to no proxy: written and applied at once.
        clickButton(f.find<QRadioButton>("c_noProxy"));
        QCOMPARE(f.iniValue(QStringLiteral("proxy-setting")).toInt(), 0);
        QVERIFY(disabled(f, kManualControls));
        f.app.signOut();
        const auto signOuts = f.app.server.requests("DELETE", QStringLiteral("/sessions/me"));
        QCOMPARE(signOuts.size(), 1);
        QVERIFY(signOuts.first().header("Via").isEmpty());
    }

    void manualProxyWithoutServerKeepsTheCurrentOne()
    {
        PreferencesFixture f;
        showProxyTab(f);
        const auto network = f.app.manager->networkAccessManager();
        // Kept as the reference: as long as no host is known, the current proxy must stay equal to
        // this value.
        const QNetworkProxy direct = network->proxy();
        QSignalSpy changed(network.get(), &CAbstractNetworkAccessManager::proxyServerChanged);
        LogCapture log;

        // "Manual" chosen, the server not typed yet: the mode is stored, the
        // connection stays direct and the server reachable.
        clickButton(f.find<QRadioButton>("c_manualProxy"));
        QCOMPARE(f.iniValue(QStringLiteral("proxy-setting")).toInt(), 2);
        QCOMPARE(network->proxy(), direct);
        QCOMPARE(changed.count(), 0);
        // A line ending in ":8080" with nothing before the colon would mean that a proxy with an
        // empty host had been applied.
        QCOMPARE(log.count(QStringLiteral("Setting application-wide proxy server to :8080")), 0);
        f.app.signIn();
        const auto signIns = f.app.server.requests("POST", QStringLiteral("/sessions"));
        QCOMPARE(signIns.size(), 1);
        QVERIFY(signIns.first().header("Via").isEmpty());
        QVERIFY(f.app.manager->availabilityChecker()->isAvailable());

        // With a host the proxy is applied; emptying the host again keeps it.
        auto* port = f.find<QLineEdit>("c_proxyPort");
        auto* server = f.find<QLineEdit>("c_proxyServer");
        typeInto(port, QStringLiteral("3128"));
        typeInto(server, QStringLiteral("proxy.example.org"));   // the port's focus-out applies it alone
        QCOMPARE(f.setting(ProxyPort)->value().toInt(), 3128);
        // A port alone is stored but not used; without a host the connection doesn't change.
        QCOMPARE(network->proxy(), direct);
        port->setFocus();
        QTRY_COMPARE(network->proxy().hostName(), QStringLiteral("proxy.example.org"));
        // Host and port arrive as one change, so there is a single signal although the two fields
        // were applied separately.
        QCOMPARE(changed.count(), 1);
        server->setFocus();
        server->selectAll();
        // The key press is needed because typeInto with an empty text would leave the host
        // standing.
        QTest::keyClick(server, Qt::Key_Delete);
        port->setFocus();
        QTRY_COMPARE(f.setting(ProxyServer)->value().toString(), QString());
        // Setting and connection now differ on purpose: the stored host is empty while the last
        // usable proxy remains, with no second signal.
        QCOMPARE(network->proxy().hostName(), QStringLiteral("proxy.example.org"));
        QCOMPARE(network->proxy().port(), quint16(3128));
        QCOMPARE(changed.count(), 1);
    }

    void controlsAreNamedByTheirLabels()
    {
        // Declared before the fixture, so it is still running while the fixture shuts down, and
        // its port is known when the settings are prepared.
        CTinyProxy proxy;
        QTemporaryDir dir;
        QVERIFY(proxy.start(dir.path()));
        // The usage events themselves travel through the proxy once it is applied.
        PreferencesFixture f({.prepare = [&proxy](CAbstractSettingList& s) {
            s.setting(ProxyServer)->setValue(QStringLiteral("127.0.0.1"));
            s.setting(ProxyPort)->setValue(int(proxy.port));
        }});
        showProxyTab(f);
        clickButton(f.find<QRadioButton>("c_manualProxy"));
        for (const char* name : {"c_proxyServer", "c_proxyPort"}) {
            auto* edit = f.find<QLineEdit>(name);
            edit->setFocus();
            // Return finishes the edit without changing the text, and that alone must produce the
            // usage event.
            QTest::keyClick(edit, Qt::Key_Return);
        }
        // buddyLabelText gives "Server" for the first field but an empty string for the port, so
        // the title with "Port" shows that the fallback name is used. Events arrive
        // asynchronously, hence the polling.
        for (const auto& [type, title] : {std::pair{"RadioButton", "Preferences Dialog Manual"},
                                          std::pair{"LineEdit", "Preferences Dialog Server Changed"},
                                          std::pair{"LineEdit", "Preferences Dialog Port Changed"}}) {
            QTRY_VERIFY2_WITH_TIMEOUT(hasEvent(m_analytics, QLatin1StringView(type), QLatin1StringView(title)), title,
                                      10000);
        }
    }

    void passwordIsMaskedKeptInTheKeyringAndMaskedInTheLog()
    {
        const QString password = QStringLiteral("n0t-in-the-log");
        // Starting in manual mode leaves the check box as the only condition that still keeps the
        // credential fields disabled.
        PreferencesFixture f({.prepare = [](CAbstractSettingList& s) { s.setting(ProxySetting)->setValue(2); }});
        showProxyTab(f);
        QVERIFY(disabled(f, kCredentialControls));
        clickButton(f.find<QCheckBox>("c_proxyAuthenticate"));
        QCOMPARE(f.iniValue(QStringLiteral("proxy-authenticate")).toString(), QStringLiteral("true"));
        QVERIFY(enabled(f, kCredentialControls));

        auto* passwordEdit = f.find<QLineEdit>("c_proxyPassword");
        QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
        // Capturing starts before the first character is typed, so a leak at any later step would
        // be seen.
        LogCapture log;
        typeInto(f.find<QLineEdit>("c_proxyUsername"), QStringLiteral("ann"));
        typeInto(passwordEdit, password);
        QVERIFY(passwordEdit->displayText() != password);
        f.find<QLineEdit>("c_proxyServer")->setFocus();  // focus-out applies
        QTRY_COMPARE(f.setting(ProxyPassword)->value().toString(), password);
        QCOMPARE(f.iniValue(QStringLiteral("proxy-username")).toString(), QStringLiteral("ann"));

        QFile ini(f.app.settingsPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains(password.toUtf8()));
        QProcess tool;
        // Reads the entry with a separate tool, so the result doesn't depend on the program's own
        // code. This needs a secret service running in the test session.
        tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("application"),
                                                   QStringLiteral("pendulo"), QStringLiteral("setting"),
                                                   QStringLiteral("proxy-password")});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), password);
        QVERIFY(!log.texts().join(QLatin1Char('\n')).contains(password));
        // The mask has 8 characters while the password has 14, so the log doesn't give away its
        // length either. A count of 1 also means it was set once, not once per key.
        QCOMPARE(log.count(QStringLiteral("Setting option 'proxy-password' to '********'")), 1);
    }

    void unappliedTextSurvivesRefills()
    {
        PreferencesFixture f({.prepare = [](CAbstractSettingList& s) { s.setting(ProxySetting)->setValue(2); }});
        showProxyTab(f);
        auto* server = f.find<QLineEdit>("c_proxyServer");
        typeInto(server, QStringLiteral("proxy.example.org"));

        // A wheel turn over the type box changes the type and refills the fields.
        auto* type = f.find<QComboBox>("c_proxyType");
        const QPoint centre = type->rect().center();
        // An angle of -120 is one notch downwards, which moves the box from item 0 to item 1.
        // sendEvent delivers it before returning, so the checks below need no waiting.
        QWheelEvent wheel(centre, type->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(type, &wheel);
        QCOMPARE(type->currentIndex(), 1);
        QCOMPARE(f.iniValue(QStringLiteral("proxy-type")).toInt(), 1);
        QCOMPARE(server->text(), QStringLiteral("proxy.example.org"));
        // The typed host was still pending; changing the type has to store it first, or the refill
        // would put back the old value.
        QCOMPARE(f.setting(ProxyServer)->value().toString(), QStringLiteral("proxy.example.org"));
        QCOMPARE(f.app.manager->networkAccessManager()->proxy().type(), QNetworkProxy::Socks5Proxy);

        // A change of mode, here without a focus change, applies the text before the refill.
        typeInto(server, QStringLiteral("mode.example.org"));
        // click() doesn't move the focus, unlike a mouse click, so it is the mode change itself
        // that must apply the pending text.
        f.find<QRadioButton>("c_autoDetectProxy")->click();
        QCOMPARE(f.iniValue(QStringLiteral("proxy-setting")).toInt(), 1);
        QCOMPARE(server->text(), QStringLiteral("mode.example.org"));
        QCOMPARE(f.iniValue(QStringLiteral("proxy-server")).toString(), QStringLiteral("mode.example.org"));
        f.find<QRadioButton>("c_manualProxy")->click();
        QCOMPARE(f.iniValue(QStringLiteral("proxy-setting")).toInt(), 2);

        // Any setting written elsewhere refreshes the window: the typed text stays.
        typeInto(server, QStringLiteral("elsewhere.example.org"));
        f.setting(PlaySounds)->setValue(false);
        QCOMPARE(server->text(), QStringLiteral("elsewhere.example.org"));

        // The password box likewise; and closing applies what is left.
        typeInto(server, QStringLiteral("other.example.org"));
        // Ticking the box is also what enables the username field; a disabled field could not take
        // the focus or the keys.
        clickButton(f.find<QCheckBox>("c_proxyAuthenticate"));
        QCOMPARE(server->text(), QStringLiteral("other.example.org"));
        typeInto(f.find<QLineEdit>("c_proxyUsername"), QStringLiteral("bob"));
        // The username was typed last and still has the focus, so only the close can apply it
        // without the 10 s wait.
        f.window->close();
        QCOMPARE(f.setting(ProxyUsername)->value().toString(), QStringLiteral("bob"));
        QCOMPARE(f.setting(ProxyServer)->value().toString(), QStringLiteral("other.example.org"));
    }

    void portAndOutOfRangeValues_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("port") << "3128" << 3128;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("highest") << "65535" << 65535;
        // 70000 is above 65535, the highest port. It must be stored as 0 and not wrap round to
        // 70000 - 65536 = 4464.
        QTest::newRow("too large") << "70000" << 0;
    }

    void portAndOutOfRangeValues()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        // Values no version writes: shown as "No proxy" with no type chosen, and nothing breaks.
        PreferencesFixture f({.prepare = [](CAbstractSettingList& s) {
            // Both values are out of range: the modes go from 0 to 2 and the type box has only the
            // items 0 and 1.
            s.setting(ProxySetting)->setValue(7);
            s.setting(ProxyType)->setValue(5);
        }});
        showProxyTab(f);
        QVERIFY(f.find<QRadioButton>("c_noProxy")->isChecked());
        QCOMPARE(f.find<QComboBox>("c_proxyType")->currentIndex(), -1);
        QVERIFY(disabled(f, kManualControls));

        clickButton(f.find<QRadioButton>("c_manualProxy"));
        auto* port = f.find<QLineEdit>("c_proxyPort");
        port->setFocus();
        port->selectAll();
        // The field is cleared with a key because keyClicks types nothing for the "empty" row,
        // which would otherwise test the previous content.
        QTest::keyClick(port, Qt::Key_Delete);
        QTest::keyClicks(port, typed);
        f.find<QLineEdit>("c_proxyServer")->setFocus();
        QTRY_COMPARE(f.setting(ProxyPort)->value().toInt(), stored);
    }
};

QTEST_MAIN(TestPreferencesProxy)
#include "test_preferences_proxy.moc"
