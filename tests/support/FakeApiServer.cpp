/*
 * Takes an incoming request through one path: record it, find its route, let a matching script or
 * else the route's handler decide the outcome, then write a response, hold the socket or abort it.
 * Routes and scripts are separate lists matched by the same rules, so a script can cover a path
 * that has no route. handleRequest drives this, later() postpones an outcome that has a delay, and
 * drop() remembers requests whose resend must fail too. Waiting sockets are tracked through
 * QPointer, because the client may close them first. start() must succeed before url() is of use,
 * and delays need a running event loop.
 */
#include "support/FakeApiServer.h"

#include "support/HttpWire.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

namespace PN::Test {

namespace {

// Empty parts are skipped, so "projects", "/projects" and "/projects/" split alike and "/" gives
// an empty list.
QStringList segments(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

int literalSegments(const QString& pattern)
{
    int count = 0;
    for (const QString& segment : segments(pattern)) {
        if (!segment.startsWith(QLatin1Char(':')) && segment != QLatin1String("*"))
            ++count;
    }
    return count;
}

SFakeResponse notFound(const SRecordedRequest& request)
{
    QJsonObject error;
    error.insert(QStringLiteral("error"), QStringLiteral("not found"));
    error.insert(QStringLiteral("path"), request.path);
    return SFakeResponse::json(error, 404);
}

// QNetworkAccessManager resends a request at once, whatever its verb, when the connection
// closes before any reply byte. Such a resend arrives within this window of the drop.
constexpr qint64 kResendWindowMs = 300;
// A covered drop can thus swallow four identical requests, the first and three resends; the next
// one is treated as new.
constexpr int kMaxResends = 3;

} // namespace

FakeApiServer::FakeApiServer(QObject* parent)
    : QAbstractHttpServer(parent)
    , m_fallback(notFound)
{
    // Both receivedMs and the end of a resend window are read from this clock, so it has to run
    // before the first request.
    m_clock.start();
}

FakeApiServer::~FakeApiServer() = default;

bool FakeApiServer::start(quint16 port)
{
    // listen() returns the port in use, or 0 on failure, so m_port also tells whether the server
    // listens.
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

quint16 FakeApiServer::port() const
{
    return m_port;
}

QUrl FakeApiServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QUrl FakeApiServer::url(const QString& relativePath) const
{
    QString path = relativePath;
    // A reference that starts with two slashes names a host: "//projects" would resolve to a host
    // called projects instead of a path on this server.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return url().resolved(QUrl(path));
}

void FakeApiServer::addRoute(const QByteArray& verb, const QString& pathPattern, RouteHandler handler)
{
    const QByteArray upper = verb.toUpper();
    for (SRoute& route : m_routes) {
        // Patterns are compared as text here, so "projects" and "/projects" are two routes
        // although they match the same paths. Replacing the handler in place keeps the route's
        // position, which decides ties in findRoute.
        if (route.verb == upper && route.pattern == pathPattern) {
            route.handler = std::move(handler);
            return;
        }
    }
    m_routes.append(SRoute{upper, pathPattern, std::move(handler)});
}

void FakeApiServer::removeRoute(const QByteArray& verb, const QString& pathPattern)
{
    const QByteArray upper = verb.toUpper();
    m_routes.removeIf([&](const SRoute& route) {
        return route.verb == upper && route.pattern == pathPattern;
    });
}

void FakeApiServer::setFallbackHandler(RouteHandler handler)
{
    // An empty handler restores the 404 answer, so m_fallback can be called without a test.
    m_fallback = handler ? std::move(handler) : RouteHandler(notFound);
}

void FakeApiServer::queueReply(const QByteArray& verb, const QString& pathPattern,
                               const SScriptedReply& reply)
{
    script(verb, pathPattern).queue.append(reply);
}

void FakeApiServer::setReply(const QByteArray& verb, const QString& pathPattern,
                             const SScriptedReply& reply)
{
    // The queue is left alone: replies already queued still go out before this one.
    SScript& entry = script(verb, pathPattern);
    entry.hasSticky = true;
    entry.sticky = reply;
}

void FakeApiServer::clearReplies(const QByteArray& verb, const QString& pathPattern)
{
    const QByteArray upper = verb.toUpper();
    // Removes the queue and the lasting reply together. A delayed reply that was already taken
    // from the script is still sent, since its timer holds a copy.
    m_scripts.removeIf([&](const SScript& entry) {
        return entry.verb == upper && entry.pattern == pathPattern;
    });
}

void FakeApiServer::clearAllReplies()
{
    m_scripts.clear();
}

QList<SRecordedRequest> FakeApiServer::requests() const
{
    return m_requests;
}

QList<SRecordedRequest> FakeApiServer::requests(const QByteArray& verb, const QString& pathPattern) const
{
    QList<SRecordedRequest> matching;
    for (const SRecordedRequest& request : m_requests) {
        // Here the caller's verb plays the part of the route's verb, so "*" selects requests of
        // any verb.
        if (verbMatches(verb.toUpper(), request.verb) && matchPath(pathPattern, request.path))
            matching.append(request);
    }
    return matching;
}

int FakeApiServer::requestCount() const
{
    return int(m_requests.size());
}

SRecordedRequest FakeApiServer::lastRequest() const
{
    return m_requests.isEmpty() ? SRecordedRequest() : m_requests.constLast();
}

void FakeApiServer::clearRequests()
{
    m_requests.clear();
}

bool FakeApiServer::waitForRequests(int count, int timeoutMs)
{
    // Requests recorded before the call count as well: with two on record, waiting for one more
    // means a count of 3.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

bool FakeApiServer::waitForRequests(const QByteArray& verb, const QString& pathPattern, int count,
                                    int timeoutMs)
{
    return QTest::qWaitFor([&] { return requests(verb, pathPattern).size() >= count; }, timeoutMs);
}

int FakeApiServer::openConnectionCount() const
{
    int count = 0;
    // Sockets that the client closed or that were deleted can still be in the lists, hence the
    // test of pointer and state.
    for (const auto& socket : m_held)
        count += (socket && socket->state() == QAbstractSocket::ConnectedState) ? 1 : 0;
    for (const auto& socket : m_delayed)
        count += (socket && socket->state() == QAbstractSocket::ConnectedState) ? 1 : 0;
    return count;
}

void FakeApiServer::closeHeldConnections()
{
    // The member is emptied before the loop, because abort() emits signals at once and a slot may
    // come back to this object while the copy is being walked.
    const auto held = m_held;
    m_held.clear();
    for (const auto& socket : held) {
        if (socket)
            socket->abort();
    }
}

bool FakeApiServer::matchPath(const QString& pathPattern, const QString& path,
                              QHash<QString, QString>* params)
{
    const QStringList pattern = segments(pathPattern);
    const QStringList actual = segments(path);
    QHash<QString, QString> captured;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString& segment = pattern.at(i);
        if (segment == QLatin1String("*") && i == pattern.size() - 1)
            break;
        if (i >= actual.size())
            return false;
        if (segment.startsWith(QLatin1Char(':')))
            captured.insert(segment.mid(1), actual.at(i));
        else if (segment != actual.at(i))
            return false;
        // Reached at the last segment of a pattern without a trailing "*", where the lengths must
        // agree: "projects" does not match "projects/7".
        if (i == pattern.size() - 1 && actual.size() != pattern.size())
            return false;
    }
    // An empty pattern skips the loop, so without this test "/" would match every path instead of
    // the root alone.
    if (pattern.isEmpty() && !actual.isEmpty())
        return false;
    if (params)
        *params = captured;
    return true;
}

// The comparison is case-sensitive; addRoute, script and requests put their verb in upper case
// beforehand.
bool FakeApiServer::verbMatches(const QByteArray& routeVerb, const QByteArray& verb)
{
    return routeVerb == "*" || routeVerb == verb;
}

const FakeApiServer::SRoute* FakeApiServer::findRoute(const QByteArray& verb, const QString& path,
                                                      QHash<QString, QString>* params) const
{
    const SRoute* best = nullptr;
    int bestScore = -1;
    for (const SRoute& route : m_routes) {
        QHash<QString, QString> captured;
        if (!verbMatches(route.verb, verb) || !matchPath(route.pattern, path, &captured))
            continue;
        const int score = literalSegments(route.pattern);
        // The strict comparison keeps the route added first when scores are equal, and starting
        // from -1 lets a bare "*" with score 0 win. The result points into m_routes and holds
        // until that list changes.
        if (score > bestScore) {
            best = &route;
            bestScore = score;
            if (params)
                *params = captured;
        }
    }
    return best;
}

// Finds the entry for exactly this verb and pattern or appends an empty one. The reference is good
// until m_scripts changes.
FakeApiServer::SScript& FakeApiServer::script(const QByteArray& verb, const QString& pathPattern)
{
    const QByteArray upper = verb.toUpper();
    for (SScript& entry : m_scripts) {
        if (entry.verb == upper && entry.pattern == pathPattern)
            return entry;
    }
    SScript entry;
    entry.verb = upper;
    entry.pattern = pathPattern;
    m_scripts.append(entry);
    return m_scripts.last();
}

SScriptedReply FakeApiServer::takeScriptedReply(const QByteArray& verb, const QString& path)
{
    SScript* best = nullptr;
    int bestScore = -1;
    for (SScript& entry : m_scripts) {
        if (!verbMatches(entry.verb, verb) || !matchPath(entry.pattern, path))
            continue;
        // A script whose queue is used up and that has no lasting reply is passed over, so a less
        // specific script, or the route itself, answers again.
        if (entry.queue.isEmpty() && !entry.hasSticky)
            continue;
        const int score = literalSegments(entry.pattern);
        if (score > bestScore) {
            best = &entry;
            bestScore = score;
        }
    }
    if (!best)
        return SScriptedReply::handle();
    if (!best->queue.isEmpty())
        return best->queue.takeFirst();
    return best->sticky;
}

SFakeResponse FakeApiServer::runHandler(const SRoute* route, const SRecordedRequest& request) const
{
    if (route && route->handler)
        return route->handler(request);
    return m_fallback(request);
}

bool FakeApiServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    SRecordedRequest recorded;
    recorded.index = int(m_requests.size());
    recorded.receivedMs = m_clock.elapsed();
    recorded.verb = httpVerbName(request.method());
    recorded.url = request.url();
    // Decoded, so patterns can be written in plain text: "my%20file" is matched as "my file".
    recorded.path = recorded.url.path(QUrl::FullyDecoded);
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();

    const SRoute* route = findRoute(recorded.verb, recorded.path, &recorded.params);
    if (route)
        recorded.route = route->pattern;
    // A match uses up its entry in m_dropped. The result may be 0, which still means a resend, but
    // the last one covered.
    const int resendsLeft = takeDroppedResend(recorded);
    recorded.resendOfDropped = resendsLeft >= 0;
    m_requests.append(recorded);
    emit requestReceived(recorded);

    if (recorded.resendOfDropped) {
        // The client's own resend of a request whose connection was dropped: drop it again,
        // without applying it again, so the script describes what the caller sees.
        drop(socket, recorded, resendsLeft);
        return true;
    }

    // Taken on arrival, not when the answer is due, so queued replies go to requests in the order
    // they came in, whatever the delays. Resends have already left above and use up no reply.
    const SScriptedReply reply = takeScriptedReply(recorded.verb, recorded.path);
    const QByteArray verb = recorded.verb;
    switch (reply.action) {
    case SScriptedReply::EAction::Handle: {
        // The handler runs at answer time, so a delayed request changes state late, as a slow server would.
        const RouteHandler handler = route ? route->handler : RouteHandler();
        later(socket, reply.delayMs, [this, handler, recorded, verb](QTcpSocket* target) {
            const SFakeResponse response = handler ? handler(recorded) : m_fallback(recorded);
            emit requestHandled(recorded);
            answer(target, verb, response);
        });
        break;
    }
    case SScriptedReply::EAction::Respond: {
        const SFakeResponse response = reply.response;
        later(socket, reply.delayMs, [this, response, verb](QTcpSocket* target) {
            answer(target, verb, response);
        });
        break;
    }
    // No delay applies here; the socket stays open until closeHeldConnections() or until the
    // client gives up.
    case SScriptedReply::EAction::NoAnswer:
        m_held.append(QPointer<QTcpSocket>(socket));
        break;
    case SScriptedReply::EAction::ReplyLostAfterApplied:
        // The change is applied at once and the response thrown away; a delay postpones just the
        // drop.
        runHandler(route, recorded);
        [[fallthrough]];
    case SScriptedReply::EAction::DropConnection:
        later(socket, reply.delayMs, [this, recorded, cover = reply.coverClientResends](QTcpSocket* target) {
            drop(target, recorded, cover ? kMaxResends : 0);
        });
        break;
    }
    return true;
}

void FakeApiServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    // Not reached: handleRequest answers every request.
    socket->abort();
}

int FakeApiServer::takeDroppedResend(const SRecordedRequest& request)
{
    const qint64 now = m_clock.elapsed();
    m_dropped.removeIf([now](const SDropped& dropped) { return dropped.untilMs < now; });
    for (qsizetype i = 0; i < m_dropped.size(); ++i) {
        const SDropped& dropped = m_dropped.at(i);
        if (dropped.verb == request.verb && dropped.url == request.url && dropped.body == request.body) {
            // Read before removeAt(), which ends the reference. A covered drop starts with 3 left,
            // so the resends return 2, 1 and 0; drop() enters the request again with a new time
            // window for 2 and 1, but not for 0.
            const int left = dropped.resendsLeft - 1;
            m_dropped.removeAt(i);
            return left;
        }
    }
    return -1;
}

void FakeApiServer::drop(QTcpSocket* socket, const SRecordedRequest& request, int coverResends)
{
    // Entered before the abort, so that the entry is there when the resend arrives. With 0 nothing
    // is entered and a resend counts as a new request.
    if (coverResends > 0)
        m_dropped.append(SDropped{request.verb, request.url, request.body, m_clock.elapsed() + kResendWindowMs,
                                  coverResends});
    socket->abort();
}

void FakeApiServer::later(QTcpSocket* socket, int delayMs, std::function<void(QTcpSocket*)> action)
{
    // Without a delay the action runs inside handleRequest, before it returns.
    if (delayMs <= 0) {
        action(socket);
        return;
    }
    QPointer<QTcpSocket> guarded(socket);
    m_delayed.append(guarded);
    // Passing this as the context cancels the timer when the server is destroyed, so the lambda
    // never runs on a dead object.
    QTimer::singleShot(delayMs, this, [this, guarded, action] {
        m_delayed.removeAll(guarded);
        m_delayed.removeAll(QPointer<QTcpSocket>());
        // If the client has gone in the meantime, the action is skipped, and with it the handler:
        // a delayed request then changes no state.
        if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
            action(guarded.data());
    });
}

void FakeApiServer::answer(QTcpSocket* socket, const QByteArray& verb, const SFakeResponse& response)
{
    // In HTTP an answer to HEAD and the statuses 204 and 304 carry no body; bytes sent after the
    // headers would be taken for the start of the next response.
    const bool withBody = verb != "HEAD" && response.status != 204 && response.status != 304;
    socket->write(httpResponse(response.status, response.headers, response.contentType, response.body, withBody));
}

} // namespace PN::Test
