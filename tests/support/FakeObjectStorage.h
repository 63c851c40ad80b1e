#pragma once
// Stands in for S3-compatible object storage in tests: HTTPS on 127.0.0.1 with a
// certificate from a test CA made on the fly, path-style addressing
// ("https://127.0.0.1:<port>/<bucket>/<key>") and virtual-hosted names in the
// Host header alike. Every PUT is checked like the real service does: Signature
// Version 2 (HMAC-SHA1) against the configured key pair, Content-MD5 against
// the body, the Date within 15 minutes; a mismatch is answered 403 with an
// error document. Answers can be scripted per request.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QSslSocket;

namespace PN::Test {

// A test CA and a server certificate it signed (for 127.0.0.1 and the names given).
struct STestCertificates
{
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;

    // Made with the openssl command in dir, valid for days. False (and the reason in error) on failure.
    static bool create(const QString& dir, const QStringList& dnsNames, STestCertificates* out, QString* error,
                       int days = 2);
    // Reads what create() left in dir. False when a file is missing or unreadable.
    static bool load(const QString& dir, STestCertificates* out);
};

struct SObjectStorageRequest
{
    int connection = 0;           // 1 for the first accepted connection, counting up
    qint64 receivedMs = 0;        // when the request was complete, ms after start()
    QByteArray verb;
    QByteArray rawPath;           // as sent, percent-encoding kept
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order sent
    QByteArray body;
    QString bucket;
    QString key;                  // the object path behind the bucket, raw
    QString stringToSign;         // what the server computed
    int status = 0;               // answered status; 0 when none was sent
    QByteArray errorCode;         // the error document's code, if any

    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
};

class FakeObjectStorage : public QTcpServer
{
    Q_OBJECT

public:
    enum class Answer {
        Check,       // verify and store: 200, or 403/404/405 with an error document
        Status,      // answer the scripted status and body (after recording)
        NoAnswer,    // read the request and never answer (Qt would resend a dropped one)
    };

    explicit FakeObjectStorage(QObject* parent = nullptr);
    ~FakeObjectStorage() override;

    // Listens on 127.0.0.1 with this certificate (port 0: a free one). False when that fails.
    bool start(const QSslCertificate& certificate, const QSslKey& key, quint16 port = 0);
    quint16 port() const;
    // "127.0.0.1:<port>": the storage domain that makes the client address this server.
    QString domain() const;

    void setCredentials(const QString& accessKeyId, const QString& secretAccessKey);
    void setBuckets(const QStringList& buckets);

    // The answer to the next request not yet answered (default: Check).
    void queueAnswer(Answer answer, int status = 0, const QByteArray& body = QByteArray());
    // When off, connections are accepted but the TLS handshake never starts.
    void setHandshaking(bool on);
    // Reads request bodies at most bytes per tick: a slow but steady upload.
    void setThrottle(int bytesPerTick, int tickMs);

    // Connections accepted so far, and those still open.
    int connectionCount() const;
    int openConnectionCount() const;
    QList<SObjectStorageRequest> requests() const;
    // Stored objects by "<bucket>/<key>".
    QMap<QString, QByteArray> objects() const;
    // Forgets the requests and objects recorded so far (a long-running server
    // keeps the objects elsewhere).
    void clearRecords();

signals:
    void requestReceived(const PN::Test::SObjectStorageRequest& request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct SConnection;
    void readFrom(SConnection* connection);
    void handle(SConnection* connection, SObjectStorageRequest request);
    void check(SObjectStorageRequest* request, QByteArray* body);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_accessKeyId;
    QString m_secretAccessKey;
    QStringList m_buckets;
    struct SScripted { Answer answer; int status; QByteArray body; };
    QList<SScripted> m_script;
    bool m_handshaking = true;
    int m_throttleBytes = 0;
    int m_throttleTickMs = 0;
    int m_connectionCount = 0;
    int m_openConnections = 0;
    QElapsedTimer m_clock;
    QList<SObjectStorageRequest> m_requests;
    QMap<QString, QByteArray> m_objects;
};

} // namespace PN::Test
