#pragma once
// The communicator with the HTTP-code resend policy, a signed-in test user and
// the availability pinger, against a fake API server on 127.0.0.1. Every route
// a resendable request uses answers success unless a test queues a failure.
#include "core/server/CCreateActivityRequest.h"
#include "core/server/CCreateImageRequest.h"
#include "core/server/CGetProjectListRequest.h"
#include "core/server/CPingRequest.h"
#include "core/server/CSettingsRequest.h"
#include "core/server/CUpdateActivityTrackingDataRequest.h"
#include "support/ServerFixture.h"
#include "core/server/availability/CApiRequestPinger.h"
#include "core/server/availability/CInternetDetector.h"
#include "core/server/resending/CHttpCodeRequestResendPolicy.h"
#include "support/CTestUserSession.h"

#include <QPointer>

namespace PN::Test {

inline const QString kActivitiesRoute = QStringLiteral("/projects/:project_id/activities");
inline const QString kTrackRoute = QStringLiteral("/activities/:activity_id/track");
inline const QString kImagesRoute = QStringLiteral("/activities/:activity_id/images");
inline const QString kStorageRoute = QStringLiteral("/users/me/storages/pendulo_desktop");

class ResendFixture : public ServerFixture
{
public:
    explicit ResendFixture(const QList<int>& delaysMs)
        : user(std::make_shared<CTestUserSession>())
        , detector(std::make_shared<CInternetDetector>(CInternetDetector::EBackend::None))
    {
        user->setAuthenticated(true);
        detector->applyReachability(QNetworkInformation::Reachability::Online);
        server.setReply("POST", kActivitiesRoute, SScriptedReply::respond(201, "{\"activity\": {\"id\": 11}}"));
        server.setReply("PUT", kTrackRoute, SScriptedReply::respond(200, "{}"));
        server.setReply("PUT", kImagesRoute, SScriptedReply::respond(201, "{\"image\": {\"id\": 3}}"));
        server.setReply("PUT", kStorageRoute, SScriptedReply::respond(200, "{}"));
        server.setReply("GET", QStringLiteral("/projects"), SScriptedReply::respond(200, "{\"projects\": []}"));
        pinger = std::make_shared<CApiRequestPinger>(CApiRequestPinger::Deps(communicator, detector), 60000, 2000);
        policy = new CHttpCodeRequestResendPolicy(user, pinger, delaysMs);
        communicator->setRequestResendPolicy(policy);
        QObject::connect(communicator.get(), &CAbstractApiServerCommunicator::requestQueuedForResending,
                         [this](uint id) { queued.append(id); });
        QObject::connect(communicator.get(), &CAbstractApiServerCommunicator::requestFinished,
                         [this](uint id, ResultPtr result) { finished.insert(id, result); });
        // The pinger's first ping makes the server available.
        ready = QTest::qWaitFor([this] { return finished.size() == 1; }, 5000) && pinger->isAvailable();
        finished.clear();
    }

    ~ResendFixture() { server.closeHeldConnections(); }

    // Sends and waits until the request is either queued for resending or finished.
    bool sendAndWait(CAbstractApiRequest* request, int timeoutMs = 5000)
    {
        const uint id = request->requestId();
        const int queuedBefore = int(queued.count(id));
        finished.remove(id);
        if (communicator->sendRequest(request) == 0)
            return false;
        return QTest::qWaitFor([&] { return queued.count(id) > queuedBefore || finished.contains(id); }, timeoutMs);
    }
    bool isQueued(uint id) const { return queued.contains(id); }

    // Availability off (the connection drops) and back on (after a successful ping).
    void goOffline() { detector->applyReachability(QNetworkInformation::Reachability::Disconnected); }
    bool goOnline()
    {
        detector->applyReachability(QNetworkInformation::Reachability::Online);
        return QTest::qWaitFor([this] { return pinger->isAvailable(); }, 5000);
    }

    // Requests of a route the client sent, leaving out the network stack's own
    // immediate repeats of a dropped request.
    QList<SRecordedRequest> sent(const QByteArray& verb, const QString& route) const
    {
        QList<SRecordedRequest> result;
        for (const SRecordedRequest& request : server.requests(verb, route))
            if (!request.resendOfDropped)
                result.append(request);
        return result;
    }
    int count(const QByteArray& verb, const QString& route) const { return int(sent(verb, route).size()); }
    bool waitSent(const QByteArray& verb, const QString& route, int n, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return count(verb, route) >= n; }, timeoutMs);
    }

    static PN::Api::SActivity activity(int apiId, int endOffsetSecs)
    {
        PN::Api::SActivity activity;
        activity.apiId = apiId;
        activity.projectId = 5;
        activity.startTime = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
        activity.endTime = activity.startTime.addSecs(600 + endOffsetSecs);
        activity.description = QStringLiteral("work");
        return activity;
    }
    static CCreateActivityRequest* createActivity() { return new CCreateActivityRequest(activity(0, 0)); }
    static CUpdateActivityTrackingDataRequest* update(int apiId, int endOffsetSecs, bool endTimeOnly = false)
    {
        return new CUpdateActivityTrackingDataRequest(activity(apiId, endOffsetSecs), endTimeOnly);
    }
    static CCreateImageRequest* createImage()
    {
        const QDateTime taken(QDate(2024, 3, 1), QTime(9, 5), Qt::UTC);
        return new CCreateImageRequest(11, 5, QUrl(QStringLiteral("https://store.example/a.jpg")), 0, false, false,
                                       taken, QDateTime());
    }
    CSettingsRequest* settingsRequest() { return new CSettingsRequest(CSettingsRequest::Deps(settings)); }

    std::shared_ptr<CTestUserSession> user;
    std::shared_ptr<CInternetDetector> detector;
    std::shared_ptr<CApiRequestPinger> pinger;
    CHttpCodeRequestResendPolicy* policy = nullptr;  // owned by the communicator
    QList<uint> queued;
    QHash<uint, ResultPtr> finished;
    bool ready = false;
};

inline SScriptedReply failure(int status)
{
    return status == 0 ? SScriptedReply::dropConnection() : SScriptedReply::respond(status, "{}");
}

} // namespace PN::Test
