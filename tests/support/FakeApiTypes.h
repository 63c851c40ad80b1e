#pragma once
// Plain records of the fake API server: a recorded request, a response, and a
// scripted reply that replaces a route's normal behaviour once or for good.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

namespace PN::Test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct SRecordedRequest
{
    int index = 0;                // position in the server's record (0-based, since the last clear)
    qint64 receivedMs = 0;        // monotonic milliseconds since the server was created
    QByteArray verb;              // "GET", "POST", ... (upper case)
    QUrl url;                     // as the server saw it (path and query)
    QString path;                 // decoded path, e.g. "/projects/12"
    QUrlQuery query;
    HeaderList headers;           // as received, in order
    QByteArray body;              // raw body
    QString route;                // pattern of the route that matched ("" when none)
    QHash<QString, QString> params; // ":name" segments of that route
    bool resendOfDropped = false; // taken as the client's resend of a dropped request (see FakeApiServer)

    // First value of a header, name compared case-insensitively; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body read as an application/x-www-form-urlencoded form: decoded (key, value)
    // pairs in order, '+' read as a space.
    QList<QPair<QString, QString>> formItems() const;
    // First value of a form field of the body; null when absent.
    QString formValue(const QString& key) const;
    bool hasFormValue(const QString& key) const;
    QString param(const QString& name) const { return params.value(name); }
};

struct SFakeResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    HeaderList headers;           // extra headers, sent as given

    static SFakeResponse json(const QJsonObject& object, int status = 200);
    static SFakeResponse json(const QJsonArray& array, int status = 200);
    static SFakeResponse raw(int status, const QByteArray& body = QByteArray(),
                             const QByteArray& contentType = "application/json");
};

using RouteHandler = std::function<SFakeResponse(const SRecordedRequest&)>;

// How the server answers one request of a route.
struct SScriptedReply
{
    enum class EAction {
        Handle,                   // the route's own handler answers (404 when there is none)
        Respond,                  // answer with `response`
        NoAnswer,                 // keep the connection open and never reply
        DropConnection,           // close the connection without a reply
        ReplyLostAfterApplied,    // run the route's handler (state changes), then close without a reply
    };

    EAction action = EAction::Handle;
    SFakeResponse response;       // for Respond
    int delayMs = 0;              // wait before the answer or the drop (the handler of
                                  // ReplyLostAfterApplied runs at once, the drop follows the delay)
    bool coverClientResends = true; // drops: also drop the client's immediate resends (see FakeApiServer)

    static SScriptedReply handle(int delayMs = 0);
    static SScriptedReply respond(int status, const QByteArray& body = QByteArray(),
                                  const HeaderList& headers = HeaderList(), int delayMs = 0);
    static SScriptedReply respond(const SFakeResponse& response, int delayMs = 0);
    static SScriptedReply noAnswer();
    static SScriptedReply dropConnection(int delayMs = 0);
    static SScriptedReply replyLostAfterApplied(int delayMs = 0);
};

} // namespace PN::Test
