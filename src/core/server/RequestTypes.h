#pragma once
#include <QMetaType>
#include <QString>

namespace PN::Server::Request {

enum RequestType : int {
    Unknown = -1,
    CreateActivity = 0,
    UpdateActivityTrackingData = 1,
    CreateImage = 2,
    Login = 3,
    Logout = 4,
    GetDownloads = 5,
    GetProjectList = 6,
    CreateProject = 7,
    GetUser = 8,
    Ping = 9,
    Settings = 10,
    DeleteProject = 11,
    EditProject = 12,
};

// Numbered like QNetworkAccessManager::Operation.
enum Verb : int {
    Head = 1,
    Get = 2,
    Put = 3,
    Post = 4,
    Delete = 5,
};

// "Create activity", ..., "Unknown request" for any value not listed.
QString requestTypeName(int type);
// "GET", "PUT", "POST", "DELETE"; "Unknown verb" otherwise (HEAD included).
QString verbToString(int verb);

} // namespace PN::Server::Request

Q_DECLARE_METATYPE(PN::Server::Request::RequestType)
