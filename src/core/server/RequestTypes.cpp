/*
 * Turns request type and HTTP verb numbers into readable text through two independent switches;
 * both take a plain int, so a number outside the enums is valid input.
 */
#include "core/server/RequestTypes.h"

namespace PN::Server::Request {

QString requestTypeName(int type)
{
    // The texts do not follow the enumerator names: GetUser gives "User info". With a default
    // present, compilers usually do not warn when a new enumerator has no case here; Unknown (-1)
    // ends there too.
    switch (type) {
    case CreateActivity: return QStringLiteral("Create activity");
    case UpdateActivityTrackingData: return QStringLiteral("Update activity tracking data");
    case CreateImage: return QStringLiteral("Create image");
    case Login: return QStringLiteral("Login");
    case Logout: return QStringLiteral("Logout");
    case GetDownloads: return QStringLiteral("Get downloads");
    case GetProjectList: return QStringLiteral("Project list");
    case CreateProject: return QStringLiteral("Create project");
    case GetUser: return QStringLiteral("User info");
    case Ping: return QStringLiteral("Ping");
    case Settings: return QStringLiteral("Settings");
    case DeleteProject: return QStringLiteral("Delete project");
    case EditProject: return QStringLiteral("Edit project");
    default: return QStringLiteral("Unknown request");
    }
}

QString verbToString(int verb)
{
    switch (verb) {
    case Get: return QStringLiteral("GET");
    case Put: return QStringLiteral("PUT");
    case Post: return QStringLiteral("POST");
    case Delete: return QStringLiteral("DELETE");
    default: return QStringLiteral("Unknown verb");
    }
}

} // namespace PN::Server::Request
