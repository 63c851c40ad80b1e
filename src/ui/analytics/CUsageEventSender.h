#pragma once
// Builds and posts usage-analytics events: one JSON envelope per event, posted
// to the analytics service's tracking endpoint, fire and forget. An event is
// sent only while the server counts as available and the user's
// send-usage-statistics setting is on; otherwise it is dropped.
//
// The endpoint (scheme, host and port; the path is always "/v1/track") is a
// build-time value that PN_USAGE_ANALYTICS_URL overrides. The write key is
// PN_SEGMENT_AUTH_KEY when that is set (even to nothing), else the build-time
// key; it is never logged.
#include "core/common/Helpers.h"

#include <di++/di++>

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>
#include <optional>
#include <vector>

class CAbstractApiServerAvailabilityChecker;
class CAbstractNetworkAccessManager;
class CAbstractSettingList;

class CUsageEventSender
{
public:
    using Deps = di::Deps<CAbstractSettingList, CAbstractNetworkAccessManager, CAbstractApiServerAvailabilityChecker>;

    explicit CUsageEventSender(const Deps& deps);

    static QUrl trackingEndpoint();
    // "Basic " and the Base64 of the write key, computed at construction.
    QByteArray authorization() const { return m_authorization; }

    bool isSendingAllowed() const;

    // userId: the signed-in user's id; none while nobody is signed in.
    static QJsonObject envelope(const QString& event, const QJsonObject& properties, std::optional<int> userId);
    // "Desktop Client Launched": screen count, high-DPI screen count and sizes.
    static QJsonObject launchProperties(const std::vector<Util::SScreenInfo>& screens);
    static QJsonObject uiControlProperties(const char* controlType, const char* title);

    // Posts the envelope when sending is allowed; true when it was posted.
    bool post(const QJsonObject& envelope);
    // Logs "Sending usage statistics: ..." and posts, when sending is allowed.
    bool sendLogged(const QJsonObject& envelope);

private:
    Deps m_deps;
    QByteArray m_authorization;
};
