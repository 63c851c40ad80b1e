#pragma once
// The object key, the addressing and the Signature Version 2 (HMAC-SHA1) of
// one object-storage PUT.
#include "core/server/storage/CUploadFileRequest.h"
#include "core/server/storage/SAmazonS3StorageSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>
#include <QString>

namespace AmazonS3 {

// Forbidden and unprintable characters become "_", the result is UTF-8 and
// percent-encoded (unreserved characters kept, "@" becomes "%40").
QString sanitizeFolder(const QString& folder);
// "desktop/logs/<sanitised folder>" for log archives and e-mail lists, else "uploads".
QString keyPrefix(const CUploadFileRequest& request);
QString bucket(const CUploadFileRequest& request, const SAmazonS3StorageSettings& settings);
// "<name>.<ext>", or for an unnamed file the SHA-1 hex of
// "<contentMd5>_<local ISO time> <random>" followed by ".<ext>".
QString objectKey(const CUploadFileRequest& request, const QString& contentMd5,
                  const QDateTime& localNow, quint32 random);
// "ddd, dd MMM yyyy hh:mm:ss +0000" in English, whatever the system locale.
QString httpDate(const QDateTime& now);
QString contentMd5(const QByteArray& data);
QString stringToSign(const QString& contentMd5, const QString& extension, const QString& date,
                     const QString& resource);
// base64(HMAC-SHA1(UTF-8 string to sign, UTF-8 secret)).
QString signature(const QString& stringToSign, const QString& secretAccessKey);
// True when the domain is an IP address, optionally with a port.
bool isPathStyleDomain(const QString& storageDomain);

// The signed request of one attempt; the key is drawn anew for every call.
QNetworkRequest buildNetworkRequest(const CUploadFileRequest& request,
                                    const SAmazonS3StorageSettings& settings);

} // namespace AmazonS3
