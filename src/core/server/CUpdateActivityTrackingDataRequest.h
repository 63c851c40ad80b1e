#pragma once
#include "core/api/SActivity.h"
#include "core/server/CAbstractApiRequest.h"

namespace PN::Server::Request {

struct SUpdateActivityTrackingDataResult : SApiRequestResult
{
    SUpdateActivityTrackingDataResult() : SApiRequestResult(UpdateActivityTrackingData) {}
};

} // namespace PN::Server::Request

// PUT "/activities/:activity_id/track": the end time and, unless endTimeOnly,
// the description and input counts of an activity the server knows.
class CUpdateActivityTrackingDataRequest : public CAbstractApiRequest
{
    Q_OBJECT

public:
    CUpdateActivityTrackingDataRequest(const PN::Api::SActivity& activity, bool endTimeOnly);

    // What the update was built from; the resend policy compares updates of one activity.
    const PN::Api::SActivity& activity() const { return m_activity; }
    bool endTimeOnly() const { return m_endTimeOnly; }

    RequestType type() const override;
    PN::Api::ProjectId projectId() const override;
    QString path() const override;
    Verb verb() const override;

protected:
    Result* createResult() const override;
    QueryItems queryItems() const override;

private:
    PN::Api::SActivity m_activity;
    bool m_endTimeOnly;
};
