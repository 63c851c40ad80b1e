// Usage events through the real network access manager to the fake analytics
// endpoint on 127.0.0.1.
#include "support/CTestAvailabilityChecker.h"
#include "support/FakeAnalyticsEndpoint.h"
#include "support/LogCapture.h"

#include "core/common/Version.h"
#include "core/logging/crash_reporting/InstallationId.h"
#include "core/server/CNetworkAccessManager.h"
#include "core/server/UserAgent.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "ui/analytics/CUsageEventSender.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

// Reaches the sender through the environment. The log test searches for this text and for its
// base64 form.
const QByteArray testKey = "k3yOfThirtyTwoLettersAndDigits00";

struct SEnvGuard
{
    SEnvGuard(const char* name, const QByteArray& value) : name(name) { qputenv(name, value); }
    ~SEnvGuard() { qunsetenv(name); }
    const char* name;
};

} // namespace

// init() starts an endpoint, points the environment at it and opens both gates, server
// availability being set there explicitly. Tests that post build their sender with makeSender(),
// while the envelope and property tests call static functions and send nothing.
class TestUsageEventSender : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeAnalyticsEndpoint> m_endpoint;
    std::shared_ptr<CSettingList> m_settings;
    std::shared_ptr<CNetworkAccessManager> m_nam;
    std::shared_ptr<CTestAvailabilityChecker> m_availability;

    // The sender shares its settings and availability checker with the test, so a test can change
    // either afterwards and the sender sees it. Changes to the environment are made before this
    // call.
    std::unique_ptr<CUsageEventSender> makeSender()
    {
        return std::make_unique<CUsageEventSender>(CUsageEventSender::Deps(m_settings, m_nam, m_availability));
    }

private slots:
    void initTestCase()
    {
        // Set once for the whole process, before any envelope is built, since envelopes carry it
        // as anonymousId.
        Util::setInstallationId(QStringLiteral("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}"));
    }

    void init()
    {
        m_endpoint = std::make_unique<FakeAnalyticsEndpoint>();
        QVERIFY(m_endpoint->start());
        qputenv("PN_USAGE_ANALYTICS_URL", m_endpoint->baseUrl().toUtf8());
        qputenv("PN_SEGMENT_AUTH_KEY", testKey);
        // The path is the same for each test because m_dir lives as long as the test object; only
        // the list object is new.
        m_settings = std::make_shared<CSettingList>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_nam = std::make_shared<CNetworkAccessManager>(CNetworkAccessManager::Deps(m_settings));
        m_availability = std::make_shared<CTestAvailabilityChecker>();
        // Open by default, so that a test which closes a gate knows it is the only one closed.
        m_availability->setAvailable(true);
    }
    void cleanup()
    {
        // Some tests have already unset a variable themselves; unsetting it again does no harm.
        qunsetenv("PN_USAGE_ANALYTICS_URL");
        qunsetenv("PN_SEGMENT_AUTH_KEY");
        m_endpoint.reset();
    }

    void requestCarriesTheEnvelope()
    {
        auto sender = makeSender();
        const QJsonObject properties{{QStringLiteral("answer"), 42}};
        // The result only says that the event passed the gate. The request runs asynchronously, so
        // its arrival needs the separate wait on the next line.
        QVERIFY(sender->post(CUsageEventSender::envelope(QStringLiteral("Desktop Client Launched"), properties, std::nullopt)));
        QVERIFY(m_endpoint->waitForEvents(1));

        const SRecordedRequest request = m_endpoint->trackRequests().at(0);
        QCOMPARE(request.verb, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/v1/track"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The key alone is encoded, without the colon that joins a user name and a password in
        // ordinary basic authentication.
        QCOMPARE(request.header("Authorization"), QByteArray("Basic ") + testKey.toBase64());
        QCOMPARE(request.header("User-Agent"), Util::userAgent());
        QVERIFY2(request.body.contains("\n    \""), "the body is indented JSON");

        const QJsonObject event = m_endpoint->events().at(0);
        QCOMPARE(event.value(QStringLiteral("event")).toString(), QStringLiteral("Desktop Client Launched"));
        QCOMPARE(event.value(QStringLiteral("properties")).toObject(), properties);
        // Whole seconds in UTC with a literal Z. The pattern is anchored at both ends, so a time
        // ending in 05.123Z or in an offset such as +00:00 does not match.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(event.value(QStringLiteral("timestamp")).toString()).hasMatch());
        QCOMPARE(event.value(QStringLiteral("anonymousId")).toString(), Util::installationId());
        // Without a user the field is left out altogether, not sent as null or as an empty text.
        QVERIFY(!event.contains(QStringLiteral("userId")));

        const QJsonObject context = event.value(QStringLiteral("context")).toObject();
        const QJsonObject app = context.value(QStringLiteral("app")).toObject();
        QCOMPARE(app.value(QStringLiteral("name")).toString(), QStringLiteral("Pendulo-Desktop"));
        QCOMPARE(app.value(QStringLiteral("version")).toString(), Util::shortVersion());
        // The app version has three parts and the library version below has four, as in 1.2.3 and
        // 1.2.3.4. Counting the dots catches the two being swapped.
        QCOMPARE(app.value(QStringLiteral("version")).toString().count(QLatin1Char('.')), 2);
        // toInt() gives 0 for a missing value or a text, which would pass the next comparison if
        // the build number were 0. Checking the type first rules that out.
        QVERIFY(app.value(QStringLiteral("build")).isDouble());
        QCOMPARE(app.value(QStringLiteral("build")).toInt(), Util::buildNumber());
        const QJsonObject library = context.value(QStringLiteral("library")).toObject();
        QCOMPARE(library.value(QStringLiteral("name")).toString(), QStringLiteral("Pendulo-Desktop"));
        QCOMPARE(library.value(QStringLiteral("version")).toString(), Util::applicationVersion());
        QCOMPARE(library.value(QStringLiteral("version")).toString().count(QLatin1Char('.')), 3);
        QCOMPARE(context.value(QStringLiteral("os")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Linux"));
        QCOMPARE(context.value(QStringLiteral("device")).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("desktop"));
        QCOMPARE(context.value(QStringLiteral("userAgent")).toString(), QString::fromLocal8Bit(Util::userAgent()));
        // The text "true", not a JSON boolean.
        QVERIFY(context.value(QStringLiteral("direct")).isString());
        QCOMPARE(context.value(QStringLiteral("direct")).toString(), QStringLiteral("true"));
    }

    void signedInUserIsNamed()
    {
        // Building an envelope is static and sends nothing, so the numeric id 4711 can be checked
        // in its prefixed form without a sender.
        const QJsonObject event = CUsageEventSender::envelope(QStringLiteral("Time Tracked"), {}, 4711);
        QCOMPARE(event.value(QStringLiteral("userId")).toString(), QStringLiteral("tracker-4711"));
    }

    // A dropped event is not kept: the next allowed one is the only one to arrive.
    void gateDropsEvents_data()
    {
        // Each row closes one gate and leaves the other open, so either of them has to be enough
        // to stop an event.
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("statistics");
        QTest::newRow("server unavailable") << false << true;
        QTest::newRow("statistics off") << true << false;
    }
    void gateDropsEvents()
    {
        QFETCH(bool, available);
        QFETCH(bool, statistics);
        auto sender = makeSender();
        m_availability->setAvailable(available);
        m_settings->setting(SendUsageStatistics)->setValue(statistics);
        QVERIFY(!sender->isSendingAllowed());
        QVERIFY(!sender->post(CUsageEventSender::envelope(QStringLiteral("dropped"), {}, std::nullopt)));
        QVERIFY(!sender->sendLogged(CUsageEventSender::envelope(QStringLiteral("dropped too"), {}, std::nullopt)));

        // The same sender is used again with both gates open, so the decision has to be made at
        // each call and not once at construction.
        m_availability->setAvailable(true);
        m_settings->setting(SendUsageStatistics)->setValue(true);
        QVERIFY(sender->post(CUsageEventSender::envelope(QStringLiteral("allowed"), {}, std::nullopt)));
        QVERIFY(m_endpoint->waitForEvents(1));
        // waitForEvents(1) can return at the first arrival. The pause gives a dropped event that
        // was kept after all the time to show up as a second one.
        QTest::qWait(50);
        QCOMPARE(m_endpoint->events().size(), 1);
        QCOMPARE(m_endpoint->events().at(0).value(QStringLiteral("event")).toString(), QStringLiteral("allowed"));
    }

    void loggedEventNamesTheControlAndNeverTheKey()
    {
        // Has to exist before the event is sent, or the log line would be missed.
        LogCapture log;
        auto sender = makeSender();
        QVERIFY(sender->sendLogged(CUsageEventSender::envelope(
            QStringLiteral("UI Control Interacted"), CUsageEventSender::uiControlProperties("Button", "Sign In"), std::nullopt)));
        QVERIFY(m_endpoint->waitForEvents(1));
        QCOMPARE(log.count(QStringLiteral("Sending usage statistics: UI Control Interacted, type: Button, title: Sign In")), 1);
        const QJsonObject properties = m_endpoint->events().at(0).value(QStringLiteral("properties")).toObject();
        QCOMPARE(properties.value(QStringLiteral("controlType")).toString(), QStringLiteral("Button"));
        QCOMPARE(properties.value(QStringLiteral("title")).toString(), QStringLiteral("Sign In"));
        // The encoded key is searched for as well, because base64 is no protection: whoever reads
        // it can decode it, and that is the form the request header carries.
        for (const QString& text : log.texts()) {
            QVERIFY(!text.contains(QString::fromLatin1(testKey)));
            QVERIFY(!text.contains(QString::fromLatin1(testKey.toBase64())));
        }
    }

    void writeKeySources_data()
    {
        // A separate flag, because an empty value cannot tell a variable that is set but empty
        // from one that is not set.
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("authorization");
        // The three bytes of abc fill exactly four base64 characters, YWJj, so there is no
        // padding.
        QTest::newRow("from the environment") << true << QByteArray("abc") << QByteArray("Basic YWJj");
        QTest::newRow("set but empty") << true << QByteArray() << QByteArray("Basic ");
        // The test build carries no key.
        QTest::newRow("build value") << false << QByteArray() << QByteArray("Basic ");
    }
    void writeKeySources()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, authorization);
        // init() has already set the variable to testKey, so the row for the build value has to
        // remove it explicitly.
        if (set)
            qputenv("PN_SEGMENT_AUTH_KEY", value);
        else
            qunsetenv("PN_SEGMENT_AUTH_KEY");
        QCOMPARE(makeSender()->authorization(), authorization);
    }

    void endpointFromBuildOrEnvironment()
    {
        QCOMPARE(CUsageEventSender::trackingEndpoint(), QUrl(m_endpoint->baseUrl() + QStringLiteral("/v1/track")));
        // Without the variable the address comes from the build. Only its scheme and path are
        // checked, so the host can differ between builds.
        qunsetenv("PN_USAGE_ANALYTICS_URL");
        const QUrl built = CUsageEventSender::trackingEndpoint();
        QCOMPARE(built.scheme(), QStringLiteral("https"));
        QCOMPARE(built.path(), QStringLiteral("/v1/track"));
    }

    void launchProperties_data()
    {
        QTest::addColumn<int>("screens");
        QTest::addColumn<int>("hidpi");
        QTest::addColumn<QString>("resolutions");
        QTest::newRow("none") << 0 << 0 << "[]";
        // The resolutions are one text, with no spaces and in the order of the screens, not a JSON
        // array.
        QTest::newRow("two, one of them high-dpi") << 2 << 1 << "[1920x1080,2560x1600]";
    }
    void launchProperties()
    {
        QFETCH(int, screens);
        QFETCH(int, hidpi);
        QFETCH(QString, resolutions);
        std::vector<Util::SScreenInfo> info;
        // The row with 0 screens leaves the list empty, which has to give zero counts and an empty
        // pair of brackets.
        if (screens == 2) {
            // Sizes as screensInfo gives them: the geometry times the pixel ratio.
            info.push_back({1, QStringLiteral("A"), 0, 0, 1920, 1080, 24, 1.0, 96});
            // Its size already includes the ratio of 2.0, so 2560x1600 has to appear unchanged;
            // multiplying again would give 5120x3200. This screen counts as high-dpi, the first
            // one with 1.0 does not.
            info.push_back({2, QStringLiteral("B"), 1920, 0, 2560, 1600, 24, 2.0, 192});
        }
        const QJsonObject properties = CUsageEventSender::launchProperties(info);
        QCOMPARE(properties.value(QStringLiteral("totalDisplayCount")).toInt(), screens);
        QCOMPARE(properties.value(QStringLiteral("hidpiDisplayCount")).toInt(), hidpi);
        QCOMPARE(properties.value(QStringLiteral("resolutions")).toString(), resolutions);
    }
};

// A core application is enough, since the screens are passed in as plain data and no display is
// read.
QTEST_GUILESS_MAIN(TestUsageEventSender)
#include "test_usage_event_sender.moc"
