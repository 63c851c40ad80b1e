#include "support/FakeObjectStorage.h"

#include "support/HttpWire.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>

namespace PN::Test {

namespace {

QByteArray errorDocument(const QByteArray& code, const QByteArray& message)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" + message
           + "</Message><RequestId>0F00BA11</RequestId></Error>";
}

bool runOpenssl(const QString& dir, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // Merging the channels puts what openssl writes to standard error into the text that readAll
    // collects for the error message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Blocks the caller for up to 30 seconds. A missing openssl program also ends up here, because
    // waiting for a process that did not start returns false.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.value(0), QString::fromLocal8Bit(process.readAll()) + process.errorString());
        return false;
    }
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Works in three openssl runs inside dir: a self-signed CA, then a server key with its signing
// request, then the server certificate signed by that CA. Later runs read files written by earlier
// ones, so the order is fixed. On failure it stops at once, sets error and leaves the files made
// so far in dir.
bool STestCertificates::create(const QString& dir, const QStringList& dnsNames, STestCertificates* out,
                               QString* error, int days)
{
    const QString validity = QString::number(days);
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!runOpenssl(dir,
                    QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.pem"), QStringLiteral("-days"), validity,
                                      QStringLiteral("-subj"), QStringLiteral("/CN=Pendulo Test CA"),
                                      QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                      QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                    error))
        return false;
    if (!runOpenssl(dir,
                    QStringList{QStringLiteral("req")} + ecKey
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                      QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                    error))
        return false;
    QString altNames = QStringLiteral("IP:127.0.0.1");
    for (const QString& name : dnsNames)
        altNames += QStringLiteral(",DNS:") + name;
    QFile extensions(QDir(dir).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly)) {
        *error = extensions.errorString();
        return false;
    }
    extensions.write(("subjectAltName=" + altNames.toLatin1()
                      + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"));
    // Closing flushes the text to disk, which must happen before the next openssl run reads the
    // file.
    extensions.close();
    if (!runOpenssl(dir,
                    {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                     QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                     QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                     QStringLiteral("-days"), validity, QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                    error))
        return false;
    if (!load(dir, out)) {
        *error = QStringLiteral("the certificates made by openssl could not be read");
        return false;
    }
    return true;
}

// Reads back the files that create leaves in dir, so a set made earlier can be reused. A missing
// or unreadable file becomes empty data and then a null certificate or key, which makes the result
// false.
bool STestCertificates::load(const QString& dir, STestCertificates* out)
{
    const QDir d(dir);
    out->ca = QSslCertificate(readAll(d.filePath(QStringLiteral("ca.pem"))));
    out->server = QSslCertificate(readAll(d.filePath(QStringLiteral("server.pem"))));
    // The key type must be given to QSslKey and has to agree with the elliptic-curve key that
    // create asks openssl for.
    out->serverKey = QSslKey(readAll(d.filePath(QStringLiteral("server.key"))), QSsl::Ec);
    return !out->ca.isNull() && !out->server.isNull() && !out->serverKey.isNull();
}

QByteArray SObjectStorageRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// State of one accepted socket, from its first bytes to its answer. It is deleted when the socket
// emits destroyed, so it must not be freed anywhere else.
struct FakeObjectStorage::SConnection
{
    QSslSocket* socket = nullptr;
    int number = 0;
    QByteArray buffer;
    bool haveHeader = false;
    qsizetype bodyLength = 0;
    bool done = false;
    SObjectStorageRequest request;
};

FakeObjectStorage::FakeObjectStorage(QObject* parent)
    : QTcpServer(parent)
{
}

FakeObjectStorage::~FakeObjectStorage()
{
    // While this object is whole, so that each socket frees its connection state.
    qDeleteAll(findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly));
}

bool FakeObjectStorage::start(const QSslCertificate& certificate, const QSslKey& key, quint16 port)
{
    m_certificate = certificate;
    m_key = key;
    // Receive times in the records count from this moment.
    m_clock.start();
    return listen(QHostAddress::LocalHost, port);
}

quint16 FakeObjectStorage::port() const
{
    return serverPort();
}

QString FakeObjectStorage::domain() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

void FakeObjectStorage::setCredentials(const QString& accessKeyId, const QString& secretAccessKey)
{
    m_accessKeyId = accessKeyId;
    m_secretAccessKey = secretAccessKey;
}

void FakeObjectStorage::setBuckets(const QStringList& buckets)
{
    m_buckets = buckets;
}

// Answers are used up in the order queued, one per complete request. Status and body matter only
// for Answer::Status.
void FakeObjectStorage::queueAnswer(Answer answer, int status, const QByteArray& body)
{
    m_script.append({answer, status, body});
}

void FakeObjectStorage::setHandshaking(bool on)
{
    m_handshaking = on;
}

// A byte count of 0 or less means no throttling. The choice between timer and readyRead is made
// when a connection arrives, so set this before the client connects.
void FakeObjectStorage::setThrottle(int bytesPerTick, int tickMs)
{
    m_throttleBytes = bytesPerTick;
    m_throttleTickMs = tickMs;
}

int FakeObjectStorage::connectionCount() const
{
    return m_connectionCount;
}

int FakeObjectStorage::openConnectionCount() const
{
    // Falls when a socket is destroyed, not when it disconnects, so the event loop has to run once
    // more after a disconnect before the count drops.
    return m_openConnections;
}

QList<SObjectStorageRequest> FakeObjectStorage::requests() const
{
    return m_requests;
}

QMap<QString, QByteArray> FakeObjectStorage::objects() const
{
    return m_objects;
}

// Queued answers and both connection counters are left as they are, so connection numbers keep
// rising across a clear.
void FakeObjectStorage::clearRecords()
{
    m_requests.clear();
    m_objects.clear();
}

void FakeObjectStorage::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    auto* connection = new SConnection;
    connection->socket = socket;
    // Counted before any TLS handshake, so connections that never complete one are included.
    connection->number = ++m_connectionCount;
    ++m_openConnections;
    connect(socket, &QObject::destroyed, this, [this, connection] {
        --m_openConnections;
        delete connection;
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    if (!m_handshaking)
        return;  // the client waits for a handshake that never comes
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    if (m_throttleBytes > 0) {
        // The small read buffer makes the socket stop taking data from the system once it is full,
        // so the client's own sending slows down. Without it, Qt would take in the upload at full
        // speed and only the parsing would lag.
        socket->setReadBufferSize(m_throttleBytes);
        // The timer belongs to the socket and is deleted with it, so ticks cannot reach a freed
        // connection.
        auto* tick = new QTimer(socket);
        connect(tick, &QTimer::timeout, socket, [this, connection] { readFrom(connection); });
        tick->start(m_throttleTickMs);
    } else {
        connect(socket, &QSslSocket::readyRead, socket, [this, connection] { readFrom(connection); });
    }
    socket->startServerEncryption();
}

// Runs once per arrival of data or per timer tick and picks up where the last call stopped. The
// header is parsed once, when its blank line has arrived; the body is then awaited until the
// announced length is there.
void FakeObjectStorage::readFrom(SConnection* c)
{
    if (c->done)
        return;
    c->buffer += m_throttleBytes > 0 ? c->socket->read(m_throttleBytes) : c->socket->readAll();
    if (!c->haveHeader) {
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        c->request = SObjectStorageRequest();
        c->request.connection = c->number;
        c->request.verb = requestLine.value(0);
        c->request.rawPath = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                c->request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        // A missing or unreadable length counts as 0, so the request is complete as soon as its
        // header is.
        c->bodyLength = c->request.header("content-length").toLongLong();
        // Removes the header and its blank line, so the buffer holds body bytes only from here on.
        c->buffer.remove(0, end + 4);
        c->haveHeader = true;
    }
    if (c->buffer.size() < c->bodyLength)
        return;
    c->request.body = c->buffer.left(c->bodyLength);
    c->request.receivedMs = m_clock.elapsed();
    c->done = true;  // one request per connection: every answer closes it
    handle(c, c->request);
}

// The request is taken by value and completed here with bucket, key and outcome; that filled-in
// copy is what gets recorded and signalled.
void FakeObjectStorage::handle(SConnection* c, SObjectStorageRequest request)
{
    // An empty script means the request is checked like a real upload.
    const SScripted scripted = m_script.isEmpty() ? SScripted{Answer::Check, 0, {}} : m_script.takeFirst();
    // Path-style when the Host names this server, else "<bucket>.<domain>".
    const QString host = QString::fromLatin1(request.header("host"));
    const QString path = QString::fromLatin1(request.rawPath);
    if (host == domain()) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), 1);
        // For "/media/a/b.txt" the second slash is at 6, so the bucket is the five characters
        // "media" and the key is "a/b.txt". Without a second slash the length -1 takes the whole
        // rest as the bucket and the key stays empty.
        request.bucket = path.mid(1, slash < 0 ? -1 : slash - 1);
        request.key = slash < 0 ? QString() : path.mid(slash + 1);
    } else {
        request.bucket = host.section(QLatin1Char('.'), 0, 0);
        request.key = path.mid(1);
    }
    QByteArray body;
    switch (scripted.answer) {
    case Answer::Check:
        check(&request, &body);
        break;
    case Answer::Status:
        request.status = scripted.status;
        body = scripted.body;
        break;
    case Answer::NoAnswer:
        break;
    }
    m_requests.append(request);
    emit requestReceived(request);
    // The socket stays open and the connection is already marked done, so whatever the client
    // still sends is ignored.
    if (scripted.answer == Answer::NoAnswer)
        return;
    c->socket->write(httpResponse(request.status, {{"Connection", "close"}}, "application/xml", body));
    // disconnectFromHost waits until the pending bytes are written, so the answer is not cut off.
    c->socket->disconnectFromHost();
}

// The checks run in a fixed order and stop at the first that fails, so only the earliest problem
// is reported: a GET to an unknown bucket gets 405, not 404.
void FakeObjectStorage::check(SObjectStorageRequest* request, QByteArray* body)
{
    const auto reject = [request, body](int status, const QByteArray& code, const QByteArray& message) {
        request->status = status;
        request->errorCode = code;
        *body = errorDocument(code, message);
    };
    if (request->verb != "PUT")
        return reject(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");

    if (!m_buckets.contains(request->bucket))
        return reject(404, "NoSuchBucket", "The specified bucket does not exist");
    if (request->key.isEmpty())
        return reject(400, "InvalidRequest", "An object key is required");

    const QByteArray authorization = request->header("authorization");
    // The header reads "AWS id:signature". The last colon is the right one because a Base64
    // signature contains none; for "AWS AK:xyz" it is at 6, and the two characters from 4 are the
    // id.
    const qsizetype colon = authorization.lastIndexOf(':');
    if (!authorization.startsWith("AWS ") || colon < 0 || authorization.mid(4, colon - 4) != m_accessKeyId.toUtf8())
        return reject(403, "InvalidAccessKeyId", "The access key id you provided does not exist in our records.");

    const QByteArray date = request->header("date");
    // The English locale keeps day and month names readable whatever the system language is.
    const QDateTime parsed = QLocale(QLocale::English).toDateTime(QString::fromLatin1(date),
                                                                  QStringLiteral("ddd, dd MMM yyyy hh:mm:ss +0000"));
    // The parsed value carries local time, so the same clock digits are relabelled as UTC:
    // 10:00:00 stays 10:00:00. Without this the skew would be off by the machine's UTC offset.
    const QDateTime sent(parsed.date(), parsed.time(), Qt::UTC);
    if (!parsed.isValid() || qAbs(sent.secsTo(QDateTime::currentDateTimeUtc())) > 15 * 60)
        return reject(403, "RequestTimeTooSkewed",
                      "The difference between the request time and the current time is too large.");

    // Compared as text, so a request without the header fails here even though its body was read
    // as empty.
    if (request->header("content-length") != QByteArray::number(request->body.size()))
        return reject(400, "IncompleteBody", "You did not provide the number of bytes specified by the Content-Length HTTP header");
    const QByteArray md5 = QCryptographicHash::hash(request->body, QCryptographicHash::Md5).toBase64();
    if (request->header("content-md5") != md5)
        return reject(403, "BadDigest", "The Content-MD5 you specified did not match what we received.");

    // Filled in before the comparison, so the record of a signature mismatch shows what was signed
    // here. The key is used as it came in the path, still percent-encoded. Passing the five values
    // in one arg call keeps a percent sign in one of them from being taken as a placeholder.
    request->stringToSign = QStringLiteral("PUT\n%1\n%2\n%3\n/%4/%5")
                                .arg(QString::fromLatin1(request->header("content-md5")),
                                     QString::fromUtf8(request->header("content-type")), QString::fromLatin1(date),
                                     request->bucket, request->key);
    const QByteArray expected = QMessageAuthenticationCode::hash(request->stringToSign.toUtf8(),
                                                                 m_secretAccessKey.toUtf8(), QCryptographicHash::Sha1)
                                    .toBase64();
    if (authorization.mid(colon + 1) != expected)
        return reject(403, "SignatureDoesNotMatch",
                      "The request signature we calculated does not match the signature you provided.");

    // Reached only when every check has passed. A second upload to the same bucket and key
    // replaces the first.
    m_objects.insert(request->bucket + QLatin1Char('/') + request->key, request->body);
    request->status = 200;
}

} // namespace PN::Test
