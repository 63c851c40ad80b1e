// The composition root in this process: application information in a real
// SQLite file, the choice of the API base URL, the database thread and the
// shut-down, and the log-safe forms of URLs.
#include "application_manager/CApplicationManager.h"
#include "application_manager/CErrorHandler.h"
#include "application_manager/UrlForLog.h"
#include "build_config.h"
#include "core/common/CAbstractSoftwareUpdater.h"
#include "core/common/Exceptions.h"
#include "core/common/Version.h"
#include "core/logging/Log.h"
#include "core/logging/crash_reporting/InstallationId.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CPingRequest.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/SecretsLoaded.h"

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using PN::Test::FakeApiBackend;
using PN::Test::FakeApiServer;

namespace {

struct SRow
{
    QString value;
    qint64 created = 0;
};

// Read with a connection of its own, after the program's worker is gone.
QMap<QString, SRow> readApplicationInfo(const QString& path)
{
    QMap<QString, SRow> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT id, value, created FROM application_info"), db);
            while (query.next())
                rows.insert(query.value(0).toString(), {query.value(1).toString(), query.value(2).toLongLong()});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return rows;
}

void execute(const QString& path, const QString& statement)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

} // namespace

class TestApplicationManager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_logPath;
    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    int m_run = 0;
    QString m_settingsPath;

    QByteArray logText() const
    {
        QFile log(m_logPath);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // A manager initialised with a fresh settings file; the database file is
    // the one PN_SQLITE_DB_PATH names.
    // The settings file starts with ini when given.
    std::shared_ptr<CApplicationManager> startManager(const PN::SCommandLineOptions& options = {},
                                                      CSettingList** settingsOut = nullptr,
                                                      const QByteArray& ini = QByteArray())
    {
        auto manager = std::make_shared<CApplicationManager>(
            CApplicationManager::Deps(std::make_shared<CErrorHandler>()));
        m_settingsPath = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_run));
        if (!ini.isEmpty()) {
            QFile file(m_settingsPath);
            if (file.open(QIODevice::WriteOnly))
                file.write(ini);
        }
        auto* settings = new CSettingList(m_settingsPath);
        if (!PN::Test::loadSecretsAndWait(*settings))
            QTest::qFail("The secret store did not answer", __FILE__, __LINE__);
        if (settingsOut)
            *settingsOut = settings;
        manager->init(options, settings);
        return manager;
    }

    void useDatabase(const QString& name)
    {
        qputenv("PN_SQLITE_DB_PATH", m_dir.filePath(name).toUtf8());
        Util::setInstallationId(QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_logPath = m_dir.filePath(QStringLiteral("test.log"));
        setLogFile(m_logPath);
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
        qputenv("PN_API_SERVER_URL", m_server.url().toString().toUtf8());
        qunsetenv("PN_SPARKLE_APPCAST_URL");
    }

    void applicationInfoOfNewDatabase()
    {
        useDatabase(QStringLiteral("new.db"));
        QVERIFY(CApplicationManager::installationId().isEmpty());
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        auto manager = startManager();
        const QString id = CApplicationManager::installationId();
        QCOMPARE(id.size(), 38);
        QVERIFY(id.startsWith(QLatin1Char('{')) && id.endsWith(QLatin1Char('}')));
        QVERIFY(!QUuid::fromString(id).isNull());
        QVERIFY(manager->previousAppVersion().isEmpty());
        QVERIFY(logText().contains("Adding app_version entry: " + Util::applicationVersion().toUtf8()));
        QVERIFY(logText().contains("Setting auto_vacuum=1 for the DB"));
        manager.reset();

        const auto rows = readApplicationInfo(m_dir.filePath(QStringLiteral("new.db")));
        QCOMPARE(rows.value(QStringLiteral("instance_id")).value, id);
        QCOMPARE(rows.value(QStringLiteral("app_version")).value, Util::applicationVersion());
        QVERIFY(rows.value(QStringLiteral("app_version")).created >= before);
    }

    void restartKeepsIdAndVersionRow()
    {
        useDatabase(QStringLiteral("restart.db"));
        startManager().reset();
        const QString firstId = CApplicationManager::installationId();
        const auto firstRows = readApplicationInfo(m_dir.filePath(QStringLiteral("restart.db")));

        Util::setInstallationId(QString());
        const qsizetype logBefore = logText().size();
        auto manager = startManager();
        QCOMPARE(CApplicationManager::installationId(), firstId);
        QCOMPARE(manager->previousAppVersion(), Util::applicationVersion());
        QVERIFY(!logText().mid(logBefore).contains("app_version"));
        manager.reset();
        const auto rows = readApplicationInfo(m_dir.filePath(QStringLiteral("restart.db")));
        QCOMPARE(rows.value(QStringLiteral("app_version")).created, firstRows.value(QStringLiteral("app_version")).created);
    }

    void olderVersionIsUpdated()
    {
        const QString path = m_dir.filePath(QStringLiteral("upgrade.db"));
        useDatabase(QStringLiteral("upgrade.db"));
        startManager().reset();
        const QString id = CApplicationManager::installationId();
        execute(path, QStringLiteral("UPDATE application_info SET value = '1.6.0.100', created = 5 WHERE id = 'app_version'"));

        Util::setInstallationId(QString());
        auto manager = startManager();
        QCOMPARE(manager->previousAppVersion(), QStringLiteral("1.6.0.100"));
        QVERIFY(logText().contains("Updating app_version from 1.6.0.100 to " + Util::applicationVersion().toUtf8()));
        manager.reset();
        const auto rows = readApplicationInfo(path);
        QCOMPARE(rows.value(QStringLiteral("app_version")).value, Util::applicationVersion());
        QVERIFY(rows.value(QStringLiteral("app_version")).created > 5);
        QCOMPARE(rows.value(QStringLiteral("instance_id")).value, id);
    }

    void apiBaseUrl_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("variableSet");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("expected");     // empty: the start is refused
        QTest::addColumn<QString>("loggedUrl");

        const QString option = QStringLiteral("http://127.0.0.1:1/option/");
        const QString fromVariable = QStringLiteral("http://127.0.0.1:2/variable/");
        const QString builtIn = QStringLiteral(PN_BUILD_API_SERVER_URL);
        QTest::newRow("option wins") << option << true << fromVariable << option << option;
        QTest::newRow("option over empty variable") << option << true << QString() << option << option;
        QTest::newRow("variable") << QString() << true << fromVariable << fromVariable << fromVariable;
        QTest::newRow("built-in") << QString() << false << QString() << builtIn << builtIn;
        QTest::newRow("credentials kept out of the log")
            << QString() << true << QStringLiteral("http://ann:s3cret@127.0.0.1:3/")
            << QStringLiteral("http://ann:s3cret@127.0.0.1:3/") << QStringLiteral("http://127.0.0.1:3/");
        QTest::newRow("empty variable") << QString() << true << QString() << QString() << QString();
        QTest::newRow("invalid variable") << QString() << true << QStringLiteral("http://[::1") << QString()
                                          << QString();
    }

    void apiBaseUrl()
    {
        QFETCH(QString, endpoint);
        QFETCH(bool, variableSet);
        QFETCH(QString, variable);
        QFETCH(QString, expected);
        QFETCH(QString, loggedUrl);

        useDatabase(QStringLiteral("url.db"));
        if (variableSet)
            qputenv("PN_API_SERVER_URL", variable.toUtf8());
        else
            qunsetenv("PN_API_SERVER_URL");
        PN::SCommandLineOptions options;
        options.serverEndpoint = endpoint;
        const qsizetype logBefore = logText().size();

        int exitCode = -1;
        std::shared_ptr<CApplicationManager> manager;
        // The built-in host is not ours: its traffic goes to a closed loopback proxy.
        const QByteArray ini = variableSet ? QByteArray()
                                           : QByteArray("[General]\nproxy-setting=2\nproxy-server=127.0.0.1\nproxy-port=9\n");
        try {
            manager = startManager(options, nullptr, ini);
        } catch (const PN::Exceptions::CExitApplicationException& exit) {
            exitCode = exit.exitCode;
        }
        qputenv("PN_API_SERVER_URL", m_server.url().toString().toUtf8());
        const QByteArray log = logText().mid(logBefore);

        if (expected.isEmpty()) {
            QCOMPARE(exitCode, 1);
            QVERIFY2(log.contains("[Fatal] Invalid API server URL set: "), log.constData());
            QVERIFY(log.contains(". Aborting."));
            QVERIFY(!log.contains("API Server URL:"));
            return;
        }
        QVERIFY(manager);
        QCOMPARE(manager->serverCommunicator()->baseUrl(), expected);
        QVERIFY2(log.contains("API Server URL: " + loggedUrl.toUtf8() + '\n'), log.constData());
        // Without PN_SPARKLE_APPCAST_URL the appcast URL is the base URL.
        QVERIFY(log.contains("Sparkle Appcast URL: " + loggedUrl.toUtf8() + '\n'));
        QVERIFY(!log.contains("s3cret"));
    }

    void appcastUrlFromEnvironment()
    {
        useDatabase(QStringLiteral("appcast.db"));
        qputenv("PN_SPARKLE_APPCAST_URL", "https://me:pw@updates.example/appcast.xml");
        const qsizetype logBefore = logText().size();
        auto manager = startManager();
        qunsetenv("PN_SPARKLE_APPCAST_URL");
        QVERIFY(logText().mid(logBefore).contains("Sparkle Appcast URL: https://updates.example/appcast.xml\n"));
        QVERIFY(!manager->softwareUpdater()->isAutomaticChecksEnabled());
        manager->softwareUpdater()->setAutomaticChecksEnabled(true);
        QVERIFY(manager->softwareUpdater()->isAutomaticChecksEnabled());
    }

    void pingsAndShutsDownInOrder()
    {
        useDatabase(QStringLiteral("quit.db"));
        m_server.clearRequests();
        auto manager = startManager();
        QVERIFY(m_server.waitForRequests("GET", QStringLiteral("/ping"), 1, 5000));
        // Requests sent after init carry the client identification. (The
        // pinger's first ping leaves while it is created, before the mixins.)
        manager->serverCommunicator()->sendRequest(new CPingRequest());
        const auto identified = [this] {
            const auto pings = m_server.requests("GET", QStringLiteral("/ping"));
            return std::any_of(pings.cbegin(), pings.cend(), [](const PN::Test::SRecordedRequest& ping) {
                return ping.query.toString(QUrl::FullyDecoded).contains(QLatin1String("user_agent[client]=Desktop"));
            });
        };
        QVERIFY(QTest::qWaitFor(identified, 5000));

        const QThread* thread = manager->databaseThread();
        QVERIFY(thread->isRunning());
        QCOMPARE(thread->objectName(), QStringLiteral("Database thread"));
        QCOMPARE(thread->priority(), QThread::LowPriority);

        const qsizetype logBefore = logText().size();
        manager->onAboutToQuit();
        QVERIFY(thread->isFinished());
        const QByteArray log = logText().mid(logBefore);
        const qsizetype quitting = log.indexOf("The application is about to quit");
        QVERIFY(quitting >= 0);
        QVERIFY(log.indexOf("All done") > quitting);
        qInstallMessageHandler(nullptr);
        installLogMessageHandler();
    }

    // A fatal error that ends init after the thread started leaves through
    // the exit exception; the manager must not leave the thread running (a
    // running QThread destroyed ends the process).
    void releaseStopsRunningDatabaseThread()
    {
        useDatabase(QStringLiteral("release.db"));
        auto manager = startManager();
        QPointer<const QThread> thread(manager->databaseThread());
        QVERIFY(thread->isRunning());
        manager.reset();
        QVERIFY(thread.isNull());
    }

    void forgetsTokenUnlessRemembered_data()
    {
        QTest::addColumn<bool>("rememberMe");
        QTest::newRow("remember me") << true;
        QTest::newRow("do not remember me") << false;
    }

    void forgetsTokenUnlessRemembered()
    {
        QFETCH(bool, rememberMe);
        using namespace PN::Core::Settings;
        useDatabase(QStringLiteral("token.db"));
        CSettingList* settings = nullptr;
        auto manager = startManager({}, &settings);
        settings->setting(RememberMe)->setValue(rememberMe, false);
        settings->setting(RememberedAccessToken)->setValue(QStringLiteral("token-1"), false);
        QCOMPARE(settings->setting(RememberedAccessToken)->value().toString(), QStringLiteral("token-1"));

        const QString settingsPath = m_settingsPath;
        manager.reset();

        CSettingList reread(settingsPath);
        QVERIFY(PN::Test::loadSecretsAndWait(reread));
        QCOMPARE(reread.setting(RememberedAccessToken)->value().toString(),
                 rememberMe ? QStringLiteral("token-1") : QString());
    }

    void urlForLog_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("withoutCredentials");
        QTest::addColumn<QString>("crashUrl");

        QTest::newRow("plain") << "https://h.example/api/1/minidump/" << "https://h.example/api/1/minidump/"
                               << "https://h.example/api/1/minidump/";
        QTest::newRow("user and password") << "https://u:p@h.example:8443/x?a=1" << "https://h.example:8443/x?a=1"
                                           << "https://h.example:8443/x?a=1";
        QTest::newRow("user only, no path") << "http://u@h" << "http://h" << "http://h";
        QTest::newRow("@ in the path only") << "http://h/a@b" << "http://h/a@b" << "http://h/a@b";
        QTest::newRow("@ in the password") << "http://u:p@ss@h/" << "http://h/" << "http://h/";
        QTest::newRow("sentry key")
            << "https://h/api/7/minidump/?sentry_key=0123abcd&x=1" << "https://h/api/7/minidump/?sentry_key=0123abcd&x=1"
            << "https://h/api/7/minidump/?sentry_key=********&x=1";
        QTest::newRow("sentry key last, fragment")
            << "https://h/?x=1&sentry_key=abc#f" << "https://h/?x=1&sentry_key=abc#f" << "https://h/?x=1&sentry_key=********#f";
        QTest::newRow("similar name not masked")
            << "https://h/?my_sentry_key=abc" << "https://h/?my_sentry_key=abc" << "https://h/?my_sentry_key=abc";
        QTest::newRow("not a URL") << "not a url" << "not a url" << "not a url";
        QTest::newRow("empty") << "" << "" << "";
    }

    void urlForLog()
    {
        QFETCH(QString, url);
        QFETCH(QString, withoutCredentials);
        QFETCH(QString, crashUrl);
        QCOMPARE(Util::urlWithoutCredentials(url), withoutCredentials);
        QCOMPARE(Util::crashReportUrlForLog(url), crashUrl);
    }
};

QTEST_MAIN(TestApplicationManager)
#include "test_application_manager.moc"
