#include "core/server/CPingRequest.h"

using namespace PN::Server::Request;

RequestType CPingRequest::type() const { return Ping; }
QString CPingRequest::path() const { return QStringLiteral("/ping"); }
Verb CPingRequest::verb() const { return Get; }
SApiRequestResult* CPingRequest::createResult() const { return new SPingResult; }
qint64 CPingRequest::replyBodyLimit() const { return 64 * 1024; }
