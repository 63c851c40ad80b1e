#pragma once
// The real user session and what it stands on, for the project services: a
// setting list on a temporary INI file, a database file of its own, the
// communicator with both request mixins (the token from the CUser), the file
// downloader and a FakeApiServer with the API's routes on 127.0.0.1. The
// users' tokens go to an in-memory store; reachability is set by the test.
#include "core/api/ApiMetaTypes.h"
#include "core/database/CDatabaseManager.h"
#include "core/database/CDatabaseWorker.h"
#include "core/server/CAccessTokenApiRequestMixin.h"
#include "core/server/CApiServerCommunicator.h"
#include "core/server/CNetworkAccessManager.h"
#include "core/server/CUserAgentApiRequestMixin.h"
#include "core/server/storage/CFileDownloader.h"
#include "core/settings/CAbstractSecretStore.h"
#include "core/settings/CSettingList.h"
#include "core/user/CUser.h"
#include "support/CRecordingErrorHandler.h"
#include "support/CTestAvailabilityChecker.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"

#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace PN::Test {

class CMemorySecretStore : public CAbstractSecretStore
{
public:
    SLookup lookup(const QString& name) override
    {
        if (!m_values.contains(name))
            return {Status::NotFound, {}};
        return {Status::Found, m_values.value(name)};
    }
    bool store(const QString& name, const QString&, const QString& value) override
    {
        m_values.insert(name, value);
        return true;
    }
    bool remove(const QString& name) override
    {
        m_values.remove(name);
        return true;
    }

private:
    QHash<QString, QString> m_values;
};

class ProjectsFixture
{
public:
    ProjectsFixture()
        : errors(std::make_shared<CRecordingErrorHandler>())
        , secrets(std::make_shared<CMemorySecretStore>())
        , settings(std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini")), secrets))
        , worker(std::make_shared<CDatabaseWorker>(dir.path(), di::Deps<CAbstractErrorHandler>(errors)))
        , database(std::make_shared<CDatabaseManager>(
              di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker>(errors, worker)))
        , nam(std::make_shared<CNetworkAccessManager>(CNetworkAccessManager::Deps(settings)))
        , communicator(std::make_shared<CApiServerCommunicator>(CApiServerCommunicator::Deps(nam)))
        , availability(std::make_shared<CTestAvailabilityChecker>())
        , downloader(std::make_shared<CFileDownloader>(CFileDownloader::Deps(nam)))
        , backend(&server)
    {
        PN::Api::registerMetaTypes();
        QVERIFY(server.start());
        communicator->setBaseUrl(server.url().toString());
        nam->applyProxySettings();
        availability->setAvailable(true);
        user = std::make_shared<CUser>(CUser::Deps(communicator, availability, downloader, settings, database),
                                       secrets);
        communicator->addApiRequestMixin(new CAccessTokenApiRequestMixin(user));
        communicator->addApiRequestMixin(new CUserAgentApiRequestMixin);
    }

    ~ProjectsFixture() { communicator->clear(); }

    // Signs in with the password and waits until the sign-in is complete.
    bool signIn(const QString& email, const QString& password = QStringLiteral("secret"), int timeoutMs = 30000)
    {
        QSignalSpy done(user.get(), &CUser::afterSigningIn);
        user->signIn(email, password);
        return done.wait(timeoutMs) || done.count() > 0;
    }

    bool signOff(int timeoutMs = 20000)
    {
        QSignalSpy off(user.get(), &CUser::signedOff);
        user->logout();
        return off.count() > 0 || off.wait(timeoutMs);
    }

    QString databasePath() const { return dir.filePath(QStringLiteral("Pendulo.db")); }

    QTemporaryDir dir;
    std::shared_ptr<CRecordingErrorHandler> errors;
    std::shared_ptr<CMemorySecretStore> secrets;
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
