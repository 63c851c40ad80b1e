// The composition root that main runs, in this process, against the fake API
// server: a remembered-token and a password sign-in, each followed by a
// sign-out, with the database work staying on the "Database thread" all the
// while, the communicator cleared at sign-off, the token added to
// requests, failed uploads queued for resending, and the crash reports
// following the user. Later flows extend this test.
#include "application_manager/CApplicationManager.h"
#include "application_manager/CErrorHandler.h"
#include "core/common/Version.h"
#include "core/database/CAbstractDatabaseManager.h"
#include "core/logging/Log.h"
#include "core/logging/crash_reporting/CBreakpadCrashReporter_Lin.h"
#include "core/logging/crash_reporting/CrashData.h"
#include "core/logging/crash_reporting/InstallationId.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CGetProjectListRequest.h"
#include "core/server/CSettingsRequest.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/LogCapture.h"
#include "support/SecretsLoaded.h"
#include "tracking/activity/CAbstractActivityStorage.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace PN::Test;
using namespace PN::Core::Settings;

namespace {

const QString kEmail = QStringLiteral("margaret@example.org");
const QString kPassword = QStringLiteral("apollo-11");

} // namespace

class TestCompositionRootSignIn : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    int m_userId = 0;
    std::shared_ptr<CApplicationManager> m_manager;
    CSettingList* m_settings = nullptr;

    QThread* workerThread() const { return m_manager->databaseManager()->worker()->thread(); }
    QThread* databaseThread() const { return const_cast<QThread*>(m_manager->databaseThread()); }

    // Signs out through the server; checks where the worker is when the
    // sign-off is announced and that the communicator gave up what it had.
    void signOutAndCheck()
    {
        auto user = m_manager->user();
        const auto communicator = m_manager->serverCommunicator();
        m_server.clearRequests();
        // A request that the server never answers, pending at sign-off.
        m_server.setReply("GET", QStringLiteral("/projects"), SScriptedReply::noAnswer());
        const uint pending = communicator->sendRequest(new CGetProjectListRequest, 40000);
        QVERIFY(pending != 0);
        QVERIFY(m_server.waitForRequests("GET", QStringLiteral("/projects"), 1, 20000));

        QThread* threadAtSignOff = nullptr;
        connect(user.get(), &CUser::signedOff, this, [&] { threadAtSignOff = workerThread(); });
        QSignalSpy finished(communicator.get(), &CAbstractApiServerCommunicator::requestFinished);
        QSignalSpy signedOff(user.get(), &CUser::signedOff);

        user->logout();
        QVERIFY(signedOff.wait(20000));
        QCOMPARE(threadAtSignOff, databaseThread());
        QCOMPARE(workerThread(), databaseThread());
        QCOMPARE(m_server.requests("DELETE", QStringLiteral("/sessions/me")).size(), 1);
        bool pendingFinished = false;
        for (const auto& args : std::as_const(finished))
            pendingFinished = pendingFinished || args.at(0).toUInt() == pending;
        QVERIFY2(pendingFinished, "the pending request was not ended at sign-off");
        m_server.clearAllReplies();
        m_server.closeHeldConnections();
        disconnect(user.get(), &CUser::signedOff, this, nullptr);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        setLogFile(m_dir.filePath(QStringLiteral("test.log")));
        qputenv("PN_SQLITE_DB_PATH", m_dir.filePath(QStringLiteral("Pendulo.db")).toUtf8());
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
        m_userId = m_backend->addUser(kEmail, kPassword, QStringLiteral("Margaret"));

        m_manager = std::make_shared<CApplicationManager>(CApplicationManager::Deps(std::make_shared<CErrorHandler>()));
        m_settings = new CSettingList(m_dir.filePath(QStringLiteral("settings.ini")));
        QVERIFY(loadSecretsAndWait(*m_settings));
        PN::SCommandLineOptions options;
        options.serverEndpoint = m_server.url().toString();
        m_manager->init(options, m_settings);
        QVERIFY(m_manager->user());
        // The one thread of every database call, from its start on.
        QCOMPARE(workerThread(), databaseThread());
        QCOMPARE(m_manager->activityStorage()->thread(), databaseThread());

        // The server counts as reachable once it answered a ping.
        m_manager->availabilityChecker()->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->availabilityChecker()->isAvailable(), 20000);
    }

    void rememberedTokenSignIn()
    {
        auto crashReporter = std::make_shared<CBreakpadCrashReporter_Lin>(m_dir.filePath(QStringLiteral("dumps")));
        m_manager->setCrashReporterUser(crashReporter);

        const QString token = m_backend->issueToken(m_userId);
        m_settings->setting(RememberedAccessToken)->setValue(token);
        auto user = m_manager->user();
        QSignalSpy done(user.get(), &CUser::afterSigningIn);
        LogCapture log;

        user->tryUsingRememberedAccessToken();
        QVERIFY(done.wait(20000));

        const auto gets = m_server.requests("GET", QStringLiteral("/users/me"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().query.queryItemValue(QStringLiteral("access_token")), token);
        QCOMPARE(workerThread(), m_manager->databaseThread());
        // The routine follows the loads of the user's storages on the database thread.
        QTRY_COMPARE(log.count(QStringLiteral("Performing after sign in routine")), 1);
        QCOMPARE(log.count(QStringLiteral("Checking storage for left over object from the previous session")), 1);
        QCOMPARE(log.count(QStringLiteral("Optimizing database because of upgrade from unknown to %1")
                               .arg(Util::applicationVersion())),
                 1);
        QCOMPARE(QString::fromUtf8(PN::CrashReporting::userEmail()), kEmail);
        QCOMPARE(PN::CrashReporting::userId(), m_userId);

        // The sign-in read nothing from the main thread; a read made there
        // still reaches the worker but is logged.
        const QString misplaced = QStringLiteral("Database called from invalid thread!");
        QCOMPARE(log.count(misplaced), 0);
        QVariantList values;
        QVERIFY(m_manager->databaseManager()->get(QStringLiteral("users"), QStringLiteral("email"), kEmail,
                                                  {QStringLiteral("email")}, values));
        QCOMPARE(values.value(0).toString(), kEmail);
        QCOMPARE(log.count(misplaced), 1);

        signOutAndCheck();
        QVERIFY(PN::CrashReporting::userEmail()[0] == '\0');
    }

    void passwordSignIn()
    {
        auto user = m_manager->user();
        QSignalSpy done(user.get(), &CUser::afterSigningIn);
        QThread* threadAtAboutToSignIn = nullptr;
        connect(user.get(), &CUser::aboutToSignIn, this, [&] { threadAtAboutToSignIn = workerThread(); });

        user->signIn(kEmail, kPassword);
        QVERIFY(done.wait(20000));
        disconnect(user.get(), &CUser::aboutToSignIn, this, nullptr);

        QCOMPARE(m_server.requests("POST", QStringLiteral("/sessions")).size(), 1);
        QCOMPARE(threadAtAboutToSignIn, databaseThread());
        QCOMPARE(workerThread(), m_manager->databaseThread());
        QCOMPARE(m_settings->setting(RememberedEmail)->value().toString(), kEmail);

        // The resend policy takes failed uploads of the signed-in user.
        m_server.setReply("PUT", QStringLiteral("/users/me/storages/pendulo_desktop"),
                          SScriptedReply::respond(SFakeResponse::raw(503, "{}")));
        QSignalSpy queued(m_manager->serverCommunicator().get(),
                          &CAbstractApiServerCommunicator::requestQueuedForResending);
        const auto uploadedSettings = std::make_shared<CSettingList>(m_dir.filePath(QStringLiteral("upload.ini")));
        const uint settingsRequest = m_manager->serverCommunicator()->sendRequest(
            new CSettingsRequest(CSettingsRequest::Deps(uploadedSettings)), 40000);
        // The interface's own settings push may be queued too.
        const auto wasQueued = [&queued, settingsRequest] {
            for (const QList<QVariant>& arguments : std::as_const(queued))
                if (arguments.first().toUInt() == settingsRequest)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(wasQueued(), 20000);
        m_server.clearAllReplies();

        signOutAndCheck();
    }

    // The program may end while a user is signed in: the worker is then on the
    // stopped database thread and is released from the main thread.
    void quitWhileSignedIn()
    {
        auto user = m_manager->user();
        QSignalSpy done(user.get(), &CUser::afterSigningIn);
        user->signIn(kEmail, kPassword);
        QVERIFY(done.wait(20000));
        QCOMPARE(workerThread(), m_manager->databaseThread());
        LogCapture log;
        m_manager->onAboutToQuit();
        QVERIFY(!m_manager->databaseThread()->isRunning());
        m_manager.reset();
        QCOMPARE(log.count(QStringLiteral("All done")), 1);
    }

    void cleanupTestCase()
    {
        if (!m_manager)
            return;
        m_manager->onAboutToQuit();
        m_manager.reset();
    }
};

QTEST_MAIN(TestCompositionRootSignIn)
#include "test_composition_root_sign_in.moc"
