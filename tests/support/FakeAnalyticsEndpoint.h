#pragma once
// Stands in for the usage-analytics service: an HTTP server on 127.0.0.1 that
// takes POST "/v1/track", records each request (method, path, headers, raw
// body) and answers {"success": true}. Everything of FakeApiServer applies
// (scripted statuses, delays, no answer).
#include "support/FakeApiServer.h"

#include <QJsonObject>

namespace PN::Test {

class FakeAnalyticsEndpoint : public FakeApiServer
{
    Q_OBJECT

public:
    explicit FakeAnalyticsEndpoint(QObject* parent = nullptr);

    // "http://127.0.0.1:<port>", the form PN_USAGE_ANALYTICS_URL takes.
    QString baseUrl() const;
    // The tracking requests received, in order.
    QList<SRecordedRequest> trackRequests() const;
    // Their bodies as JSON objects (an empty object for a body that is not one).
    QList<QJsonObject> events() const;
    bool waitForEvents(int count, int timeoutMs = 5000);
};

} // namespace PN::Test
