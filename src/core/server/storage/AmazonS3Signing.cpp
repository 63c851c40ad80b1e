/*
 * Builds the signed HTTPS PUT for one upload. buildNetworkRequest computes the MD5, date, key,
 * bucket and prefix once and uses the same values for the URL, the headers and the signed string,
 * because the server recomputes the signature from what it receives. The clock and the random
 * number are read only there; the helpers get them as arguments, so their results depend on their
 * input alone.
 */
#include "core/server/storage/AmazonS3Signing.h"

#include "core/common/Helpers.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

namespace AmazonS3 {

namespace {

const QString kDefaultKeyPrefix = QStringLiteral("uploads");
const QString kLogKeyPrefix = QStringLiteral("desktop/logs/%1");

// Both the bucket and the key prefix follow this test, so a type added here moves to the log
// bucket and the log prefix together.
bool isLogType(int type)
{
    return type == CUploadFileRequest::kLogArchive || type == CUploadFileRequest::kEmailList;
}

bool isForbiddenInFolder(QChar c)
{
    static constexpr char16_t kForbidden[] = {47, 92, 94, 96, 62, 60, 123, 125, 91, 93, 35, 37, 126, 124, 39, 34};
    for (const char16_t forbidden : kForbidden)
        if (c.unicode() == forbidden)
            return true;
    return false;
}

// Overwrites the characters before the string is released. A QString that shares its data detaches
// first, so other copies keep their content.
void wipe(QString& text)
{
    text.fill(QChar(0));
}

void wipe(QByteArray& bytes)
{
    bytes.fill('\0');
}

} // namespace

QString sanitizeFolder(const QString& folder)
{
    // Replacement comes before encoding, or the percent signs of the encoding would be at risk. "a
    // b" plus a newline becomes "a b_" and then "a%20b_". A character stored as a surrogate pair
    // turns into two underscores, since neither half is printable. The encoded result is plain
    // ASCII, so fromLatin1 loses nothing.
    QString cleaned = folder;
    for (QChar& c : cleaned)
        if (isForbiddenInFolder(c) || !c.isPrint())
            c = QLatin1Char('_');
    return QString::fromLatin1(cleaned.toUtf8().toPercentEncoding());
}

QString keyPrefix(const CUploadFileRequest& request)
{
    return isLogType(request.type) ? kLogKeyPrefix.arg(sanitizeFolder(request.folder)) : kDefaultKeyPrefix;
}

QString bucket(const CUploadFileRequest& request, const SAmazonS3StorageSettings& settings)
{
    return isLogType(request.type) ? settings.logBucket : settings.imageBucket;
}

QString objectKey(const CUploadFileRequest& request, const QString& contentMd5,
                  const QDateTime& localNow, quint32 random)
{
    // A named file gets the same key at each attempt. For an unnamed one the ISO time only
    // resolves seconds, so the random number separates equal contents uploaded within the same
    // second.
    if (!request.name.isEmpty())
        return QStringLiteral("%1.%2").arg(request.name, request.extension);
    const QString seed = contentMd5 + QLatin1Char('_') + localNow.toString(Qt::ISODate) + QLatin1Char(' ')
                         + QString::number(random);
    const QByteArray digest = QCryptographicHash::hash(seed.toLatin1(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest) + QLatin1Char('.') + request.extension;
}

QString httpDate(const QDateTime& now)
{
    // The offset in the format is literal text, so the time must be converted to UTC first: 01:30
    // two hours ahead of UTC is written as 23:30 of the previous day.
    return QLocale(QStringLiteral("EN")).toString(now.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss +0000"));
}

// Encodes the 16 raw digest bytes, not their hex form, as the Content-MD5 header requires; the
// result has 24 characters.
QString contentMd5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toBase64());
}

// The "file/" type must equal the Content-Type header set in buildNetworkRequest. The empty fourth
// value is the place for x-amz headers, of which that function sets none.
QString stringToSign(const QString& contentMd5, const QString& extension, const QString& date,
                     const QString& resource)
{
    // One pass, so that a placeholder inside a value is never filled again.
    return QStringLiteral("PUT\n%1\nfile/%2\n%3\n%4%5").arg(contentMd5, extension, date, QString(), resource);
}

QString signature(const QString& stringToSign, const QString& secretAccessKey)
{
    QByteArray key = secretAccessKey.toUtf8();
    const QByteArray mac = QMessageAuthenticationCode::hash(stringToSign.toUtf8(), key, QCryptographicHash::Sha1);
    wipe(key);
    return QString::fromLatin1(mac.toBase64());
}

bool isPathStyleDomain(const QString& storageDomain)
{
    // Strips a port before the IP test. A single colon marks a port, as in "storage:9000", which
    // is cut to "storage" and then fails to parse as an IP. An IPv6 address has several colons, so
    // its last one counts as a port separator only after the closing bracket, and a bare IPv6
    // address stays whole.
    QString host = storageDomain;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    const qsizetype bracket = host.lastIndexOf(QLatin1Char(']'));
    if (colon > bracket && (bracket >= 0 || host.count(QLatin1Char(':')) == 1))
        host.truncate(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return !QHostAddress(host).isNull();
}

QNetworkRequest buildNetworkRequest(const CUploadFileRequest& request, const SAmazonS3StorageSettings& settings)
{
    const QString md5 = contentMd5(request.data);
    const QString date = httpDate(QDateTime::currentDateTimeUtc());
    const QString key = objectKey(request, md5, QDateTime::currentDateTime(), QRandomGenerator::global()->generate());
    const QString bucketName = bucket(request, settings);
    const QString prefix = keyPrefix(request);

    // A bucket name cannot be put in front of an IP address as a subdomain, so it moves into the
    // path there.
    const bool pathStyle = isPathStyleDomain(settings.storageDomain);
    const QString host = pathStyle ? settings.storageDomain : bucketName + QLatin1Char('.') + settings.storageDomain;
    const QString path = (pathStyle ? QLatin1Char('/') + bucketName : QString()) + QLatin1Char('/') + prefix
                         + QLatin1Char('/') + key;
    QNetworkRequest networkRequest(QUrl(QStringLiteral("https://") + host + path, QUrl::TolerantMode));

    // The signed resource names the bucket in both styles, even when the URL carries it only in
    // the host.
    const QString resource = QStringLiteral("/%1/%2/%3").arg(bucketName, prefix, key);
    QString secretAccessKey = Util::unscramble(QByteArray::fromBase64(settings.secretAccessKey), settings.scrambleKey);
    const QString sign = signature(stringToSign(md5, request.extension, date, resource), secretAccessKey);
    wipe(secretAccessKey);
    QString accessKeyId = Util::unscramble(QByteArray::fromBase64(settings.accessKeyId), settings.scrambleKey);
    QString authorization = QStringLiteral("AWS %1:%2").arg(accessKeyId).arg(sign);
    wipe(accessKeyId);

    // Content-Type, Content-MD5 and Date repeat the signed values; changing one here alone would
    // make the signature mismatch.
    networkRequest.setRawHeader("Content-Length", QByteArray::number(request.data.size()));
    networkRequest.setRawHeader("Content-Type", (QStringLiteral("file/") + request.extension).toUtf8());
    networkRequest.setRawHeader("Content-MD5", md5.toLatin1());
    networkRequest.setRawHeader("Date", date.toLatin1());
    networkRequest.setRawHeader("Authorization", authorization.toLatin1());
    networkRequest.setRawHeader("Host", host.toLatin1());
    wipe(authorization);
    return networkRequest;
}

} // namespace AmazonS3
