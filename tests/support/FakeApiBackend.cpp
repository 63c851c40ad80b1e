/*
 * Answers the API's requests from maps held in memory. The constructor registers the route
 * handlers; a handler that needs a session reads the form fields, finds the user by token, checks
 * what that user may touch, then changes the maps and builds the JSON reply. The public methods
 * work on the same maps, so a change made through them shows in the next answer. Users, projects,
 * activities and images draw their ids from one counter. QMap's operator[] inserts a missing key,
 * so handlers check an id taken from a request before they index with it.
 */
#include "support/FakeApiBackend.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QUrl>

namespace PN::Test {

namespace {

SFakeResponse message(int status, const QString& text)
{
    QJsonObject body;
    body.insert(QStringLiteral("message"), text);
    return SFakeResponse::json(body, status);
}

SFakeResponse notAuthorized()
{
    return message(401, QStringLiteral("Not authorized"));
}

// The conversion to UTC makes the text end in Z whatever zone the time was in; Qt::ISODate leaves
// out milliseconds.
QString isoText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// The password and the open tokens stay out of this object, which goes to the client as it is.
QJsonObject userJson(const SFakeUser& user)
{
    return QJsonObject{{QStringLiteral("id"), user.id},
                       {QStringLiteral("email"), user.email},
                       {QStringLiteral("name"), user.name},
                       {QStringLiteral("avatar_url"), user.avatarUrl}};
}

// Maps the number the client sends in the form to the word the API answers with. A missing field
// arrives as an empty string and so counts as "online", like any other unlisted value.
QString offlineTypeName(const QString& number)
{
    if (number == QLatin1String("1"))
        return QStringLiteral("manual");
    if (number == QLatin1String("2"))
        return QStringLiteral("offline");
    return QStringLiteral("online");
}

} // namespace

QByteArray FakeApiBackend::avatarPng(int userId)
{
    QImage image(24, 24, QImage::Format_RGB32);
    // The hue must stay within 0 to 359, hence the remainder: user 100 gets 4700 % 360 = 20, user
    // 101 gets 67. Neighbouring ids lie 47 degrees apart and so look different.
    image.fill(QColor::fromHsv((userId * 47) % 360, 160, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The routes capture this object, so it has to exist for as long as the server may dispatch
// requests to them. m_server is set before installRoutes uses it.
FakeApiBackend::FakeApiBackend(FakeApiServer* server, QObject* parent)
    : QObject(parent)
    , m_server(server)
{
    installRoutes();
}

// Does not check whether the email is taken. With two accounts of one email, login opens the first
// in id order whose password matches.
int FakeApiBackend::addUser(const QString& email, const QString& password, const QString& name)
{
    SFakeUser user;
    user.id = m_nextId++;
    user.email = email;
    user.password = password;
    user.name = name.isEmpty() ? email.section(QLatin1Char('@'), 0, 0) : name;
    // Served by this server (GET /avatars/<id>.png); the query is the kind a
    // picture service takes, which the client replaces.
    QUrl avatar = m_server->url(QStringLiteral("avatars/%1.png").arg(user.id));
    // Stored as text below, with the server address as it is at this call.
    avatar.setQuery(QStringLiteral("s=96&d=mm"));
    user.avatarUrl = avatar.toString();
    m_users.insert(user.id, user);
    return user.id;
}

// The counter sets two sessions of one user apart: user 100 may get "token-100-1" and then
// "token-100-2". The id must belong to an existing user, since operator[] would otherwise create
// an empty one.
QString FakeApiBackend::issueToken(int userId)
{
    const QString token = QStringLiteral("token-%1-%2").arg(userId).arg(m_nextToken++);
    m_users[userId].tokens.append(token);
    return token;
}

// A session exists only as an entry in this list, so once it is empty userForRequest no longer
// finds the user by an old token and the routes answer 401.
void FakeApiBackend::revokeTokens(int userId)
{
    m_users[userId].tokens.clear();
}

void FakeApiBackend::setTrackingRequirements(int projectId, const QJsonObject& trackingRequirements)
{
    // An unknown id is ignored; without the check operator[] would add a nameless project under
    // it.
    if (m_projects.contains(projectId))
        m_projects[projectId].trackingRequirements = trackingRequirements;
}

void FakeApiBackend::setProjectCreatedAt(int projectId, const QDateTime& createdAt)
{
    if (m_projects.contains(projectId))
        m_projects[projectId].createdAt = createdAt;
}

// Makes the project and its owner's membership in one step and returns the new id. ownerId is not
// checked against the users.
int FakeApiBackend::addProject(const QString& name, int ownerId, const QJsonObject& trackingRequirements, bool pending)
{
    SFakeProject project;
    project.id = m_nextId++;
    project.name = name;
    project.ownerId = ownerId;
    // One hour before now; setProjectCreatedAt can replace it.
    project.createdAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    project.pending = pending;
    project.trackingRequirements = trackingRequirements;
    // Visibility goes by memberIds and not by ownerId, so the owner has to be listed to see the
    // project.
    project.memberIds.append(ownerId);
    m_projects.insert(project.id, project);
    return project.id;
}

void FakeApiBackend::addMember(int projectId, int userId)
{
    // Keeps a user from being listed twice.
    if (m_projects.contains(projectId) && !m_projects[projectId].memberIds.contains(userId))
        m_projects[projectId].memberIds.append(userId);
}

// Also works on the owner, who then keeps ownerId but gets 404 for the project. Activities already
// recorded stay, and their user can still update them, because those routes check only the
// activity's user.
void FakeApiBackend::removeMember(int projectId, int userId)
{
    if (m_projects.contains(projectId))
        m_projects[projectId].memberIds.removeAll(userId);
}

// On a fresh backend the ids run from 100: demo user 100, its projects 101 and 102, the lead 103
// and the shared project 104. Another call adds a second set instead of finding the first.
int FakeApiBackend::addDemoAccount()
{
    const int demo = addUser(QStringLiteral("demo@pendulo.example"), QStringLiteral("demo"), QStringLiteral("Demo User"));
    addProject(QStringLiteral("Website redesign"), demo);
    addProject(QStringLiteral("Mobile app"), demo,
               QJsonObject{{QStringLiteral("screenshots"), true},
                           {QStringLiteral("screenshots_interval"), 10},
                           {QStringLiteral("keyboard"), true},
                           {QStringLiteral("mouse"), true},
                           {QStringLiteral("manual_time_entry"), true}});
    const int other = addUser(QStringLiteral("lead@pendulo.example"), QStringLiteral("lead"), QStringLiteral("Team Lead"));
    const int shared = addProject(QStringLiteral("Client support"), other,
                                  QJsonObject{{QStringLiteral("manual_time_entry"), false}});
    // The demo user is a member here but not the owner, which gives a project whose renaming and
    // deletion are refused with 403.
    addMember(shared, demo);
    return demo;
}

// The first field of that name wins. A missing field and an empty one both give an empty string,
// so callers cannot tell them apart.
QString FakeApiBackend::field(const FormFields& fields, const QString& key)
{
    for (const auto& [name, value] : fields) {
        if (name == key)
            return value;
    }
    return QString();
}

FormFields FakeApiBackend::fieldsOf(const SRecordedRequest& request)
{
    if (request.verb == "GET" || request.verb == "DELETE")
        return request.query.queryItems(QUrl::FullyDecoded);
    return request.formItems();
}

// The pointer leads to the entry in m_users itself, which lets the logout and settings routes
// change the stored user through it. Null means no session, and callers turn that into 401.
SFakeUser* FakeApiBackend::userForRequest(const SRecordedRequest& request)
{
    const QString token = field(fieldsOf(request), QStringLiteral("access_token"));
    // A request without a token ends here, before the search through the users' sessions.
    if (token.isEmpty())
        return nullptr;
    for (SFakeUser& user : m_users) {
        if (user.tokens.contains(token))
            return &user;
    }
    return nullptr;
}

// The member list is not part of the reply.
QJsonObject FakeApiBackend::projectJson(const SFakeProject& project) const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), project.id);
    object.insert(QStringLiteral("name"), project.name);
    object.insert(QStringLiteral("owner_id"), project.ownerId);
    object.insert(QStringLiteral("created_at"), isoText(project.createdAt));
    object.insert(QStringLiteral("pending"), project.pending);
    object.insert(QStringLiteral("tracking_requirements"), project.trackingRequirements);
    return object;
}

QJsonObject FakeApiBackend::activityJson(const SFakeActivity& activity) const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), activity.id);
    object.insert(QStringLiteral("project_id"), activity.projectId);
    object.insert(QStringLiteral("offline_type"), offlineTypeName(field(activity.fields, QStringLiteral("offline_type"))));
    object.insert(QStringLiteral("description"), field(activity.fields, QStringLiteral("description")));
    object.insert(QStringLiteral("start_time"), field(activity.fields, QStringLiteral("start_time")));
    // The end time of the last update wins over the one given at creation. An activity created
    // with 10:00 and updated with 10:05 shows 10:05; if a later update carries no end_time, it
    // shows 10:00 again, since lastUpdate holds just the latest form.
    const QString end = field(activity.lastUpdate, QStringLiteral("end_time"));
    object.insert(QStringLiteral("end_time"), end.isEmpty() ? field(activity.fields, QStringLiteral("end_time")) : end);
    return object;
}

std::optional<SFakeResponse> FakeApiBackend::refuseProjectChange(const SFakeUser& user, int projectId,
                                                                 const QString& action) const
{
    const auto project = m_projects.constFind(projectId);
    // Membership is checked before ownership, so a user outside the project gets the same 404 as
    // for an id that does not exist.
    if (project == m_projects.constEnd() || !project->memberIds.contains(user.id))
        return message(404, QStringLiteral("Project not found"));
    if (project->ownerId != user.id)
        return message(403, QStringLiteral("Only the owner may %1 a project").arg(action));
    // No value means the change may go ahead. Callers rely on this as proof that the project
    // exists when they index m_projects next.
    return std::nullopt;
}

void FakeApiBackend::installRoutes()
{
    m_server->addRoute("POST", QStringLiteral("/sessions"), [this](const SRecordedRequest& request) {
        const FormFields fields = fieldsOf(request);
        const QString email = field(fields, QStringLiteral("email"));
        const QString password = field(fields, QStringLiteral("password"));
        for (SFakeUser& user : m_users) {
            // The email matches in any letter case, the password only exactly. A wrong email and a
            // wrong password end in the same 401.
            if (user.email.compare(email, Qt::CaseInsensitive) != 0 || user.password != password)
                continue;
            const QString token = issueToken(user.id);
            return SFakeResponse::json(QJsonObject{{QStringLiteral("access_token"), token},
                                                   {QStringLiteral("user"), userJson(user)}});
        }
        return message(401, QStringLiteral("Invalid email or password"));
    });

    m_server->addRoute("DELETE", QStringLiteral("/sessions/me"), [this](const SRecordedRequest& request) {
        SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        // Ends just the session that sent the request; the user's other tokens stay valid.
        user->tokens.removeAll(field(fieldsOf(request), QStringLiteral("access_token")));
        return SFakeResponse::json(QJsonObject());
    });

    m_server->addRoute("GET", QStringLiteral("/users/me"), [this](const SRecordedRequest& request) {
        const SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        return SFakeResponse::json(QJsonObject{{QStringLiteral("user"), userJson(*user)}});
    });

    m_server->addRoute("GET", QStringLiteral("/avatars/:file"), [this](const SRecordedRequest& request) {
        // "100.png" gives 100. Text that is no number gives 0, which the id counter, starting at
        // 100, does not hand out. No token is asked for, so the picture loads from its bare
        // address.
        const int userId = request.params.value(QStringLiteral("file")).section(QLatin1Char('.'), 0, 0).toInt();
        if (!m_users.contains(userId))
            return message(404, QStringLiteral("No such picture"));
        return SFakeResponse::raw(200, avatarPng(userId), "image/png");
    });

    m_server->addRoute("GET", QStringLiteral("/projects"), [this](const SRecordedRequest& request) {
        const SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        QJsonArray list;
        // QMap iterates in key order, so the projects come sorted by id, which is the order of
        // their creation.
        for (const SFakeProject& project : std::as_const(m_projects)) {
            if (project.memberIds.contains(user->id))
                list.append(projectJson(project));
        }
        return SFakeResponse::json(QJsonObject{{QStringLiteral("projects"), list}});
    });

    m_server->addRoute("POST", QStringLiteral("/projects"), [this](const SRecordedRequest& request) {
        const SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        const FormFields fields = fieldsOf(request);
        const QString name = field(fields, QStringLiteral("name")).trimmed();
        if (name.isEmpty())
            return message(422, QStringLiteral("Name can't be blank"));
        const int id = addProject(name, user->id);
        // addProject has already made the creator a member. Unless add_me is exactly "1" that is
        // undone: the reply is still 201, but the project is missing from the owner's list and a
        // rename gets 404.
        if (field(fields, QStringLiteral("add_me")) != QLatin1String("1"))
            m_projects[id].memberIds.removeAll(user->id);
        return SFakeResponse::json(QJsonObject{{QStringLiteral("project"), projectJson(m_projects[id])}}, 201);
    });

    m_server->addRoute("PUT", QStringLiteral("/projects/:project_id"), [this](const SRecordedRequest& request) {
        const SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        const int id = request.param(QStringLiteral("project_id")).toInt();
        // The refusal comes before the name is looked at, so a user who may not rename gets 403 or
        // 404 even with a blank name.
        if (const auto refusal = refuseProjectChange(*user, id, QStringLiteral("rename")))
            return *refusal;
        const QString name = field(fieldsOf(request), QStringLiteral("name")).trimmed();
        if (name.isEmpty())
            return message(422, QStringLiteral("Name can't be blank"));
        m_projects[id].name = name;
        return SFakeResponse::json(QJsonObject{{QStringLiteral("project"), projectJson(m_projects[id])}});
    });

    m_server->addRoute("DELETE", QStringLiteral("/projects/:project_id"), [this](const SRecordedRequest& request) {
        const SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        const int id = request.param(QStringLiteral("project_id")).toInt();
        if (const auto refusal = refuseProjectChange(*user, id, QStringLiteral("delete")))
            return *refusal;
        // Removes the project alone; its activities and their images stay in their maps.
        m_projects.remove(id);
        return SFakeResponse::json(QJsonObject());
    });

    m_server->addRoute("POST", QStringLiteral("/projects/:project_id/activities"), [this](const SRecordedRequest& request) {
        const SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        const int projectId = request.param(QStringLiteral("project_id")).toInt();
        if (!m_projects.contains(projectId) || !m_projects[projectId].memberIds.contains(user->id))
            return message(404, QStringLiteral("Project not found"));
        const FormFields fields = fieldsOf(request);
        const QString start = field(fields, QStringLiteral("start_time"));
        // Only checks that the text reads as an ISO date; it is stored and compared as sent.
        if (!QDateTime::fromString(start, Qt::ISODate).isValid())
            return message(422, QStringLiteral("start_time is invalid"));
        // A duplicate is the same user, project and start time; indexed, so
        // that thousands of creates stay cheap.
        const QString duplicateKey = QStringLiteral("%1/%2/%3").arg(user->id).arg(projectId).arg(start);
        // For user 100 in project 101 the key is "100/101/" followed by the start time. A repeat
        // stores nothing and answers with the id of the first activity, so the client can go on
        // with that one.
        if (const auto existing = m_activityByStart.constFind(duplicateKey); existing != m_activityByStart.cend()) {
            QJsonObject body{{QStringLiteral("message"), QStringLiteral("Activity already exists")},
                             {QStringLiteral("activity"), QJsonObject{{QStringLiteral("existing_id"), *existing}}}};
            return SFakeResponse::json(body, 422);
        }
        SFakeActivity activity;
        activity.id = m_nextId++;
        activity.projectId = projectId;
        activity.userId = user->id;
        activity.fields = fields;
        m_activities.insert(activity.id, activity);
        // Has to go along with the insert above: an activity missing from this index would not be
        // recognised when it is sent again.
        m_activityByStart.insert(duplicateKey, activity.id);
        return SFakeResponse::json(QJsonObject{{QStringLiteral("activity"), activityJson(activity)}}, 201);
    });

    m_server->addRoute("PUT", QStringLiteral("/activities/:activity_id/track"), [this](const SRecordedRequest& request) {
        const SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        const int id = request.param(QStringLiteral("activity_id")).toInt();
        // Another user's activity gets the same 404 as an unknown one. The contains test comes
        // first so that operator[] finds an existing entry.
        if (!m_activities.contains(id) || m_activities[id].userId != user->id)
            return message(404, QStringLiteral("Activity not found"));
        SFakeActivity& activity = m_activities[id];
        // Replaces the previous update instead of merging with it; the fields from creation stay
        // untouched, and updateCount tells how many updates came.
        activity.lastUpdate = fieldsOf(request);
        ++activity.updateCount;
        return SFakeResponse::json(QJsonObject{{QStringLiteral("activity"), activityJson(activity)}});
    });

    m_server->addRoute("PUT", QStringLiteral("/activities/:activity_id/images"), [this](const SRecordedRequest& request) {
        const SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        const int activityId = request.param(QStringLiteral("activity_id")).toInt();
        if (!m_activities.contains(activityId) || m_activities[activityId].userId != user->id)
            return message(404, QStringLiteral("Activity not found"));
        const FormFields fields = fieldsOf(request);
        // Only the url is required. It is recorded as text and not fetched; a missing type comes
        // back as an empty string.
        if (field(fields, QStringLiteral("url")).isEmpty())
            return message(422, QStringLiteral("url can't be blank"));
        SFakeImage image;
        image.id = m_nextId++;
        image.activityId = activityId;
        image.fields = fields;
        m_images.insert(image.id, image);
        QJsonObject object{{QStringLiteral("id"), image.id},
                           {QStringLiteral("activity_id"), activityId},
                           {QStringLiteral("url"), field(fields, QStringLiteral("url"))},
                           {QStringLiteral("type"), field(fields, QStringLiteral("type"))}};
        return SFakeResponse::json(QJsonObject{{QStringLiteral("image"), object}}, 201);
    });

    m_server->addRoute("GET", QStringLiteral("/ping"), [](const SRecordedRequest&) {
        return SFakeResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });

    m_server->addRoute("PUT", QStringLiteral("/users/me/storages/pendulo_desktop"), [this](const SRecordedRequest& request) {
        SFakeUser* user = userForRequest(request);
        if (!user)
            return notAuthorized();
        FormFields stored;
        for (const auto& item : fieldsOf(request)) {
            // Drops what accompanies the request and is no setting: the token and the fields named
            // like "user_agent[...". The rest keeps its order.
            if (item.first != QLatin1String("access_token") && !item.first.startsWith(QLatin1String("user_agent[")))
                stored.append(item);
        }
        // Set as a whole, so a setting absent from this upload is gone afterwards, and an upload
        // without settings leaves the storage empty.
        user->settingsStorage = stored;
        return SFakeResponse::json(QJsonObject());
    });
}

} // namespace PN::Test
