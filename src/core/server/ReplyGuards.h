#pragma once
// Guards every reply of the program's HTTP traffic: a reply that ends in a
// network error is never taken for an answer, and no reply body is buffered
// without bound.
#include <QNetworkReply>
#include <QString>

namespace PN::Server {

// API answers are small JSON documents (the file downloader has a larger
// limit of its own).
constexpr qint64 kApiReplyBodyLimit = 16 * 1024 * 1024;

// True for errors of the transport (connection refused or lost, time-out,
// TLS, proxy, a broken HTTP exchange): whatever status or body the reply may
// hold then is not a complete answer. HTTP error statuses are not among them.
bool isNetworkFailure(QNetworkReply::NetworkError error);

// Aborts a running reply and keeps why on it (abortReason).
void abortReply(QNetworkReply* reply, const QString& reason);
// Why abortReply stopped the reply; empty when it did not.
QString abortReason(const QNetworkReply* reply);

// What went wrong with a reply that failed in transport, for results and log
// lines: the abort reason when we aborted it, else Qt's error text.
QString networkFailureText(const QNetworkReply* reply);

// True when the reply is no complete answer: it failed in transport or a
// guard of ours (time-out, body limit) stopped it.
bool replyBrokeOff(const QNetworkReply* reply);

// Aborts the reply with a log line as soon as its body (announced or
// received) exceeds maxBytes; a reply that already finished is marked as
// aborted all the same (replyBrokeOff).
void limitReplyBody(QNetworkReply* reply, qint64 maxBytes);

} // namespace PN::Server
