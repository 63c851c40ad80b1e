// Every request type as the server receives it, over real HTTP on 127.0.0.1.
#include "support/ServerFixture.h"

#include "core/common/Version.h"
#include "core/server/CCreateActivityRequest.h"
#include "core/server/CCreateImageRequest.h"
#include "core/server/CCreateProjectRequest.h"
#include "core/server/CDeleteProjectRequest.h"
#include "core/server/CEditProjectRequest.h"
#include "core/server/CGetProjectListRequest.h"
#include "core/server/CGetUserRequest.h"
#include "core/server/CLoginRequest.h"
#include "core/server/CLogoutRequest.h"
#include "core/server/CPingRequest.h"
#include "core/server/CSettingsRequest.h"
#include "core/server/CUpdateActivityTrackingDataRequest.h"
#include "core/settings/CSetting.h"

#include <QSet>

#include <functional>
#include <memory>
#include <vector>

using namespace PN::Test;
using Fields = QList<QPair<QString, QString>>;
using RequestFactory = std::function<CAbstractApiRequest*()>;
// Qt Test keeps table values in a QVariant, so this type has to be declared as a meta-type at
// global scope. A row stores a factory instead of a request, so the request is made only when its
// row runs.
Q_DECLARE_METATYPE(RequestFactory)

namespace {

// Every character that form or URL syntax could misread, "%41" included.
const QString kToken = QStringLiteral("tok+en/w=o&d%41#%zz ü");

// The API has no GET or DELETE with fields of its own; this one shows that the
// mixins' fields join such a query without disturbing it.
class CQueryRequest : public CAbstractApiRequest
{
public:
    explicit CQueryRequest(Verb verb) : m_verb(verb) {}
    RequestType type() const override { return PN::Server::Request::GetUser; }
    QString path() const override { return QStringLiteral("/users/me"); }
    Verb verb() const override { return m_verb; }

protected:
    Result* createResult() const override { return new Result(type()); }
    QueryItems queryItems() const override
    {
        // Both items are named "q", so a reader that kept one value per name would lose the first.
        // The "%41" must come back as those three characters, not as "A".
        return {{QStringLiteral("q"), QStringLiteral("a&b=c#d%41+e f")}, {QStringLiteral("q"), QStringLiteral("x")}};
    }

private:
    Verb m_verb;
};

// A fixed offset from UTC keeps the expected texts independent of the machine's time zone: 19800
// seconds is 5 h 30 min and is sent as "+05:30", while 0 is sent as "Z".
QDateTime at(int hour, int minute, int second, int offsetSeconds)
{
    return QDateTime(QDate(2024, 3, 1), QTime(hour, minute, second), Qt::OffsetFromUTC, offsetSeconds);
}

// The sample that the activity rows copy and then alter. Its apiId ends up in paths such as
// /activities/4711/track, its projectId in /projects/42/activities. The offline type is left at
// its default, which the rows expect to be sent as "0".
PN::Api::SActivity activity()
{
    PN::Api::SActivity a;
    a.apiId = 4711;
    a.projectId = 42;
    a.startTime = at(9, 0, 0, 19800);
    a.endTime = at(9, 15, 0, 19800);
    a.description = QStringLiteral("Fix bug #12: a+b & c=d 100% ü");
    a.keyboardHits = 12;
    a.mouseClicks = 7;
    return a;
}

// The fields expected at the very end of a request, in this order, because the lists are compared
// item by item. The version is put together at run time: a short version 1.2 with build 34 would
// give "1.2+34+production", whose plus signs also have to survive the encoding.
Fields userAgentFields()
{
    return {{QStringLiteral("user_agent[client]"), QStringLiteral("Desktop")},
            {QStringLiteral("user_agent[os_type]"), QStringLiteral("linux")},
            {QStringLiteral("user_agent[version]"),
             QStringLiteral("%1+%2+production").arg(Util::shortVersion()).arg(Util::buildNumber())}};
}

} // namespace

// The slots run in the order declared here and share one fixture, so a test that changes its
// settings or token has to put them back or work on a fixture of its own.
class TestApiRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void requestAsReceived_data();
    void requestAsReceived();
    void fixedHeaders();
    void settingsRequestSendsOnlySharedSettings();
    void tokenMixinFollowsTheTokenSource();
    void loginDataToLogHidesThePassword();
    void liveRequestsHaveDistinctIds();
    void manyInFlightEachAnsweredOnce();

private:
    // Made in initTestCase() and kept until the test object goes, so the same server and
    // communicator serve the whole run.
    std::unique_ptr<ServerFixture> m_fixture;
};

void TestApiRequests::initTestCase()
{
    m_fixture = std::make_unique<ServerFixture>();
    // Set once for the whole class, since init() leaves the token alone. The rows that expect a
    // token compare against this same constant.
    m_fixture->tokenSource->token = kToken;
}

// Qt Test calls this before each table row too, not just before each test function. The check for
// exactly one recorded request in requestAsReceived() relies on that.
void TestApiRequests::init()
{
    m_fixture->server.clearRequests();
    m_fixture->server.clearAllReplies();
}

// A row names only the fields that belong to the request itself. requestAsReceived() adds the
// token, where the token column is true, and the client fields. The last column is 0 for a request
// that belongs to no project.
void TestApiRequests::requestAsReceived_data()
{
    // The values streamed into a row below must follow the order and the exact types of these
    // columns; a QStringLiteral path next to a QByteArray verb is deliberate.
    QTest::addColumn<RequestFactory>("factory");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<bool>("token");
    QTest::addColumn<int>("projectId");

    const QString odd = QStringLiteral("a+b c&d=e#f%g/h?ü");

    // No token is expected with a login. The lambda captures the text by value because it runs
    // after this function has returned.
    QTest::newRow("login") << RequestFactory([odd] { return new CLoginRequest(QStringLiteral("me+tag@pendulo.example"), odd); })
                           << QByteArray("POST") << QStringLiteral("/sessions")
                           << Fields{{QStringLiteral("email"), QStringLiteral("me+tag@pendulo.example")},
                                     {QStringLiteral("password"), odd}}
                           << false << 0;
    QTest::newRow("logout") << RequestFactory([] { return new CLogoutRequest; })
                            << QByteArray("DELETE") << QStringLiteral("/sessions/me") << Fields{} << true << 0;
    QTest::newRow("user info") << RequestFactory([] { return new CGetUserRequest; })
                               << QByteArray("GET") << QStringLiteral("/users/me") << Fields{} << true << 0;
    QTest::newRow("project list") << RequestFactory([] { return new CGetProjectListRequest; })
                                  << QByteArray("GET") << QStringLiteral("/projects") << Fields{} << true << 0;
    // The owner id is set but not expected among the fields: only the name and the "add_me" flag
    // travel.
    QTest::newRow("create project") << RequestFactory([odd] {
        PN::Api::SProject project;
        project.name = odd;
        project.ownerId = 5;
        return new CCreateProjectRequest(project);
    }) << QByteArray("POST") << QStringLiteral("/projects")
       << Fields{{QStringLiteral("name"), odd}, {QStringLiteral("add_me"), QStringLiteral("1")}} << true << 0;
    // The surrounding spaces are trimmed before sending, so "  New name  " arrives as "New name".
    QTest::newRow("edit project") << RequestFactory([] { return new CEditProjectRequest(42, QStringLiteral("  New name  ")); })
                                  << QByteArray("PUT") << QStringLiteral("/projects/42")
                                  << Fields{{QStringLiteral("name"), QStringLiteral("New name")}} << true << 42;
    QTest::newRow("delete project") << RequestFactory([] { return new CDeleteProjectRequest(42); })
                                    << QByteArray("DELETE") << QStringLiteral("/projects/42") << Fields{} << true << 42;

    // The sample has keyboard and mouse counts, yet none is expected when an activity is created.
    // The offset is sent in hours, 19800 / 3600 = 5.5, and the zone as a text built from the same
    // offset.
    QTest::newRow("create activity") << RequestFactory([] { return new CCreateActivityRequest(activity()); })
                                     << QByteArray("POST") << QStringLiteral("/projects/42/activities")
                                     << Fields{{QStringLiteral("offline_type"), QStringLiteral("0")},
                                               {QStringLiteral("description"), activity().description},
                                               {QStringLiteral("start_time"), QStringLiteral("2024-03-01T09:00:00+05:30")},
                                               {QStringLiteral("end_time"), QStringLiteral("2024-03-01T09:15:00+05:30")},
                                               {QStringLiteral("utc_offset"), QStringLiteral("5.5")},
                                               {QStringLiteral("time_zone"), QStringLiteral("UTC+05:30")}}
                                     << true << 42;
    // A manual entry carries its length, 5400 seconds or 90 minutes, and with an invalid end time
    // no "end_time" field is sent. At offset 0 the zone is plain "UTC", without "+00:00".
    QTest::newRow("manual time entry") << RequestFactory([] {
        PN::Api::SActivity a = activity();
        a.offlineType = 1;
        a.seconds = 5400;
        a.endTime = QDateTime();
        a.startTime = at(8, 0, 0, 0);
        return new CCreateActivityRequest(a);
    }) << QByteArray("POST") << QStringLiteral("/projects/42/activities")
       << Fields{{QStringLiteral("offline_type"), QStringLiteral("1")},
                 {QStringLiteral("description"), activity().description},
                 {QStringLiteral("seconds"), QStringLiteral("5400")},
                 {QStringLiteral("start_time"), QStringLiteral("2024-03-01T08:00:00Z")},
                 {QStringLiteral("utc_offset"), QStringLiteral("0")},
                 {QStringLiteral("time_zone"), QStringLiteral("UTC")}}
       << true << 42;
    // The end lies 400 ms after the start, but times travel in whole seconds, so both would read
    // 09:00:00. The "end_time" field is then left out. The offset of -12600 seconds also covers a
    // negative half hour: -3.5 and "UTC-03:30".
    QTest::newRow("activity ending at its start") << RequestFactory([] {
        PN::Api::SActivity a = activity();
        a.startTime = at(9, 0, 0, -12600);
        a.endTime = a.startTime.addMSecs(400);
        return new CCreateActivityRequest(a);
    }) << QByteArray("POST") << QStringLiteral("/projects/42/activities")
       << Fields{{QStringLiteral("offline_type"), QStringLiteral("0")},
                 {QStringLiteral("description"), activity().description},
                 {QStringLiteral("start_time"), QStringLiteral("2024-03-01T09:00:00-03:30")},
                 {QStringLiteral("utc_offset"), QStringLiteral("-3.5")},
                 {QStringLiteral("time_zone"), QStringLiteral("UTC-03:30")}}
       << true << 42;

    // A count of -1 drops just its own field: the mouse clicks are missing while the 12 keyboard
    // hits are still sent.
    QTest::newRow("update activity") << RequestFactory([] {
        PN::Api::SActivity a = activity();
        a.mouseClicks = -1;
        return new CUpdateActivityTrackingDataRequest(a, false);
    }) << QByteArray("PUT") << QStringLiteral("/activities/4711/track")
       << Fields{{QStringLiteral("end_time"), QStringLiteral("2024-03-01T09:15:00+05:30")},
                 {QStringLiteral("description"), activity().description},
                 {QStringLiteral("keyboard_hits"), QStringLiteral("12")}}
       << true << 42;
    QTest::newRow("update activity, both counts") << RequestFactory([] { return new CUpdateActivityTrackingDataRequest(activity(), false); })
        << QByteArray("PUT") << QStringLiteral("/activities/4711/track")
        << Fields{{QStringLiteral("end_time"), QStringLiteral("2024-03-01T09:15:00+05:30")},
                  {QStringLiteral("description"), activity().description},
                  {QStringLiteral("mouse_clicks"), QStringLiteral("7")},
                  {QStringLiteral("keyboard_hits"), QStringLiteral("12")}}
        << true << 42;
    // A keyboard count of -2 replaces both counts by "no_input_monitoring", even though the sample
    // still has 7 mouse clicks.
    QTest::newRow("update activity, no input monitoring") << RequestFactory([] {
        PN::Api::SActivity a = activity();
        a.keyboardHits = -2;
        return new CUpdateActivityTrackingDataRequest(a, false);
    }) << QByteArray("PUT") << QStringLiteral("/activities/4711/track")
       << Fields{{QStringLiteral("end_time"), QStringLiteral("2024-03-01T09:15:00+05:30")},
                 {QStringLiteral("description"), activity().description},
                 {QStringLiteral("no_input_monitoring"), QStringLiteral("1")}}
       << true << 42;
    // The second argument reduces the update to its end time; description and counts are left out
    // although the activity has them.
    QTest::newRow("update activity, end time only") << RequestFactory([] { return new CUpdateActivityTrackingDataRequest(activity(), true); })
        << QByteArray("PUT") << QStringLiteral("/activities/4711/track")
        << Fields{{QStringLiteral("end_time"), QStringLiteral("2024-03-01T09:15:00+05:30")}} << true << 42;

    // Image type 0 is sent as "screenshot", and the two flags after it become "blurred" and
    // "is_time_randomized". The space in the URL is turned into %20 as part of the value itself,
    // and that value is then encoded again for the form, so the server must read back
    // "a%20b+c.jpg".
    QTest::newRow("create image") << RequestFactory([] {
        return new CCreateImageRequest(4711, 42, QUrl(QStringLiteral("https://s3.pendulo.example/shots/a b+c.jpg?x=1&y=2")), 0,
                                       true, false, at(9, 5, 0, 3600), at(9, 5, 1, 3600));
    }) << QByteArray("PUT") << QStringLiteral("/activities/4711/images")
       << Fields{{QStringLiteral("url"), QStringLiteral("https://s3.pendulo.example/shots/a%20b+c.jpg?x=1&y=2")},
                 {QStringLiteral("type"), QStringLiteral("screenshot")},
                 {QStringLiteral("blurred"), QStringLiteral("1")},
                 {QStringLiteral("is_time_randomized "), QStringLiteral("0")},
                 {QStringLiteral("taken_at"), QStringLiteral("2024-03-01T09:05:00+01:00")},
                 {QStringLiteral("pair_taken_at"), QStringLiteral("2024-03-01T09:05:01+01:00")}}
       << true << 42;
    // Image type 1 is sent as "webcamshot". The invalid second time means there is no partner
    // image, so "pair_taken_at" is left out instead of being sent empty.
    QTest::newRow("create webcam image without partner") << RequestFactory([] {
        return new CCreateImageRequest(4711, 7, QUrl(QStringLiteral("https://s3.pendulo.example/w.jpg")), 1, false, true,
                                       at(9, 5, 0, 0), QDateTime());
    }) << QByteArray("PUT") << QStringLiteral("/activities/4711/images")
       << Fields{{QStringLiteral("url"), QStringLiteral("https://s3.pendulo.example/w.jpg")},
                 {QStringLiteral("type"), QStringLiteral("webcamshot")},
                 {QStringLiteral("blurred"), QStringLiteral("0")},
                 {QStringLiteral("is_time_randomized "), QStringLiteral("1")},
                 {QStringLiteral("taken_at"), QStringLiteral("2024-03-01T09:05:00Z")}}
       << true << 7;

    // Must match what CQueryRequest::queryItems() returns, including the order of the two equal
    // names.
    const Fields queryFields{{QStringLiteral("q"), QStringLiteral("a&b=c#d%41+e f")}, {QStringLiteral("q"), QStringLiteral("x")}};
    QTest::newRow("GET with fields") << RequestFactory([] { return new CQueryRequest(PN::Server::Request::Get); })
                                     << QByteArray("GET") << QStringLiteral("/users/me") << queryFields << true << 0;
    QTest::newRow("DELETE with fields") << RequestFactory([] { return new CQueryRequest(PN::Server::Request::Delete); })
                                        << QByteArray("DELETE") << QStringLiteral("/users/me") << queryFields << true << 0;

    // A ping carries no token, but the client fields are still expected with it.
    QTest::newRow("ping") << RequestFactory([] { return new CPingRequest; })
                          << QByteArray("GET") << QStringLiteral("/ping") << Fields{} << false << 0;

    auto settings = m_fixture->settings;
    // An item added by hand is expected ahead of the settings, which follow in the order of their
    // ids.
    Fields settingFields{{QStringLiteral("extra"), QStringLiteral("x+y")}};
    // The expected values are read when the table is built, just before its rows run, so nothing
    // may change a setting in between. Settings marked local-only are left out of the expectation.
    for (int id = PN::Core::Settings::FirstId; id <= PN::Core::Settings::LastId; ++id) {
        const CSetting* setting = settings->setting(PN::Core::Settings::Id(id));
        if (!setting->isLocalOnly())
            settingFields.append({setting->key(), setting->valueToString()});
    }
    QTest::newRow("settings") << RequestFactory([settings] {
        // The concrete type is needed here for addQueryItem(); the factory's return type converts
        // the pointer to the base class afterwards.
        auto* request = new CSettingsRequest(CSettingsRequest::Deps(settings));
        request->addQueryItem(QStringLiteral("extra"), QStringLiteral("x+y"));
        return request;
    }) << QByteArray("PUT") << QStringLiteral("/users/me/storages/pendulo_desktop") << settingFields << true << 0;
}

// Sends the row's request through the communicator and compares what the server recorded with the
// row, once as raw text on the wire and, for a body, once more as the server's own form reader
// sees it.
void TestApiRequests::requestAsReceived()
{
    QFETCH(RequestFactory, factory);
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(Fields, fields);
    QFETCH(bool, token);
    QFETCH(int, projectId);

    CAbstractApiRequest* request = factory();
    QCOMPARE(request->projectId(), projectId);
    // Read before the request is handed to run(), after which this test no longer touches the
    // pointer.
    const quint32 id = request->requestId();
    QVERIFY(id >= 1 && id <= 1000000);
    // The spy has to exist before the request is sent, or an early signal would be missed.
    QSignalSpy started(m_fixture->communicator.get(), &CAbstractApiServerCommunicator::uploadStarted);
    const ResultPtr result = m_fixture->run(request);
    QVERIFY(result);
    QCOMPARE(result->requestId, id);
    QCOMPARE(started.count(), 1);

    QCOMPARE(m_fixture->server.requestCount(), 1);
    const SRecordedRequest received = m_fixture->server.lastRequest();
    QCOMPARE(received.verb, verb);
    QCOMPARE(received.path, path);

    // The order matters in the comparison: the request's own fields first, then the token, then
    // the client fields.
    Fields expected = fields;
    if (token)
        expected.append({QStringLiteral("access_token"), kToken});
    expected.append(userAgentFields());

    // GET and DELETE carry their fields in the URL, POST and PUT in the body. Everything below
    // depends on this split.
    const bool inQuery = verb == "GET" || verb == "DELETE";
    // The query is taken still encoded, so that it is decoded only once, by wireFields(), and the
    // check for a literal "+" or space looks at the text as it travelled.
    const QByteArray wire = inQuery ? received.url.query(QUrl::FullyEncoded).toUtf8() : received.body;
    // Compares names, values, order and repeated names together. The token's "tok+en", for
    // example, has to travel as "tok%2Ben" to be read back unchanged.
    QCOMPARE(wireFields(wire), expected);
    // A "+" or a space never travels literally; either would be read back wrongly.
    QVERIFY2(!wire.contains('+') && !wire.contains(' '), wire.constData());
    if (inQuery) {
        QVERIFY(received.body.isEmpty());
        // The header is expected with a value of 0, not left out, for a request without a body.
        QCOMPARE(received.header("Content-Length"), QByteArray("0"));
    } else {
        // With a body, nothing may be left in the URL, or a field such as the token could travel
        // twice.
        QCOMPARE(received.query.isEmpty(), true);
        // The length counts bytes of the encoded body, not characters of the text: an "ü" takes
        // six bytes as "%C3%BC".
        QCOMPARE(received.header("Content-Length"), QByteArray::number(received.body.size()));
        QCOMPARE(received.formItems(), expected);
    }
}

// Uses a ping, the plainest request, because these headers do not depend on the fields of a
// request.
void TestApiRequests::fixedHeaders()
{
    QVERIFY(m_fixture->run(new CPingRequest));
    const SRecordedRequest received = m_fixture->server.lastRequest();
    QCOMPARE(received.header("Accept-version"), QByteArray("v1"));
    QCOMPARE(received.header("Accept"), QByteArray("*/*"));
    // Expected even though a ping is a GET without a body.
    QCOMPARE(received.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The port is not the scheme's default, so it belongs in the Host header.
    QCOMPARE(received.header("Host"), QStringLiteral("127.0.0.1:%1").arg(m_fixture->server.port()).toUtf8());
    QCOMPARE(received.header("User-Agent"),
             QStringLiteral("Mozilla/5.0 (Linux) Pendulo_Desktop/%1").arg(Util::applicationVersion()).toUtf8());
}

// Gives two local settings and one shared setting recognizable values, then checks that only the
// shared one reaches the server and that the list of sent keys is complete and in order.
void TestApiRequests::settingsRequestSendsOnlySharedSettings()
{
    using namespace PN::Core::Settings;
    auto settings = m_fixture->settings;
    settings->setting(ProxyUsername)->setValue(QStringLiteral("proxy-user"));
    settings->setting(RememberedEmail)->setValue(QStringLiteral("someone@pendulo.example"));
    settings->setting(TrackingInterval)->setValue(7);

    QVERIFY(m_fixture->run(new CSettingsRequest(CSettingsRequest::Deps(settings))));
    const Fields received = m_fixture->server.lastRequest().formItems();
    QStringList keys;
    for (const auto& item : received)
        keys.append(item.first);
    // Counted before the removal, because removeAll() would hide a token that was sent twice.
    QCOMPARE(keys.count(QStringLiteral("access_token")), 1);
    keys.removeAll(QStringLiteral("access_token"));
    for (const auto& item : userAgentFields())
        keys.removeAll(item.first);
    // What is left are the shared settings alone. This number, and the first and last key below,
    // have to follow when a setting is added, moved or made local-only.
    QCOMPARE(keys.size(), 36);
    QCOMPARE(keys.first(), QStringLiteral("tracking-interval"));
    QCOMPARE(keys.last(), QStringLiteral("project-sorting"));
    QCOMPARE(received.first(), (QPair<QString, QString>(QStringLiteral("tracking-interval"), QStringLiteral("7"))));
    for (const QString& local : {QStringLiteral("proxy-username"), QStringLiteral("proxy-password"),
                                 QStringLiteral("remembered-email"), QStringLiteral("remembered-access-token")})
        QVERIFY2(!keys.contains(local), qPrintable(local));
    // The text is both the value set above and the beginning of the key "proxy-username", so this
    // one search covers the value under another key as well as the key itself.
    QVERIFY(!m_fixture->server.lastRequest().body.contains("proxy-user"));
    // The settings belong to the shared fixture, so the interval goes back to its default for the
    // tests that follow.
    settings->setting(TrackingInterval)->reset();
}

void TestApiRequests::tokenMixinFollowsTheTokenSource()
{
    // Its own fixture, because the test ends up destroying the token source that the shared
    // fixture's other tests need.
    ServerFixture fixture;
    fixture.tokenSource->token.clear();

    // No token yet: the field is there, empty.
    QVERIFY(fixture.run(new CGetProjectListRequest));
    Fields received = wireFields(fixture.server.lastRequest().url.query(QUrl::FullyEncoded).toUtf8());
    // The project list has no fields of its own, so the token is the first one.
    QCOMPARE(received.first(), (QPair<QString, QString>(QStringLiteral("access_token"), QString())));

    // The mixin holds the source weakly: once it is gone, no token is added.
    std::weak_ptr<CTestTokenSource> weak = fixture.tokenSource;
    fixture.tokenSource.reset();
    // Makes sure the fixture held the last strong reference. If anything else still owned the
    // source, the next request would find it and the check would not cover the missing source.
    QVERIFY(weak.expired());
    QVERIFY(fixture.run(new CGetProjectListRequest));
    received = wireFields(fixture.server.lastRequest().url.query(QUrl::FullyEncoded).toUtf8());
    QCOMPARE(received, userAgentFields());
}

// Compares the two texts a login can produce: the one for the log, with the password masked, and
// the one that is sent. No server is involved.
void TestApiRequests::loginDataToLogHidesThePassword()
{
    const CLoginRequest login(QStringLiteral("me@pendulo.example"), QStringLiteral("p+ss word"));
    const QByteArray logged = login.dataToLog();
    QVERIFY(logged.contains("email=me@pendulo.example"));
    QVERIFY(logged.contains("password=******"));
    // Looks for the password in its encoded form, since that is how it would show up if the sent
    // text were logged as it is.
    QVERIFY(!logged.contains("p%2Bss"));
    // The masking must not reach the real data: "p+ss word" is still sent, as "p%2Bss%20word".
    QVERIFY(login.data().contains("p%2Bss%20word"));
}

// Replies are matched to their requests by id: no two requests alive at the
// same time share one, however many there are.
void TestApiRequests::liveRequestsHaveDistinctIds()
{
    // Random ids below a million would collide among 5000 almost surely.
    std::vector<std::unique_ptr<CPingRequest>> alive;
    QSet<quint32> ids;
    // 5000 requests form about 12.5 million pairs, so ids drawn blindly from a million values
    // would clash about 12 times on average.
    for (int i = 0; i < 5000; ++i) {
        // The requests are kept until the end, because an id is only reserved while its request
        // exists; destroying them here would allow a repeat.
        alive.push_back(std::make_unique<CPingRequest>());
        const quint32 id = alive.back()->requestId();
        QVERIFY(id >= 1 && id <= 1000000);
        QVERIFY2(!ids.contains(id), qPrintable(QStringLiteral("id %1 drawn twice").arg(id)));
        ids.insert(id);
    }
}

// 64 requests in flight at a time, more than the six connections Qt opens to
// one host: every request reaches the server once and is answered once.
void TestApiRequests::manyInFlightEachAnsweredOnce()
{
    ServerFixture& fixture = *m_fixture;
    constexpr int kTotal = 600;
    constexpr int kInFlight = 64;
    // Ids are unique among live requests only (a finished request's id may be
    // drawn again): each answer must find its request alive, and end it.
    QSet<uint> live;
    int sent = 0;
    int finished = 0;
    int strayAnswers = 0;
    // Counts the attempt first, so the loop that fills the queue ends even if a send is refused.
    // The id is noted only after sendRequest() has returned, so the answer must not be delivered
    // from inside that call.
    const auto sendOne = [&] {
        ++sent;
        const uint id = fixture.communicator->sendRequest(new CPingRequest);
        QVERIFY(id != 0);
        QVERIFY2(!live.contains(id), qPrintable(QStringLiteral("id %1 given to two live requests").arg(id)));
        live.insert(id);
    };
    // Each answer starts the next request, which keeps 64 in flight until 600 have been sent; from
    // then on the number only falls. An id that is not in the live set counts as stray, whether it
    // is unknown or answered for the second time.
    const auto connection = connect(fixture.communicator.get(), &CAbstractApiServerCommunicator::requestFinished, this,
                                    [&](uint requestId, ResultPtr result) {
                                        strayAnswers += live.remove(requestId) ? 0 : 1;
                                        ++finished;
                                        QVERIFY(result->success);
                                        if (sent < kTotal)
                                            sendOne();
                                    });
    while (sent < kInFlight)
        sendOne();
    QTRY_COMPARE_WITH_TIMEOUT(finished, kTotal, 60000);
    // The handler refers to local variables of this function, so it has to be cut off before they
    // go out of scope.
    disconnect(connection);
    QCOMPARE(strayAnswers, 0);
    QVERIFY(live.isEmpty());
    // (Qt itself repeats a request whose kept-alive connection the server had closed.)
    int received = 0;
    // Repeats marked by the server as resends of a dropped request are left out, so the total
    // counts requests and not transmissions.
    for (const SRecordedRequest& request : fixture.server.requests("GET", QStringLiteral("/ping")))
        received += request.resendOfDropped ? 0 : 1;
    QCOMPARE(received, kTotal);
}

// Runs under a core application without a display, which still provides the event loop the network
// code needs. The include after it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestApiRequests)
#include "test_api_requests.moc"
