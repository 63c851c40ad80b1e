#pragma once
// What the fake servers write on the wire the same way: verb names, status
// lines and a whole response with its Content-Length.
#include <QByteArray>
#include <QHttpServerRequest>
#include <QList>
#include <QPair>

namespace PN::Test {

// "GET", "POST", ... ("UNKNOWN" for a method Qt does not name).
QByteArray httpVerbName(QHttpServerRequest::Method method);
// The standard reason phrase of a status ("Status" for one not listed).
QByteArray httpReasonPhrase(int status);
// A complete HTTP/1.1 response: status line, the headers as given, Content-Type
// unless the headers carry one (and contentType is not empty), Content-Length,
// then the body. withBody false (a HEAD answer, 204, 304) sends the headers only.
QByteArray httpResponse(int status, const QList<QPair<QByteArray, QByteArray>>& headers,
                        const QByteArray& contentType, const QByteArray& body, bool withBody = true);

} // namespace PN::Test
