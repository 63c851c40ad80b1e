// The development server as scripts/run starts it: the real binary on
// 127.0.0.1 with a state directory, reached over HTTP, WebSocket and TLS the
// way the client reaches it. A restart on the same directory keeps sessions,
// projects, stored objects and the port, and all it keeps is its owner's alone.
#include "core/server/DevelopmentCertificates.h"
#include "core/server/storage/CAmazonS3FileStorage.h"
#include "core/server/storage/CAbstractUploadFileReply.h"
#include "core/server/storage/SAmazonS3StorageSettings.h"
#include "core/server/CNetworkAccessManager.h"
#include "core/settings/CSettingList.h"
#include "support/CTestAvailabilityChecker.h"
#include "support/FakePushChannel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <memory>
#include <sys/stat.h>

using namespace PN::Test;

namespace {

struct SReply
{
    int status = 0;
    QJsonObject body;
};

// One run of the server binary; ended (killed, as scripts/run ends it) when released.
class DevServerProcess
{
public:
    // Starts it on dir and waits for its environment; extra arguments go last.
    bool start(const QString& dir, const QStringList& arguments = {})
    {
        m_envFile = dir + QStringLiteral(".env-") + QString::number(++s_runs);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(PN_DEV_SERVER_PROGRAM),
                        QStringList{QStringLiteral("--state-dir"), dir, QStringLiteral("--env-file"), m_envFile}
                            + arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        if (!QTest::qWaitFor([this] { return QFile(m_envFile).size() > 0; }, 30000))
            return false;
        QFile file(m_envFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        static const QRegularExpression line(QStringLiteral("^export (\\w+)='(.*)'$"));
        for (const QString& text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = line.match(text);
            if (!match.hasMatch())
                return false;
            environment.insert(match.captured(1), match.captured(2));
        }
        return environment.contains(QStringLiteral("PN_API_SERVER_URL"));
    }

    ~DevServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QUrl url(const QString& path) const
    {
        return QUrl(environment.value(QStringLiteral("PN_API_SERVER_URL"))).resolved(QUrl(path));
    }

    QProcess& process() { return m_process; }
    QString envFile() const { return m_envFile; }

    QMap<QString, QString> environment;

private:
    static inline int s_runs = 0;
    QProcess m_process;
    QString m_envFile;
};

SReply send(QNetworkAccessManager& nam, const QByteArray& verb, const QUrl& url, const QUrlQuery& form = {})
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = nam.sendCustomRequest(request, verb, form.toString(QUrl::FullyEncoded).toUtf8());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    SReply result;
    if (finished.wait(10000)) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = QJsonDocument::fromJson(reply->readAll()).object();
    }
    reply->deleteLater();
    return result;
}

QString signIn(QNetworkAccessManager& nam, const DevServerProcess& server, const QString& email,
               const QString& password)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("email"), email);
    form.addQueryItem(QStringLiteral("password"), password);
    return send(nam, "POST", server.url(QStringLiteral("sessions")), form).body.value(QStringLiteral("access_token")).toString();
}

QUrl withToken(QUrl url, const QString& token)
{
    url.setQuery(QUrlQuery{{QStringLiteral("access_token"), token}});
    return url;
}

QStringList projectNames(QNetworkAccessManager& nam, const DevServerProcess& server, const QString& token)
{
    QStringList names;
    const SReply reply = send(nam, "GET", withToken(server.url(QStringLiteral("projects")), token));
    for (const QJsonValue& project : reply.body.value(QStringLiteral("projects")).toArray())
        names.append(project.toObject().value(QStringLiteral("name")).toString());
    return names;
}

// A client of the push channel that signs up as the program does and keeps every frame.
class ChannelClient
{
public:
    ChannelClient(const DevServerProcess& server, const QString& token)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& frame) { frames.append(frame); });
        socket.open(withToken(QUrl(server.environment.value(QStringLiteral("PN_WEBSOCKETS_URL"))), token));
    }

    bool subscribe()
    {
        if (!QTest::qWaitFor([this] { return frames.contains(FakePushChannel::welcomeFrame()); }, 10000))
            return false;
        socket.sendTextMessage(FakePushChannel::subscribeCommand());
        return QTest::qWaitFor([this] { return frames.contains(FakePushChannel::confirmFrame()); }, 10000);
    }

    int count(const QString& frame) const { return int(frames.count(frame)); }

    QWebSocket socket;
    QStringList frames;
};

// Uploads data as the client does, trusting the server's development CA;
// key is the object's "/<bucket>/<key>". Returns why it failed, else nothing.
QString upload(const DevServerProcess& server, const QString& settingsFile, const QByteArray& data, QString* key)
{
    for (auto it = server.environment.cbegin(); it != server.environment.cend(); ++it)
        qputenv(it.key().toLatin1().constData(), it.value().toUtf8());
    // The client's own start-up step: the CA is trusted through the development setting only.
    PN::Server::trustDevelopmentCertificates();

    auto settings = std::make_shared<CSettingList>(settingsFile);
    auto nam = std::make_shared<CNetworkAccessManager>(CNetworkAccessManager::Deps(settings));
    auto availability = std::make_shared<CTestAvailabilityChecker>();
    availability->setAvailable(true);
    CAmazonS3FileStorage storage(CAmazonS3FileStorage::Deps(nam, availability));
    CUploadFileRequest request;
    request.data = data;
    request.extension = QStringLiteral("PNG");
    std::unique_ptr<CAbstractUploadFileReply> reply(storage.upload(request));
    QSignalSpy finished(reply.get(), &CAbstractUploadFileReply::finished);
    if (!finished.wait(20000))
        return QStringLiteral("the upload did not finish");
    if (reply->error() != int(CAbstractUploadFileReply::kNoError))
        return QStringLiteral("the upload failed with error %1").arg(reply->error());
    const QUrl url = reply->url();
    if (url.scheme() != QLatin1String("https")
        || url.authority() != server.environment.value(QStringLiteral("PN_S3_DOMAIN")))
        return QStringLiteral("the upload went to %1").arg(url.toString());
    *key = url.path();
    return QString();
}

// Every entry below dir (and dir itself) whose mode lets anyone but the owner
// in, with its mode.
QStringList openToOthers(const QString& dir)
{
    QStringList open;
    const auto check = [&open](const QString& path) {
        struct stat info{};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            open.append(path + QStringLiteral(" (gone)"));
        else if (info.st_mode & (S_IRWXG | S_IRWXO))
            open.append(QStringLiteral("%1 (%2)").arg(path).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    };
    check(dir);
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    return open;
}

const QString kDemo = QStringLiteral("demo@pendulo.example");
const QString kLead = QStringLiteral("lead@pendulo.example");

} // namespace

class TestDevServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_state;
    QNetworkAccessManager m_nam;

private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        m_state = m_root.filePath(QStringLiteral("state-%1").arg(QLatin1String(QTest::currentTestFunction())));
    }

    void restartKeepsSessionsProjectsAndPort()
    {
        QString token;
        QString url;
        {
            DevServerProcess first;
            QVERIFY(first.start(m_state, {QStringLiteral("--port"), QStringLiteral("0")}));
            url = first.environment.value(QStringLiteral("PN_API_SERVER_URL"));
            token = signIn(m_nam, first, kDemo, QStringLiteral("demo"));
            QVERIFY(!token.isEmpty());
            QUrlQuery form{{QStringLiteral("access_token"), token},
                           {QStringLiteral("name"), QStringLiteral("Field notes")},
                           {QStringLiteral("add_me"), QStringLiteral("1")}};
            QCOMPARE(send(m_nam, "POST", first.url(QStringLiteral("projects")), form).status, 201);
        }   // killed, as when scripts/run ends

        DevServerProcess second;
        QVERIFY(second.start(m_state));
        QCOMPARE(second.environment.value(QStringLiteral("PN_API_SERVER_URL")), url);
        const SReply me = send(m_nam, "GET", withToken(second.url(QStringLiteral("users/me")), token));
        QCOMPARE(me.status, 200);
        QCOMPARE(me.body.value(QStringLiteral("user")).toObject().value(QStringLiteral("email")).toString(), kDemo);
        QVERIFY(projectNames(m_nam, second, token).contains(QStringLiteral("Field notes")));
        // The picture URL names the server where it runs now.
        QVERIFY(me.body.value(QStringLiteral("user")).toObject().value(QStringLiteral("avatar_url")).toString()
                    .startsWith(url));
        // A token never issued stays refused.
        QCOMPARE(send(m_nam, "GET", withToken(second.url(QStringLiteral("users/me")), QStringLiteral("x"))).status, 401);
    }

    void pushAnnouncesChangesToTheUsersConcerned()
    {
        DevServerProcess server;
        QVERIFY(server.start(m_state, {QStringLiteral("--port"), QStringLiteral("0")}));
        const QString demo = signIn(m_nam, server, kDemo, QStringLiteral("demo"));
        const QString lead = signIn(m_nam, server, kLead, QStringLiteral("lead"));
        ChannelClient demoChannel(server, demo);
        ChannelClient leadChannel(server, lead);
        QVERIFY(demoChannel.subscribe());
        QVERIFY(leadChannel.subscribe());
        // Keep-alive pings, in the channel's form.
        static const QRegularExpression ping(QStringLiteral(R"(^\{"type":"ping","message":\d+\}$)"));
        QTRY_VERIFY_WITH_TIMEOUT(demoChannel.frames.filter(ping).size() >= 1, 10000);

        const QString changed = FakePushChannel::projectListChangedFrame();
        QUrlQuery form{{QStringLiteral("access_token"), demo},
                       {QStringLiteral("name"), QStringLiteral("Field notes")},
                       {QStringLiteral("add_me"), QStringLiteral("1")}};
        const SReply created = send(m_nam, "POST", server.url(QStringLiteral("projects")), form);
        QCOMPARE(created.status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(demoChannel.count(changed), 1, 10000);
        const int id = created.body.value(QStringLiteral("project")).toObject().value(QStringLiteral("id")).toInt();
        QCOMPARE(send(m_nam, "DELETE", withToken(server.url(QStringLiteral("projects/%1").arg(id)), demo)).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(demoChannel.count(changed), 2, 10000);
        // The lead's list never changed: no notice for the lead.
        QCOMPARE(leadChannel.count(changed), 0);

        // A session the server does not know gets no channel.
        ChannelClient stranger(server, QStringLiteral("token-0-0"));
        QSignalSpy closed(&stranger.socket, &QWebSocket::disconnected);
        QVERIFY(closed.wait(10000));
        QCOMPARE(stranger.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        QVERIFY(!stranger.frames.contains(FakePushChannel::welcomeFrame()));
    }

    void uploadsReachTheStorageThroughTheDevelopmentCa()
    {
        const QByteArray image = QByteArrayLiteral("\x89PNG\r\n\x1a\n not quite a picture");
        QString key;
        {
            DevServerProcess server;
            QVERIFY(server.start(m_state, {QStringLiteral("--port"), QStringLiteral("0")}));
            const QString failure = upload(server, m_root.filePath(QStringLiteral("settings.ini")), image, &key);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QVERIFY(key.startsWith(QStringLiteral("/pendulo-images/")));
        QFile stored(m_state + QStringLiteral("/objects") + key);
        QVERIFY2(stored.open(QIODevice::ReadOnly), qPrintable(stored.fileName()));
        QCOMPARE(stored.readAll(), image);
    }

    void stateIsTheOwnersAlone_data()
    {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("a new state directory") << false;
        // As a server that did not close its files left them.
        QTest::newRow("a state directory readable by others") << true;
    }
    // Demo passwords, session tokens, the storage's key pair and the uploads
    // are the owner's alone, as the client's own files are.
    void stateIsTheOwnersAlone()
    {
        QFETCH(bool, leftOpen);
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (leftOpen) {
            QVERIFY(QDir().mkpath(m_state));
            QVERIFY(QFile::setPermissions(m_state, open | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                       | QFileDevice::ExeOther));
            for (const char* name : {"state.json", "server.env"}) {
                QFile file(m_state + QLatin1Char('/') + QLatin1String(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
                QVERIFY(file.write("{}") == 2);
                QVERIFY(file.setPermissions(open));
            }
        }
        QString envFile;
        QString token;
        {
            DevServerProcess server;
            QVERIFY(server.start(m_state, {QStringLiteral("--port"), QStringLiteral("0")}));
            envFile = server.envFile();
            // A sign-in stores a session token; an upload stores an object.
            token = signIn(m_nam, server, kDemo, QStringLiteral("demo"));
            QVERIFY(!token.isEmpty());
            QString key;
            const QString failure = upload(server, m_root.filePath(QStringLiteral("settings.ini")), "pixels", &key);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY(QFile::exists(m_state + QStringLiteral("/objects") + key));
        }
        QFile state(m_state + QStringLiteral("/state.json"));
        QVERIFY(state.open(QIODevice::ReadOnly));
        QVERIFY(state.readAll().contains(token.toUtf8()));
        QCOMPARE(openToOthers(m_state), QStringList());
        QCOMPARE(openToOthers(envFile), QStringList());
    }

    void secondServerOnTheSameStateLeadsToTheFirst()
    {
        DevServerProcess first;
        QVERIFY(first.start(m_state, {QStringLiteral("--port"), QStringLiteral("0")}));
        DevServerProcess second;
        QVERIFY(second.start(m_state));
        // Generous: a full parallel run slows the second server's start. It may
        // also have ended already while its address file was awaited.
        QVERIFY(second.process().state() == QProcess::NotRunning || second.process().waitForFinished(30000));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY(second.process().readAllStandardOutput().contains("runs already"));
        QCOMPARE(second.environment, first.environment);
    }

    void damagedStateIsReportedAndKept()
    {
        QVERIFY(QDir().mkpath(m_state));
        const QByteArray damaged = R"({"ports": {"api": 0}, "backend": {"version": 1, "users": 5}})";
        {
            QFile file(m_state + QStringLiteral("/state.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        QProcess process;
        process.start(QStringLiteral(PN_DEV_SERVER_PROGRAM),
                      {QStringLiteral("--state-dir"), m_state, QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        const QByteArray error = process.readAllStandardError();
        QVERIFY2(error.contains("state.json is damaged") && error.contains("move it away"), error.constData());
        QFile file(m_state + QStringLiteral("/state.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
    }
};

QTEST_GUILESS_MAIN(TestDevServer)
#include "test_dev_server.moc"
