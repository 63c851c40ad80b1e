#pragma once
// An HTTP server on 127.0.0.1 that stands in for the API server in tests.
// It records every request and answers from routes (C++ handlers that give the
// default behaviour) and from per-route scripts that override them: a status
// and body, a delay, no answer at all, a dropped connection, or a reply lost
// after the handler applied the change.
//
// Routes and scripts are keyed by verb ("GET", ...; "*" for any) and a path
// pattern: literal segments, ":name" segments (captured into
// SRecordedRequest::params) and a trailing "*" that matches the rest.
// The most specific matching route answers (most literal segments, then the
// one added first).
//
// Dropped connections: QNetworkAccessManager resends a request at once (whatever
// its verb) when the connection closes before any reply byte. So that a scripted
// drop reads as one failed request to the caller, a request identical in verb,
// URL and body that arrives within a short window after a drop is taken as that
// resend: it is recorded (resendOfDropped = true) and dropped again without
// running the handler (at most three times). SScriptedReply::coverClientResends
// = false turns this off for one scripted reply.
#include "support/FakeApiTypes.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace PN::Test {

class FakeApiServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    explicit FakeApiServer(QObject* parent = nullptr);
    ~FakeApiServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. False when that fails.
    bool start(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>/"
    QUrl url() const;
    // url() with a path appended, e.g. url("projects") -> "http://127.0.0.1:<port>/projects"
    QUrl url(const QString& relativePath) const;

    // Default behaviour of a route; replaces a route with the same verb and pattern.
    void addRoute(const QByteArray& verb, const QString& pathPattern, RouteHandler handler);
    void removeRoute(const QByteArray& verb, const QString& pathPattern);
    // Answer for requests that match no route (default: 404 with a JSON error body).
    void setFallbackHandler(RouteHandler handler);

    // Scripts. A queued reply answers one request and is used up (first in, first out);
    // the reply set with setReply answers every request while the queue is empty.
    // The pattern need not be a route's pattern; it is matched against the path itself.
    void queueReply(const QByteArray& verb, const QString& pathPattern, const SScriptedReply& reply);
    void setReply(const QByteArray& verb, const QString& pathPattern, const SScriptedReply& reply);
    void clearReplies(const QByteArray& verb, const QString& pathPattern);
    void clearAllReplies();

    // Record of requests since the start or the last clearRequests().
    QList<SRecordedRequest> requests() const;
    QList<SRecordedRequest> requests(const QByteArray& verb, const QString& pathPattern) const;
    int requestCount() const;
    SRecordedRequest lastRequest() const;
    void clearRequests();
    // Runs the event loop until at least `count` requests (of a route, when given) were
    // recorded, or the time-out passes.
    bool waitForRequests(int count, int timeoutMs = 5000);
    bool waitForRequests(const QByteArray& verb, const QString& pathPattern, int count,
                         int timeoutMs = 5000);

    // Connections held open by NoAnswer or a pending delay.
    int openConnectionCount() const;
    // Closes the connections held open by NoAnswer.
    void closeHeldConnections();

    // Pattern matching as routes use it; fills params when given.
    static bool matchPath(const QString& pathPattern, const QString& path,
                          QHash<QString, QString>* params = nullptr);

signals:
    void requestReceived(const PN::Test::SRecordedRequest& request);
    // A route's handler (or the fallback) ran for the request; its answer is sent next.
    void requestHandled(const PN::Test::SRecordedRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct SRoute
    {
        QByteArray verb;
        QString pattern;
        RouteHandler handler;
    };
    struct SScript
    {
        QByteArray verb;
        QString pattern;
        QList<SScriptedReply> queue;
        bool hasSticky = false;
        SScriptedReply sticky;
    };

    struct SDropped
    {
        QByteArray verb;
        QUrl url;
        QByteArray body;
        qint64 untilMs = 0;
        int resendsLeft = 0;
    };

    static bool verbMatches(const QByteArray& routeVerb, const QByteArray& verb);
    const SRoute* findRoute(const QByteArray& verb, const QString& path,
                            QHash<QString, QString>* params) const;
    SScriptedReply takeScriptedReply(const QByteArray& verb, const QString& path);
    SScript& script(const QByteArray& verb, const QString& pathPattern);
    SFakeResponse runHandler(const SRoute* route, const SRecordedRequest& request) const;
    void answer(QTcpSocket* socket, const QByteArray& verb, const SFakeResponse& response);
    // Resends still covered when request repeats a dropped one, else -1.
    int takeDroppedResend(const SRecordedRequest& request);
    void drop(QTcpSocket* socket, const SRecordedRequest& request, int coverResends);
    void later(QTcpSocket* socket, int delayMs, std::function<void(QTcpSocket*)> action);

    quint16 m_port = 0;
    QElapsedTimer m_clock;
    QList<SRoute> m_routes;
    QList<SScript> m_scripts;
    RouteHandler m_fallback;
    QList<SRecordedRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
    QList<QPointer<QTcpSocket>> m_delayed;
    QList<SDropped> m_dropped;
};

} // namespace PN::Test
