#pragma once
// The API server's routes on a FakeApiServer, with users, projects, activities,
// images and settings storages kept in memory. Token-bearing routes read
// "access_token" from the form body (PUT, POST) or the URL query (GET, DELETE)
// and answer 401 {"message": ...} when it names no session.
//
//   POST   /sessions                         email, password -> 200 {access_token, user} | 401
//   DELETE /sessions/me                      ends the session -> 200 {}
//   GET    /users/me                         -> 200 {user}
//   GET    /projects                         -> 200 {projects: [...]} (the user's, pending ones too)
//   POST   /projects                         name, add_me -> 201 {project} | 422
//   PUT    /projects/:project_id             name -> 200 {project} | 403 | 404 | 422
//   DELETE /projects/:project_id             -> 200 {} | 403 | 404
//   POST   /projects/:project_id/activities  -> 201 {activity} | 404 | 422 (duplicate: activity.existing_id)
//   PUT    /activities/:activity_id/track    -> 200 {activity} | 404
//   PUT    /activities/:activity_id/images   -> 201 {image} | 404 | 422
//   GET    /avatars/:id.png                  -> 200 image/png (the user's avatar) | 404
//   GET    /ping                             -> 200 {"status": "ok"}
//   PUT    /users/me/storages/pendulo_desktop -> 200 {} (the storage replaced by the form)
//
// Scripts of the FakeApiServer (status, malformed body, delay, no answer,
// dropped connection) still override any of these routes.
#include "support/FakeApiServer.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace PN::Test {

using FormFields = QList<QPair<QString, QString>>;

struct SFakeUser
{
    int id = 0;
    QString email;
    QString password;
    QString name;
    QString avatarUrl;
    QStringList tokens;           // open sessions
    FormFields settingsStorage;   // last settings upload
};

struct SFakeProject
{
    int id = 0;
    QString name;
    int ownerId = 0;
    QDateTime createdAt;
    bool pending = false;
    QJsonObject trackingRequirements;
    QList<int> memberIds;
};

struct SFakeActivity
{
    int id = 0;
    int projectId = 0;
    int userId = 0;
    FormFields fields;            // as created
    FormFields lastUpdate;        // fields of the last track update
    int updateCount = 0;
};

struct SFakeImage
{
    int id = 0;
    int activityId = 0;
    FormFields fields;
};

class FakeApiBackend : public QObject
{
    Q_OBJECT

public:
    // Installs the routes on the server (which must outlive the backend's use).
    explicit FakeApiBackend(FakeApiServer* server, QObject* parent = nullptr);

    int addUser(const QString& email, const QString& password, const QString& name = QString());
    // Opens a session for the user as a login would; returns its token.
    QString issueToken(int userId);
    // Ends every session of the user: its tokens are refused from now on.
    void revokeTokens(int userId);
    int addProject(const QString& name, int ownerId, const QJsonObject& trackingRequirements = QJsonObject(),
                   bool pending = false);
    void addMember(int projectId, int userId);
    // The user loses the project: it leaves the user's list and refuses their activities.
    void removeMember(int projectId, int userId);
    // What the project demands from the next project list on.
    void setTrackingRequirements(int projectId, const QJsonObject& trackingRequirements);
    void setProjectCreatedAt(int projectId, const QDateTime& createdAt);

    // The demo account "demo@pendulo.example" / "demo" with a few projects; returns its id.
    int addDemoAccount();

    const QMap<int, SFakeUser>& users() const { return m_users; }
    const QMap<int, SFakeProject>& projects() const { return m_projects; }
    const QMap<int, SFakeActivity>& activities() const { return m_activities; }
    const QMap<int, SFakeImage>& images() const { return m_images; }

    static QString field(const FormFields& fields, const QString& key);

    // The whole state (users with their sessions, projects, activities, images
    // and the id counters) as JSON, and back. fromJson replaces the state only
    // when the document is whole and valid; otherwise error says what is wrong.
    QJsonObject toJson() const;
    bool fromJson(const QJsonObject& state, QString* error);
    // The picture that GET /avatars/<userId>.png serves.
    static QByteArray avatarPng(int userId);

private:
    void installRoutes();
    // The fields of a request: its form body, or its URL query for GET and DELETE.
    static FormFields fieldsOf(const SRecordedRequest& request);
    SFakeUser* userForRequest(const SRecordedRequest& request);
    // 404 when the project is not the user's to see, 403 when the user does not own it.
    std::optional<SFakeResponse> refuseProjectChange(const SFakeUser& user, int projectId,
                                                     const QString& action) const;
    QJsonObject projectJson(const SFakeProject& project) const;
    QJsonObject activityJson(const SFakeActivity& activity) const;

    FakeApiServer* m_server;
    QMap<int, SFakeUser> m_users;
    QMap<int, SFakeProject> m_projects;
    QMap<int, SFakeActivity> m_activities;
    QHash<QString, int> m_activityByStart; // "user/project/start_time" -> activity id
    QMap<int, SFakeImage> m_images;
    int m_nextId = 100;
    int m_nextToken = 1;
};

} // namespace PN::Test
