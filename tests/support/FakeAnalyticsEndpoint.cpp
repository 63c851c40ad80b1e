/*
 * Answers the tracking route with a fixed success and reads everything else back from the requests
 * the base server records; no copy is kept here, so the event list and the wait look at the same
 * record.
 */
#include "support/FakeAnalyticsEndpoint.h"

#include <QJsonDocument>

namespace PN::Test {

namespace {
const QString trackPath = QStringLiteral("/v1/track");
}

FakeAnalyticsEndpoint::FakeAnalyticsEndpoint(QObject* parent) : FakeApiServer(parent)
{
    addRoute("POST", trackPath, [](const SRecordedRequest&) {
        return SFakeResponse::json(QJsonObject{{QStringLiteral("success"), true}});
    });
}

QString FakeAnalyticsEndpoint::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QList<SRecordedRequest> FakeAnalyticsEndpoint::trackRequests() const
{
    return requests("POST", trackPath);
}

QList<QJsonObject> FakeAnalyticsEndpoint::events() const
{
    QList<QJsonObject> result;
    // A body that does not parse still adds an entry, so events keep the positions of
    // trackRequests.
    for (const SRecordedRequest& request : trackRequests())
        result.append(QJsonDocument::fromJson(request.body).object());
    return result;
}

bool FakeAnalyticsEndpoint::waitForEvents(int count, int timeoutMs)
{
    return waitForRequests("POST", trackPath, count, timeoutMs);
}

} // namespace PN::Test
