/*
 * Reads fields out of a recorded request and builds the records that script the fake server's
 * answers. The form lookups go through formItems, which decodes the body anew on each call, so
 * nothing is cached and the request stays unchanged. The json factories and the status form of
 * respond build their response through raw, and each reply factory sets the action plus the fields
 * that action uses.
 */
#include "support/FakeApiTypes.h"

namespace PN::Test {

QByteArray SRecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // A header that is present with no value gives an empty result too; hasHeader tells the two
    // cases apart.
    return QByteArray();
}

bool SRecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {

QString decodeFormPart(QByteArray part)
{
    // The plus signs must go before percent-decoding, or an encoded plus would turn into a space
    // as well: "a+b%2Bc" becomes "a b+c".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

} // namespace

QList<QPair<QString, QString>> SRecordedRequest::formItems() const
{
    QList<QPair<QString, QString>> items;
    for (const QByteArray& pair : body.split('&')) {
        // Empty pieces come from doubled or trailing ampersands and from an empty body: "a=1&&c"
        // yields items for a and c only.
        if (pair.isEmpty())
            continue;
        // Only the first equals sign separates key from value, so "k=a=b" gives the key k with the
        // value "a=b".
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            items.append({decodeFormPart(pair), QString(QLatin1String(""))});
        else
            items.append({decodeFormPart(pair.left(equals)), decodeFormPart(pair.mid(equals + 1))});
    }
    return items;
}

QString SRecordedRequest::formValue(const QString& key) const
{
    for (const auto& [name, value] : formItems()) {
        if (name == key)
            return value;
    }
    return QString();
}

bool SRecordedRequest::hasFormValue(const QString& key) const
{
    for (const auto& item : formItems()) {
        if (item.first == key)
            return true;
    }
    return false;
}

SFakeResponse SFakeResponse::json(const QJsonObject& object, int status)
{
    return raw(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

SFakeResponse SFakeResponse::json(const QJsonArray& array, int status)
{
    return raw(status, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

SFakeResponse SFakeResponse::raw(int status, const QByteArray& body, const QByteArray& contentType)
{
    SFakeResponse response;
    response.status = status;
    response.body = body;
    response.contentType = contentType;
    return response;
}

SScriptedReply SScriptedReply::handle(int delayMs)
{
    SScriptedReply reply;
    reply.action = EAction::Handle;
    reply.delayMs = delayMs;
    return reply;
}

SScriptedReply SScriptedReply::respond(int status, const QByteArray& body, const HeaderList& headers,
                                       int delayMs)
{
    // The body goes out under raw's default content type; a test that needs another type builds
    // the response itself and uses the other overload.
    SFakeResponse response = SFakeResponse::raw(status, body);
    response.headers = headers;
    return respond(response, delayMs);
}

SScriptedReply SScriptedReply::respond(const SFakeResponse& response, int delayMs)
{
    SScriptedReply reply;
    reply.action = EAction::Respond;
    reply.response = response;
    reply.delayMs = delayMs;
    return reply;
}

SScriptedReply SScriptedReply::noAnswer()
{
    SScriptedReply reply;
    reply.action = EAction::NoAnswer;
    return reply;
}

SScriptedReply SScriptedReply::dropConnection(int delayMs)
{
    SScriptedReply reply;
    reply.action = EAction::DropConnection;
    reply.delayMs = delayMs;
    return reply;
}

SScriptedReply SScriptedReply::replyLostAfterApplied(int delayMs)
{
    SScriptedReply reply;
    reply.action = EAction::ReplyLostAfterApplied;
    reply.delayMs = delayMs;
    return reply;
}

} // namespace PN::Test
