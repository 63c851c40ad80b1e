#pragma once
// The program's real services in this process: the composition root that main
// runs, against a FakeApiServer on 127.0.0.1 with one user, a settings file and
// a database of its own. UI tests build their windows from these services and
// sign in through the real user session. Needs GUI KEYRING in pendulo_add_test
// and links pn_app.
#include "application_manager/CApplicationManager.h"
#include "application_manager/CErrorHandler.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "core/settings/CSecretServiceStore.h"
#include "support/DatabaseThreadHold.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/SecretsLoaded.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace PN::Test {

class AppFixture
{
public:
    const QString email = QStringLiteral("margaret@example.org");
    const QString password = QStringLiteral("apollo-11");

    AppFixture()
    {
        // A keyring token of an earlier fixture in the same program must not sign in.
        CSecretServiceStore().remove(QStringLiteral("remembered-access-token"));
        qputenv("PN_SQLITE_DB_PATH", dir.filePath(QStringLiteral("Pendulo.db")).toUtf8());
        QVERIFY(server.start());
        backend = std::make_unique<FakeApiBackend>(&server);
        userId = backend->addUser(email, password, QStringLiteral("Margaret"));
    }

    ~AppFixture() { quit(); }

    // Creates the services; a test may prepare the settings file, the
    // database or the server's projects before.
    void start(bool waitForServer = true)
    {
        manager = std::make_shared<CApplicationManager>(CApplicationManager::Deps(std::make_shared<CErrorHandler>()));
        settings = new CSettingList(settingsPath());
        QVERIFY(loadSecretsAndWait(*settings));
        PN::SCommandLineOptions options;
        options.serverEndpoint = server.url().toString();
        // The tests build the windows they look at themselves.
        manager->setGuiEnabled(false);
        manager->init(options, settings);
        manager->availabilityChecker()->start();
        if (waitForServer)
            QTRY_VERIFY_WITH_TIMEOUT(manager->availabilityChecker()->isAvailable(), 20000);
    }

    // A password sign-in through the real session; returns when it is done.
    void signIn()
    {
        auto user = manager->user();
        QSignalSpy done(user.get(), &CUser::afterSigningIn);
        user->signIn(email, password);
        QVERIFY(done.wait(20000));
        // The user's storages load on the database thread.
        QVERIFY(waitForDatabaseThread(*manager->databaseManager()));
    }

    void signOut()
    {
        auto user = manager->user();
        QSignalSpy signedOff(user.get(), &CUser::signedOff);
        user->logout();
        QVERIFY(signedOff.wait(20000));
    }

    // The orderly shut-down main runs at quit.
    void quit()
    {
        if (!manager)
            return;
        manager->onAboutToQuit();
        manager.reset();
        settings = nullptr;
    }

    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.ini")); }

    QTemporaryDir dir;
    FakeApiServer server;
    std::unique_ptr<FakeApiBackend> backend;
    int userId = 0;
    std::shared_ptr<CApplicationManager> manager;
    CSettingList* settings = nullptr;  // owned by the manager
};

} // namespace PN::Test
