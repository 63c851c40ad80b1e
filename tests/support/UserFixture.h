#pragma once
// The real user session with everything it stands on: a setting list on a
// temporary INI file, a database file of its own, the communicator with both
// request mixins (the token from the CUser), the file downloader, and a
// FakeApiServer with the API's routes on 127.0.0.1. Reachability is set by the
// test. Services that need a signed-in user build on it.
#include "core/database/CDatabaseManager.h"
#include "core/database/CDatabaseWorker.h"
#include "core/server/CAccessTokenApiRequestMixin.h"
#include "core/server/CApiServerCommunicator.h"
#include "core/server/CNetworkAccessManager.h"
#include "core/server/CUserAgentApiRequestMixin.h"
#include "core/server/storage/CFileDownloader.h"
#include "core/settings/CSecretServiceStore.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "core/user/CUser.h"
#include "support/CRecordingErrorHandler.h"
#include "support/CTestAvailabilityChecker.h"
#include "support/DatabaseThreadHold.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/SecretsLoaded.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace PN::Test {

class UserFixture
{
public:
    // The user is created by createUser(), so that a test can prepare the
    // database or the settings first. The settings keep their secrets in
    // secretStore, or in the desktop's secret store when none is given.
    explicit UserFixture(std::shared_ptr<CAbstractSecretStore> secretStore = nullptr)
        : errors(std::make_shared<CRecordingErrorHandler>())
        , settings(std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini")), secretStore))
        , nam(std::make_shared<CNetworkAccessManager>(CNetworkAccessManager::Deps(settings)))
        , communicator(std::make_shared<CApiServerCommunicator>(CApiServerCommunicator::Deps(nam)))
        , availability(std::make_shared<CTestAvailabilityChecker>())
        , downloader(std::make_shared<CFileDownloader>(CFileDownloader::Deps(nam)))
        , backend(&server)
    {
        // The keyring outlives a fixture within one test program.
        if (!secretStore)
            CSecretServiceStore().remove(QStringLiteral("remembered-access-token"));
        QVERIFY(loadSecretsAndWait(*settings));
        QVERIFY(server.start());
        communicator->setBaseUrl(server.url().toString());
        nam->applyProxySettings();
        availability->setAvailable(true);
    }

    ~UserFixture()
    {
        user.reset();
        communicator->clear();
    }

    // The database file is locked while open: a test prepares it before and
    // reads it after (closeDatabase), or goes through the database manager.
    // The file lies in storageDirectory, or in the fixture's own directory.
    void openDatabase(const QString& storageDirectory = QString())
    {
        worker = std::make_shared<CDatabaseWorker>(storageDirectory.isEmpty() ? dir.path() : storageDirectory,
                                                   di::Deps<CAbstractErrorHandler>(errors));
        database = std::make_shared<CDatabaseManager>(
            di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker>(errors, worker));
    }

    // Ends the user and the database.
    void closeDatabase()
    {
        user.reset();
        database.reset();
        worker.reset();
    }

    // The token store is the desktop's secret store unless one is given. The
    // requests carry the user's token, or requestTokens' for tests that
    // announce a user without signing in.
    void createUser(std::shared_ptr<CAbstractSecretStore> tokenStore = std::make_shared<CSecretServiceStore>(),
                    std::shared_ptr<const CAbstractAccessTokenSource> requestTokens = nullptr)
    {
        if (!database)
            openDatabase();
        user = std::make_shared<CUser>(
            CUser::Deps(communicator, availability, downloader, settings, database), tokenStore);
        if (!requestTokens)
            requestTokens = user;
        communicator->addApiRequestMixin(new CAccessTokenApiRequestMixin(requestTokens));
        communicator->addApiRequestMixin(new CUserAgentApiRequestMixin);
    }

    QString databasePath() const { return dir.filePath(QStringLiteral("Pendulo.db")); }
    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.ini")); }

    // Signs in with the password and waits until the sign-in is complete.
    bool signIn(const QString& email, const QString& password, int timeoutMs = 20000)
    {
        QSignalSpy done(user.get(), &CUser::afterSigningIn);
        user->signIn(email, password);
        // The user's storages load on the database thread, when it runs.
        return (done.wait(timeoutMs) || done.count() > 0) && waitForDatabaseThread(*database, timeoutMs);
    }

    QTemporaryDir dir;
    std::shared_ptr<CRecordingErrorHandler> errors;
    std::shared_ptr<CSettingList> settings;
    std::shared_ptr<CDatabaseWorker> worker;
    std::shared_ptr<CDatabaseManager> database;
    std::shared_ptr<CNetworkAccessManager> nam;
    std::shared_ptr<CApiServerCommunicator> communicator;
    std::shared_ptr<CTestAvailabilityChecker> availability;
    std::shared_ptr<CFileDownloader> downloader;
    FakeApiServer server;
    FakeApiBackend backend;
    std::shared_ptr<CUser> user;
};

} // namespace PN::Test
