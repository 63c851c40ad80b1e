// Every route the program uses, answered 200 with a malformed body, through the
// composition root against the fake API server. A reply is taken only when what
// it is read for is present and valid; otherwise the request failed, and the
// user, the project list, the activities, the work log and the remembered token
// stay as they were. Routes that read nothing from a reply take a well-formed
// 2xx answer as done, whatever its body holds.
#include "support/AppFixture.h"
#include "support/LogCapture.h"

#include "core/projects/CAbstractManualTimeEntrySubmitter.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CCreateImageRequest.h"
#include "core/server/CGetUserRequest.h"
#include "core/server/CSettingsRequest.h"
#include "tracking/activity/CAbstractActivityDispatcher.h"
#include "tracking/activity/CAbstractActivityStorage.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <atomic>

using namespace PN::Test;
using namespace PN::Core::Settings;
using namespace PN::Server::Request;

namespace {

enum class Route {
    Login,            // POST /sessions, a password sign-in
    RememberedSignIn, // GET /users/me with the remembered token, signed out
    UserInfo,         // GET /users/me while signed in (the full sync's request)
    ProjectList,
    CreateProject,
    EditProject,
    DeleteProject,
    CreateActivity,   // a tracking start
    UpdateActivity,   // a tracking stop
    CreateImage,
    Settings,
    ManualEntry,
};

enum class Kind { Empty, Null, Array, WrongTypes, MissingFields, EmptyText, IdZero, IdMinusOne, HugeNumber, TenMegabytes };

const char* routeName(Route route)
{
    static const char* names[] = {"login", "remembered sign-in", "user info", "project list", "create project",
                                  "edit project", "delete project", "create activity", "update activity",
                                  "create image", "settings", "manual entry"};
    return names[int(route)];
}

const char* kindName(Kind kind)
{
    static const char* names[] = {"empty 200", "null", "[]", "wrong types", "missing fields", "empty text",
                                  "id 0", "id -1", "huge number", "10 MB"};
    return names[int(kind)];
}

// Routes whose reply is read for a record; the others read nothing from it.
bool readsReply(Route route)
{
    return route != Route::DeleteProject && route != Route::UpdateActivity && route != Route::CreateImage
        && route != Route::Settings;
}

// Where a text field can be empty: the token, the e-mail, the project name.
bool hasText(Route route)
{
    return route == Route::Login || route == Route::RememberedSignIn || route == Route::UserInfo
        || route == Route::CreateProject || route == Route::EditProject;
}

RequestType requestTypeOf(Route route)
{
    switch (route) {
    case Route::Login: return Login;
    case Route::RememberedSignIn:
    case Route::UserInfo: return GetUser;
    case Route::ProjectList: return GetProjectList;
    case Route::CreateProject: return CreateProject;
    case Route::EditProject: return EditProject;
    case Route::DeleteProject: return DeleteProject;
    case Route::CreateActivity:
    case Route::ManualEntry: return CreateActivity;
    case Route::UpdateActivity: return UpdateActivityTrackingData;
    case Route::CreateImage: return CreateImage;
    case Route::Settings: return PN::Server::Request::Settings;
    }
    return Unknown;
}

QPair<QByteArray, QString> scriptedRoute(Route route)
{
    switch (route) {
    case Route::Login: return {"POST", QStringLiteral("/sessions")};
    case Route::RememberedSignIn:
    case Route::UserInfo: return {"GET", QStringLiteral("/users/me")};
    case Route::ProjectList: return {"GET", QStringLiteral("/projects")};
    case Route::CreateProject: return {"POST", QStringLiteral("/projects")};
    case Route::EditProject: return {"PUT", QStringLiteral("/projects/:project_id")};
    case Route::DeleteProject: return {"DELETE", QStringLiteral("/projects/:project_id")};
    case Route::CreateActivity:
    case Route::ManualEntry: return {"POST", QStringLiteral("/projects/:project_id/activities")};
    case Route::UpdateActivity: return {"PUT", QStringLiteral("/activities/:activity_id/track")};
    case Route::CreateImage: return {"PUT", QStringLiteral("/activities/:activity_id/images")};
    case Route::Settings: return {"PUT", QStringLiteral("/users/me/storages/pendulo_desktop")};
    }
    return {};
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Inserts the value unless it is undefined (the field is missing).
void put(QJsonObject& object, const QString& key, const QJsonValue& value)
{
    if (!value.isUndefined())
        object.insert(key, value);
}

struct SActivityState
{
    PN::Api::ApiActivityId apiId = 0;
    PN::Api::ProjectId projectId = 0;
    QString description;
    bool synced = false;

    bool operator==(const SActivityState&) const = default;
};

} // namespace

class TestMalformedReplies : public QObject
{
    Q_OBJECT

    AppFixture m_app;
    int m_editTarget = 0;
    int m_trackTarget = 0;
    int m_deleteTarget = 0;
    QString m_token;   // a token the server accepts for the remembered sign-in
    qint64 m_lastStart = 0;

    CUser* user() const { return m_app.manager->user().get(); }
    CAbstractProjectList* projects() const { return m_app.manager->projectList().get(); }
    CAbstractTrackingManager* tracking() const { return m_app.manager->trackingManager().get(); }

    QMap<PN::Api::ActivityId, SActivityState> activities() const
    {
        // Read where the storage lives (the database thread while signed in).
        std::vector<CAbstractActivityStorage::DbActivity> rows;
        CAbstractActivityStorage* storage = m_app.manager->activityStorage().get();
        const auto load = [&] { rows = storage->loadAll(m_app.email); };
        if (storage->thread() == QThread::currentThread())
            load();
        else
            QMetaObject::invokeMethod(storage, load, Qt::BlockingQueuedConnection);
        QMap<PN::Api::ActivityId, SActivityState> states;
        for (const auto& row : rows)
            states.insert(row.id, {row.activity.apiId, row.activity.projectId, row.activity.description,
                                   row.lastSynced >= row.lastChanged});
        return states;
    }
    static QString text(const QMap<PN::Api::ActivityId, SActivityState>& states)
    {
        QStringList lines;
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            lines << QStringLiteral("activity %1: api id %2, project %3, \"%4\"%5")
                         .arg(it.key())
                         .arg(it->apiId)
                         .arg(it->projectId)
                         .arg(it->description, it->synced ? QStringLiteral(", synced") : QString());
        return lines.join(QLatin1Char('\n'));
    }
    bool allSynced() const
    {
        const auto all = activities();
        return std::all_of(all.begin(), all.end(), [](const SActivityState& a) { return a.synced && a.apiId > 0; });
    }

    // Everything a reply must not change unless it is taken, as text for a
    // readable comparison; activities apart.
    QString session() const
    {
        QStringList lines;
        const PN::Api::SUserInfo info = user()->userInfo();
        lines << QStringLiteral("authenticated %1, user %2 <%3> \"%4\"")
                     .arg(user()->isAuthenticated())
                     .arg(info.id)
                     .arg(info.email, info.name);
        lines << QStringLiteral("session token %1")
                     .arg(user()->isAuthenticated() ? user()->accessToken() : QStringLiteral("(signed out)"));
        const auto settings = m_app.manager->settingList();
        lines << QStringLiteral("remembered %1, token %2")
                     .arg(settings->setting(RememberedEmail)->value().toString(),
                          settings->setting(RememberedAccessToken)->value().toString());
        for (const PN::Api::SProject& project : projects()->items())
            lines << QStringLiteral("project %1 \"%2\"").arg(project.id).arg(project.name);
        for (const auto& item : m_app.manager->workLog()->items())
            lines << QStringLiteral("work log %1: %2 s").arg(item.projectId).arg(item.workedSeconds);
        return lines.join(QLatin1Char('\n'));
    }

    // Lets the dispatcher on the database thread handle what reached it, and
    // the main thread what the dispatcher sent back.
    void settle()
    {
        QObject* dispatcher = m_app.manager->activityDispatcher().get();
        for (int round = 0; round < 2; ++round) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            QMetaObject::invokeMethod(dispatcher, [done] { *done = true; }, Qt::QueuedConnection);
            QTRY_VERIFY_WITH_TIMEOUT(done->load(), 10000);
            QCoreApplication::processEvents();
        }
    }

    void signedIn()
    {
        if (!user()->isAuthenticated())
            m_app.signIn();
        if (!projects()->contains(m_deleteTarget))
            projects()->update();
        QTRY_VERIFY_WITH_TIMEOUT(projects()->isProjectListReceived() && projects()->contains(m_deleteTarget), 20000);
    }
    void signedOut()
    {
        if (user()->isAuthenticated())
            m_app.signOut();
    }

    // Stops tracking and waits until the server has every activity (a sync
    // may leave an update for the next one).
    void trackingSynced()
    {
        if (tracking()->isTracking())
            tracking()->requestStop();
        for (int attempt = 0; attempt < 10 && !allSynced(); ++attempt) {
            m_app.manager->activityManager()->requestSync();
            (void)QTest::qWaitFor([this] { return allSynced(); }, 2000);
        }
        QVERIFY(allSynced());
    }

    void startTracking(const QString& description)
    {
        // The server takes two starts of a project within one second for one activity.
        QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > m_lastStart);
        m_lastStart = QDateTime::currentSecsSinceEpoch();
        tracking()->requestStart(m_trackTarget, description, false);
    }

    // The reply of a kind: the record's fields as the kind has them. The 10 MB
    // are in the field a record is known by: the token, the e-mail, the id.
    QByteArray body(Route route, Kind kind) const
    {
        switch (kind) {
        case Kind::Empty: return {};
        case Kind::Null: return "null";
        case Kind::Array: return "[]";
        default: break;
        }
        const QJsonValue missing(QJsonValue::Undefined);
        const QJsonValue big(QString(10 * 1024 * 1024, QLatin1Char('7')));
        const bool userRoute = route == Route::RememberedSignIn || route == Route::UserInfo;
        int validId = 4343;
        if (userRoute || route == Route::Login)
            validId = m_app.userId;
        else if (route == Route::EditProject)
            validId = m_editTarget;
        else if (route == Route::CreateProject)
            validId = 424242;
        const QJsonValue validText = userRoute || route == Route::Login ? m_app.email : QStringLiteral("Row project");

        QJsonValue id = validId;
        QJsonValue text = validText;
        QJsonValue token = QStringLiteral("t-1");
        switch (kind) {
        case Kind::WrongTypes: id = QStringLiteral("12"); text = 42; token = 42; break;
        case Kind::MissingFields: id = missing; text = missing; token = missing; break;
        case Kind::EmptyText: text = QString(); token = QString(); break;
        case Kind::IdZero: id = 0; break;
        case Kind::IdMinusOne: id = -1; break;
        case Kind::HugeNumber: id = 1e20; break;
        case Kind::TenMegabytes:
            if (route == Route::Login)
                token = big;
            else if (userRoute)
                text = big;
            else
                id = big;
            break;
        default: break;
        }

        QJsonObject record;
        put(record, QStringLiteral("id"), id);
        switch (route) {
        case Route::Login: {
            // The token's kinds with a valid user; the user's kinds with a valid token.
            const bool tokenKind = kind == Kind::WrongTypes || kind == Kind::MissingFields || kind == Kind::EmptyText
                || kind == Kind::TenMegabytes;
            QJsonObject reply{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), tokenKind ? QJsonValue(validId) : id},
                                                                   {QStringLiteral("email"), validText}}}};
            put(reply, QStringLiteral("access_token"), tokenKind ? token : QJsonValue(QStringLiteral("t-1")));
            return compact(reply);
        }
        case Route::RememberedSignIn:
        case Route::UserInfo:
            put(record, QStringLiteral("email"), text);
            return compact({{QStringLiteral("user"), record}});
        case Route::ProjectList: {
            // The projects the client has, and one bad entry (more for wrong types).
            QJsonArray list;
            for (const PN::Api::SProject& project : projects()->items())
                if (project.id > 0)
                    list.append(QJsonObject{{QStringLiteral("id"), project.id},
                                            {QStringLiteral("name"), project.name},
                                            {QStringLiteral("owner_id"), project.ownerId},
                                            {QStringLiteral("created_at"),
                                             project.createdAt.toString(Qt::ISODateWithMs)}});
            put(record, QStringLiteral("name"), text);
            list.append(record);
            if (kind == Kind::WrongTypes)
                for (const QJsonValue& element : {QJsonValue(7), QJsonValue(QStringLiteral("eight")), QJsonValue(),
                                                  QJsonValue(QJsonArray{9})})
                    list.append(element);
            return compact({{QStringLiteral("projects"), list}});
        }
        case Route::CreateProject:
        case Route::EditProject:
            put(record, QStringLiteral("name"), text);
            record.insert(QStringLiteral("owner_id"), m_app.userId);
            return compact({{QStringLiteral("project"), record}});
        case Route::CreateActivity:
        case Route::ManualEntry:
            record.insert(QStringLiteral("offline_type"), QStringLiteral("manual"));
            return compact({{QStringLiteral("activity"), record}});
        default:
            put(record, QStringLiteral("note"), text);
            return compact(record);
        }
    }

private slots:
    void initTestCase()
    {
        m_editTarget = m_app.backend->addProject(QStringLiteral("Apollo"), m_app.userId);
        m_trackTarget = m_app.backend->addProject(QStringLiteral("Gemini"), m_app.userId);
        m_deleteTarget = m_app.backend->addProject(QStringLiteral("Mercury"), m_app.userId);
        m_token = m_app.backend->issueToken(m_app.userId);
        m_app.start();
        signedIn();
        trackingSynced();
    }

    void replyChangesNothing_data()
    {
        QTest::addColumn<int>("routeIndex");
        QTest::addColumn<int>("kindIndex");
        for (int r = int(Route::Login); r <= int(Route::ManualEntry); ++r) {
            for (int k = int(Kind::Empty); k <= int(Kind::TenMegabytes); ++k) {
                if (Kind(k) == Kind::EmptyText && !hasText(Route(r)))
                    continue;
                QTest::addRow("%s, %s", routeName(Route(r)), kindName(Kind(k))) << r << k;
            }
        }
    }

    void replyChangesNothing()
    {
        QFETCH(int, routeIndex);
        QFETCH(int, kindIndex);
        const auto route = Route(routeIndex);
        const auto kind = Kind(kindIndex);
        m_app.server.clearAllReplies();
        if (route == Route::Login || route == Route::RememberedSignIn) {
            signedOut();
        } else {
            signedIn();
            if (route != Route::UpdateActivity && tracking()->isTracking())
                trackingSynced();
        }
        if (route == Route::UpdateActivity) {
            // A tracking that the server knows, stopped below.
            if (!tracking()->isTracking())
                startTracking(QStringLiteral("Gemini work"));
            QTRY_VERIFY_WITH_TIMEOUT(allSynced(), 20000);
        }
        if (route == Route::RememberedSignIn)
            m_app.manager->settingList()->setting(RememberedAccessToken)->setValue(m_token);
        if (QTest::currentTestFailed())
            return;

        const auto [verb, pattern] = scriptedRoute(route);
        m_app.server.setReply(verb, pattern, SScriptedReply::respond(200, body(route, kind)));
        std::shared_ptr<const SApiRequestResult> result;
        const RequestType type = requestTypeOf(route);
        const auto communicator = m_app.manager->serverCommunicator();
        const auto connection = connect(communicator.get(), &CAbstractApiServerCommunicator::requestFinished, this,
                                        [&result, type](uint, std::shared_ptr<const SApiRequestResult> finished) {
                                            if (!result && finished && finished->requestType == type)
                                                result = finished;
                                        });
        QSignalSpy entryFailed(m_app.manager->manualTimeEntrySubmitter().get(),
                               &CAbstractManualTimeEntrySubmitter::manualTimeEntrySubmittingFailed);
        LogCapture log;

        // What the user asked for; its reply is handled only once the event
        // loop runs, so the state taken right after is the one before the reply.
        const PN::Api::ActivityId stopped = tracking()->activityId();
        switch (route) {
        case Route::Login: user()->signIn(m_app.email, m_app.password); break;
        case Route::RememberedSignIn: user()->tryUsingRememberedAccessToken(); break;
        case Route::UserInfo: communicator->sendRequest(new CGetUserRequest, 40000); break;
        case Route::ProjectList: projects()->update(); break;
        case Route::CreateProject: projects()->createProject(QStringLiteral("Row project")); break;
        case Route::EditProject: projects()->editProject(m_editTarget, QStringLiteral("Renamed")); break;
        case Route::DeleteProject: projects()->deleteProject(m_deleteTarget); break;
        case Route::CreateActivity: startTracking(QStringLiteral("Row work")); break;
        case Route::UpdateActivity: tracking()->requestStop(); break;
        case Route::CreateImage:
            communicator->sendRequest(new CCreateImageRequest(4242, m_trackTarget, QUrl(QStringLiteral("https://s3.example/a.jpg")),
                                                              0, false, false, QDateTime::currentDateTime(), QDateTime()),
                                      40000);
            break;
        case Route::Settings:
            communicator->sendRequest(new CSettingsRequest(CSettingsRequest::Deps(m_app.manager->settingList())), 40000);
            break;
        case Route::ManualEntry:
            m_app.manager->manualTimeEntrySubmitter()->addEntry(
                {m_trackTarget, 30, QDateTime::currentDateTime().addSecs(-7200), QStringLiteral("By hand")});
            break;
        }
        const PN::Api::ActivityId started = route == Route::CreateActivity ? tracking()->activityId() : 0;
        const QString before = session();
        const auto activitiesBefore = activities();
        if (route == Route::CreateActivity) {
            QVERIFY(started != 0);
            QCOMPARE(activitiesBefore.value(started).apiId, 0);
        }

        QTRY_VERIFY_WITH_TIMEOUT(result != nullptr, 30000);
        disconnect(connection);
        settle();
        m_app.server.clearAllReplies();
        const QString after = session();
        const auto activitiesAfter = activities();

        // Routes that read nothing take any JSON (or no body) as done.
        const bool applied = !readsReply(route) && kind != Kind::Null;
        // A list with bad entries is taken without them, with one line naming how many.
        const bool listWithBadEntry = route == Route::ProjectList && kind > Kind::Array;
        QCOMPARE(result->success, applied || listWithBadEntry);
        const QString logged = log.texts().join(QLatin1Char('\n'));
        if (listWithBadEntry)
            QVERIFY2(logged.contains(QRegularExpression(QStringLiteral(": [1-9]\\d* invalid entries skipped"))),
                     qPrintable(logged));
        else if (!result->success)
            QVERIFY2(logged.contains(QStringLiteral("Invalid reply to the %1 request (request id: %2, HTTP code: 200)")
                                         .arg(requestTypeName(type))
                                         .arg(result->requestId)),
                     qPrintable(logged.left(4000)));

        // A large reply never makes a large log line.
        for (const QString& line : log.texts())
            QVERIFY2(line.size() < 64 * 1024, qPrintable(line.left(200)));

        QString expected = before;
        if (route == Route::DeleteProject && applied)
            expected.remove(QStringLiteral("\nproject %1 \"Mercury\"").arg(m_deleteTarget));
        QCOMPARE(after, expected);
        if (route == Route::ManualEntry)
            QCOMPARE(entryFailed.count(), 1);

        // The activities as they were: a start's activity still without a
        // server id, waiting to be sent again; only a stop's update is synced
        // when its answer was taken.
        if (route == Route::UpdateActivity && applied) {
            QTRY_VERIFY_WITH_TIMEOUT(activities().value(stopped).synced, 10000);
            QCOMPARE(activities().value(stopped).apiId, activitiesBefore.value(stopped).apiId);
        } else {
            QCOMPARE(text(activitiesAfter), text(activitiesBefore));
        }
        if (route == Route::CreateActivity || route == Route::UpdateActivity)
            trackingSynced();
        if (route == Route::DeleteProject && applied) {
            // The server still has it (the script answered for it): back for the next row.
            projects()->update();
            QTRY_VERIFY_WITH_TIMEOUT(projects()->contains(m_deleteTarget), 20000);
        }
    }
};

QTEST_MAIN(TestMalformedReplies)
#include "test_malformed_replies.moc"
