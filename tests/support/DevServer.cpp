/*
 * Runs an API server, a push channel and a TLS object storage on the local machine, with their
 * state in one directory. start() locks that directory, reads the state, listens, restores the
 * backend and then writes the state and a shell file with the addresses. From then on, each
 * handled API request other than a GET saves the state and tells the affected users' push
 * connections that their project list changed. Successful uploads are written as files below the
 * object directory. The members share m_visible, the project lists last seen, against which
 * changes are found.
 */
#include "support/DevServer.h"

#include "support/ObjectStorageTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrlQuery>
#include <functional>

namespace PN::Test {

namespace {

const QString kStateFile = QStringLiteral("state.json");
const QString kEnvironmentFile = QStringLiteral("server.env");
const QString kCertificateDirectory = QStringLiteral("tls");
const QString kObjectDirectory = QStringLiteral("objects");
// A state file larger than this is not one this server wrote.
constexpr qint64 kMaxStateBytes = 256 * 1024 * 1024;
// The storage certificate is made anew when it has less left than this.
constexpr qint64 kMinCertificateDaysLeft = 7;
constexpr int kCertificateDays = 365;

// Within single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
QString shellQuoted(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The object's path below the object directory, or empty when the key would
// leave it.
QString objectPath(const QString& bucket, const QString& rawKey)
{
    QStringList segments{bucket};
    // Decoded before splitting, so that encoded separators and dots are judged as the file system
    // would see them: a%2F..%2Fb gives a, .. and b, and is refused.
    segments += QUrl::fromPercentEncoding(rawKey.toLatin1()).split(QLatin1Char('/'));
    for (const QString& segment : std::as_const(segments)) {
        // An empty segment is refused too, so a//b or a key with a trailing slash is not stored.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return QString();
    }
    return segments.join(QLatin1Char('/'));
}

} // namespace

bool writeOwnerOnly(const QString& path, const QByteArray& data, QString* error)
{
    // A file that an older server left readable by others gets the owner's
    // permissions before the new content goes in; a new one is made under the
    // program's umask.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit() renames over path. A failure or a kill
    // midway therefore leaves the previous content whole. The permissions are set before the first
    // byte is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(data) != data.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

DevServer::DevServer(const QString& stateDirectory, QObject* parent)
    : QObject(parent)
    , m_dir(stateDirectory)
    , m_lock(QDir(stateDirectory).filePath(QStringLiteral("lock")))
    , m_backend(&m_api)
{
    // Only a lock whose process is gone is stale.
    m_lock.setStaleLockTime(0);
}

DevServer::~DevServer() = default;

// The order matters: the lock comes before anything in the directory is read, the state before
// listening because it holds the remembered ports, and the two files last because they name the
// ports in use. On any result but Started, error says why.
DevServer::EStart DevServer::start(std::optional<quint16> port, QString* error)
{
    if (!m_dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create %1").arg(m_dir.path());
        return EStart::Failed;
    }
    // Passwords, session tokens and the storage's key pair are kept here: a
    // directory an older server made readable by others is closed first.
    if (!QFile::setPermissions(m_dir.path(),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        *error = QStringLiteral("cannot make %1 private to its owner").arg(m_dir.path());
        return EStart::Failed;
    }
    // Does not wait: a directory in use is reported at once.
    if (!m_lock.tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        // Without readable details of the holder, the failure is reported as a plain locking error
        // instead.
        if (m_lock.error() == QLockFile::LockFailedError && m_lock.getLockInfo(&pid, &host, &application)) {
            *error = QStringLiteral("a development server (process %1) already serves %2").arg(pid).arg(m_dir.path());
            return EStart::AlreadyRunning;
        }
        *error = QStringLiteral("cannot lock %1").arg(m_lock.fileName());
        return EStart::Failed;
    }

    QJsonObject state;
    if (!loadOrCreateState(&state, error))
        return EStart::Failed;
    if (!listen(port, state.value(QStringLiteral("ports")).toObject(), error))
        return EStart::Failed;
    // After listening: the users' picture URLs name this server's port.
    if (state.contains(QStringLiteral("backend"))) {
        QString reason;
        if (!m_backend.fromJson(state.value(QStringLiteral("backend")).toObject(), &reason)) {
            *error = QStringLiteral("%1 is damaged (%2); move it away to start afresh")
                         .arg(m_dir.filePath(kStateFile), reason);
            return EStart::Failed;
        }
    } else {
        // No saved backend means a first run, or a state file without that entry.
        m_backend.addDemoAccount();
    }

    // A real server refuses the channel to a session it does not know.
    m_push.setAdmission([this](const QUrl& requestUrl) {
        // User 0 stands for nobody. Full decoding lets a percent-encoded token match its stored
        // form.
        return userOfToken(QUrlQuery(requestUrl).queryItemValue(QStringLiteral("access_token"),
                                                                QUrl::FullyDecoded)) != 0;
    });
    connect(&m_api, &FakeApiServer::requestHandled, this, &DevServer::onApiRequestHandled);
    connect(&m_storage, &FakeObjectStorage::requestReceived, this, &DevServer::onStorageRequest);
    // The starting point for comparisons. Were it left empty, the first request other than a GET
    // would announce a change to each user who has a project.
    m_visible = visibleProjects();

    if (!saveState(error) || !writeOwnerOnly(environmentFilePath(), environment().toUtf8(), error))
        return EStart::Failed;
    return EStart::Started;
}

// A missing file is a success that leaves state empty, which leads start() to the default ports
// and the demo account. A file that exists but cannot be used is an error and stays untouched, so
// nothing is overwritten by a fresh state.
bool DevServer::loadOrCreateState(QJsonObject* state, QString* error)
{
    QFile file(m_dir.filePath(kStateFile));
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    // Checked before readAll(), which would load the whole file into memory.
    if (file.size() > kMaxStateBytes) {
        *error = QStringLiteral("%1 is larger than %2 bytes; move it away to start afresh")
                     .arg(file.fileName())
                     .arg(kMaxStateBytes);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Covers text that does not parse, which gives a null document, as well as valid JSON of
    // another kind, such as an array.
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object (%2 at offset %3); move it away to start afresh")
                     .arg(file.fileName(), parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    *state = document.object();
    return true;
}

bool DevServer::loadCertificates(QString* error)
{
    const QString directory = m_dir.filePath(kCertificateDirectory);
    // Both certificates must last: if either the server's or the CA's has 6 days left, new ones
    // are requested for 365 days. Otherwise the stored ones are used again, so a client that
    // trusts ca.pem can go on doing so after a restart.
    if (STestCertificates::load(directory, &m_certificates)
        && QDateTime::currentDateTimeUtc().daysTo(m_certificates.server.expiryDate()) >= kMinCertificateDaysLeft
        && QDateTime::currentDateTimeUtc().daysTo(m_certificates.ca.expiryDate()) >= kMinCertificateDaysLeft)
        return true;
    if (!QDir().mkpath(directory)) {
        *error = QStringLiteral("cannot create %1").arg(directory);
        return false;
    }
    return STestCertificates::create(directory, {}, &m_certificates, error, kCertificateDays);
}

bool DevServer::listen(std::optional<quint16> port, const QJsonObject& remembered, QString* error)
{
    // A port asked for is that port or nothing; a remembered or default one
    // that another program took gives way to a free one.
    const auto listenOn = [&remembered](const char* name, quint16 fallback, const char* what,
                                        const std::function<bool(quint16)>& start) {
        // A missing entry or one that is not a number reads as 0. That and values out of range,
        // such as 70000, give the fallback; the check comes before the cast, which would wrap
        // 70000 to 4464.
        const int value = remembered.value(QLatin1String(name)).toInt();
        const quint16 wanted = value > 0 && value <= 65535 ? quint16(value) : fallback;
        if (start(wanted))
            return true;
        qWarning("Port %u is taken: the %s listens on a free port", unsigned(wanted), what);
        // Port 0 lets the system choose. If 0 was already tried, a second attempt would be no
        // different.
        return wanted != 0 && start(0);
    };
    const bool api = port ? m_api.start(*port)
                          : listenOn("api", kDefaultPort, "API server", [this](quint16 p) { return m_api.start(p); });
    if (!api) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port.value_or(kDefaultPort));
        return false;
    }
    // When the API port was asked for, the other two servers fall back to a free port rather than
    // their defaults, though a remembered port still comes first.
    if (!listenOn("push", port ? 0 : kDefaultPushPort, "push channel",
                  [this](quint16 p) { return m_push.start(p); })) {
        *error = QStringLiteral("cannot listen on 127.0.0.1 for the push channel");
        return false;
    }
    // The storage needs its certificate and key to start, so they are loaded or made before it.
    if (!loadCertificates(error))
        return false;
    // Set before the storage listens, so that the first request already finds its bucket and
    // credentials.
    m_storage.setBuckets({kImageBucket, kLogBucket});
    m_storage.setCredentials(kAccessKeyId, kSecretAccessKey);
    if (!listenOn("storage", port ? 0 : kDefaultStoragePort, "object storage", [this](quint16 p) {
            return m_storage.start(m_certificates.server, m_certificates.serverKey, p);
        })) {
        *error = QStringLiteral("cannot listen on 127.0.0.1 for the object storage");
        return false;
    }
    return true;
}

QString DevServer::environment() const
{
    // The URLs are read from the servers themselves, so this is of use only after listen() has
    // settled the ports. The two credentials are written in scrambled form, and the CA path is
    // absolute so that the file works from any directory.
    const QList<QPair<QString, QString>> variables{
        {QStringLiteral("PN_API_SERVER_URL"), url().toString()},
        {QStringLiteral("PN_WEBSOCKETS_URL"), m_push.url().toString()},
        {QStringLiteral("PN_S3_DOMAIN"), m_storage.domain()},
        {QStringLiteral("PN_S3_SNAPSHOT_BUCKET"), kImageBucket},
        {QStringLiteral("PN_S3_LOG_BUCKET"), kLogBucket},
        {QStringLiteral("PN_S3_ACCESS_KEY"), QString::fromLatin1(scrambledCredential(kAccessKeyId))},
        {QStringLiteral("PN_S3_SECRET_KEY"), QString::fromLatin1(scrambledCredential(kSecretAccessKey))},
        {QStringLiteral("PN_DEV_CA_CERTIFICATES"),
         m_dir.absoluteFilePath(kCertificateDirectory + QStringLiteral("/ca.pem"))},
    };
    QString text;
    for (const auto& [name, value] : variables)
        text += QStringLiteral("export %1=%2\n").arg(name, shellQuoted(value));
    return text;
}

QString DevServer::environmentFilePath() const
{
    return m_dir.absoluteFilePath(kEnvironmentFile);
}

void DevServer::onApiRequestHandled(const SRecordedRequest& request)
{
    // A server that runs for days keeps no record of its requests.
    m_api.clearRequests();
    // A GET is taken to change nothing, so it costs neither a comparison nor a write to disk.
    if (request.verb == "GET")
        return;

    const QHash<int, QStringList> visible = visibleProjects();
    QList<int> changed;
    for (auto it = visible.cbegin(); it != visible.cend(); ++it) {
        // A user seen for the first time compares with an empty list and so counts as changed.
        // Renaming project 3 from Alpha to Beta turns "3 Alpha" into "3 Beta" for each member, who
        // are then all told.
        if (m_visible.value(it.key()) != it.value())
            changed.append(it.key());
    }
    // Users who lost their last project have no entry in the new lists, so the loop above cannot
    // find them.
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        if (!visible.contains(it.key()) && !changed.contains(it.key()))
            changed.append(it.key());
    }
    m_visible = visible;
    if (!changed.isEmpty()) {
        // Reaches only subscribed connections whose token belongs to a changed user.
        m_push.sendToEach([this, &changed](const FakePushChannel::SConnection& connection) {
            return connection.subscribed && changed.contains(userOfConnection(connection));
        }, FakePushChannel::projectListChangedFrame());
    }

    // Saved before the answer leaves: what a client was told is kept, even
    // when the server is killed right after.
    QString error;
    // A failed save is only logged; the server goes on with the state in memory.
    if (!saveState(&error))
        qWarning("Cannot save the state: %s", qPrintable(error));
}

void DevServer::onStorageRequest(const SObjectStorageRequest& request)
{
    m_storage.clearRecords();
    // An upload that the storage refused leaves no file.
    if (request.status != 200)
        return;
    const QString relative = objectPath(request.bucket, request.key);
    QString error;
    const QString path = m_dir.filePath(kObjectDirectory + QLatin1Char('/') + relative);
    // Each step runs only if the one before it succeeded, and a completed write returns early, so
    // the warning below always has a reason to print. The path built above is not used when the
    // key was refused.
    if (relative.isEmpty())
        error = QStringLiteral("the key '%1' leaves the object directory").arg(request.key);
    else if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        error = QStringLiteral("cannot create the directory of %1").arg(path);
    else if (writeOwnerOnly(path, request.body, &error))
        return;
    qWarning("Object not kept: %s", qPrintable(error));
}

bool DevServer::saveState(QString* error) const
{
    // Records the ports in use rather than those wished for: a free port taken in place of a busy
    // one is tried first at the next start.
    const QJsonObject state{
        {QStringLiteral("ports"),
         QJsonObject{{QStringLiteral("api"), m_api.port()},
                     {QStringLiteral("push"), m_push.port()},
                     {QStringLiteral("storage"), m_storage.port()}}},
        {QStringLiteral("backend"), m_backend.toJson()}};
    return writeOwnerOnly(m_dir.filePath(kStateFile), QJsonDocument(state).toJson(QJsonDocument::Indented), error);
}

// Maps a user's id to texts of the form "id name", one for each project the user is a member of.
// Comparing two such lists reveals added, removed and renamed projects; a changed order counts as
// well. A user without projects has no entry.
QHash<int, QStringList> DevServer::visibleProjects() const
{
    QHash<int, QStringList> visible;
    for (const SFakeProject& project : m_backend.projects()) {
        for (int member : project.memberIds)
            visible[member].append(QStringLiteral("%1 %2").arg(project.id).arg(project.name));
    }
    return visible;
}

// Looks the token up anew at each call, so a connection whose token no user holds any longer
// counts as nobody's.
int DevServer::userOfConnection(const FakePushChannel::SConnection& connection) const
{
    return userOfToken(
        QUrlQuery(connection.requestUrl).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded));
}

int DevServer::userOfToken(const QString& token) const
{
    // A URL without an access_token parameter ends up here with an empty token.
    if (token.isEmpty())
        return 0;
    for (const SFakeUser& user : m_backend.users()) {
        if (user.tokens.contains(token))
            return user.id;
    }
    return 0;
}

} // namespace PN::Test
