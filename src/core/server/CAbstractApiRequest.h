#pragma once
#include "core/api/SProject.h"
#include "core/server/FormEncoding.h"
#include "core/server/RequestTypes.h"
#include "core/server/SApiRequestResult.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

class QNetworkReply;

// One call to the API server: its type, verb, path and form fields; builds the
// network request and turns the finished reply into a result. Owned by the
// server communicator from sendRequest on. Its random id is unique among the
// requests alive: replies are matched to their requests by it.
class CAbstractApiRequest : public QObject
{
    Q_OBJECT

public:
    using RequestType = PN::Server::Request::RequestType;
    using Verb = PN::Server::Request::Verb;
    using Result = PN::Server::Request::SApiRequestResult;
    using QueryItems = PN::Server::Request::QueryItems;

    CAbstractApiRequest();
    ~CAbstractApiRequest() override;

    virtual RequestType type() const;
    virtual QString typeName() const;
    virtual PN::Api::ProjectId projectId() const;
    virtual QNetworkRequest createNetworkRequest(const QString& baseUrl) const;
    virtual QString path() const = 0;
    virtual QByteArray data() const;
    virtual Verb verb() const = 0;
    virtual QByteArray dataToLog() const;
    // A new result owned by the caller; the reply is read, not closed.
    virtual Result* parseReply(QNetworkReply* reply) const;
    // The longest reply body this request takes (PN::Server::kApiReplyBodyLimit
    // unless a request reads less); a longer one fails it.
    virtual qint64 replyBodyLimit() const;
    virtual quint32 requestId() const;

    // The access token the request last went out with (empty: none).
    QString sentAccessToken() const { return m_sentAccessToken; }
    void setSentAccessToken(const QString& token) { m_sentAccessToken = token; }

protected:
    virtual void parseSuccessResponse(Result* result, const QJsonDocument& document) const;
    virtual void parseErrorResponse(Result* result, const QJsonDocument& document) const;
    virtual Result* createResult() const = 0;
    virtual QueryItems queryItems() const;
    // For parseSuccessResponse: the reply lacks what the result is made of, so
    // it is a failed request (logged with the reason) and nothing is taken from it.
    void rejectReply(Result* result, const QString& reason) const;

private:
    void logInvalidReply(const Result& result, const QString& reason) const;

    quint32 m_requestId;
    QString m_sentAccessToken;
};

// The template with every ":project_id" replaced by the id in decimal.
QString substituteProjectId(const QString& pathTemplate, int projectId);
// The template with every ":activity_id" replaced by the id in decimal.
QString substituteActivityId(const QString& pathTemplate, int activityId);
