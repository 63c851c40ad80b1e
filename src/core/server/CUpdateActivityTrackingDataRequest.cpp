#include "core/server/CUpdateActivityTrackingDataRequest.h"

#include "core/common/Helpers.h"

using namespace PN::Server::Request;

CUpdateActivityTrackingDataRequest::CUpdateActivityTrackingDataRequest(const PN::Api::SActivity& activity, bool endTimeOnly)
    : m_activity(activity)
    , m_endTimeOnly(endTimeOnly)
{
}

RequestType CUpdateActivityTrackingDataRequest::type() const { return UpdateActivityTrackingData; }
PN::Api::ProjectId CUpdateActivityTrackingDataRequest::projectId() const { return m_activity.projectId; }

QString CUpdateActivityTrackingDataRequest::path() const
{
    return substituteActivityId(QStringLiteral("/activities/:activity_id/track"), m_activity.apiId);
}

Verb CUpdateActivityTrackingDataRequest::verb() const { return Put; }

SApiRequestResult* CUpdateActivityTrackingDataRequest::createResult() const
{
    return new SUpdateActivityTrackingDataResult;
}

CAbstractApiRequest::QueryItems CUpdateActivityTrackingDataRequest::queryItems() const
{
    QueryItems items;
    items.append({QStringLiteral("end_time"), Util::toIsoStringWithOffset(m_activity.endTime)});
    if (m_endTimeOnly)
        return items;
    items.append({QStringLiteral("description"), m_activity.description});
    if (m_activity.mouseClicks == -2 || m_activity.keyboardHits == -2) {
        items.append({QStringLiteral("no_input_monitoring"), QStringLiteral("1")});
        return items;
    }
    if (m_activity.mouseClicks != -1)
        items.append({QStringLiteral("mouse_clicks"), QString::number(m_activity.mouseClicks)});
    if (m_activity.keyboardHits != -1)
        items.append({QStringLiteral("keyboard_hits"), QString::number(m_activity.keyboardHits)});
    return items;
}
