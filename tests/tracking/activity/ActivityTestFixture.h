#pragma once
// The activity services as the program wires them, on a real database and the
// fake API server: the user, the legacy proofs, the storage, the dispatcher
// and the manager. moveToDatabaseThread() puts the database worker, the
// storage and the dispatcher on a "Database thread" as after sign-in.
#include "ActivityDbFixture.h"
#include "support/CMemorySecretStore.h"
#include "support/CTestAvailabilityChecker.h"
#include "core/server/storage/CFileDownloader.h"
#include "core/user/CUser.h"
#include "tracking/activity/CActivityDispatcher.h"
#include "tracking/activity/CActivityStorageDb.h"
#include "tracking/activity/CLegacyProofStorage.h"
#include "tracking/activity/activity_manager/CActivityManager.h"

#include <QThread>

namespace PN::Test {

struct ActivityTestFixture : ActivityDbFixture
{
    static inline const QString UserEmail = QStringLiteral("tracker@example.org");
    static inline const QString UserPassword = QStringLiteral("secret-pw");

    ActivityTestFixture();
    // The database file in storageDirectory instead of a fresh temporary one.
    explicit ActivityTestFixture(const QString& storageDirectory);
    ~ActivityTestFixture();

    // The user on the server with one project it belongs to; returns the project id.
    int addServerUserAndProject();
    // Announces the user to the services as a sign-in does (no request).
    void announceUser();
    // A real password sign-in against the fake server.
    bool signIn();
    void moveToDatabaseThread();
    // Runs call on the dispatcher's thread and waits for it.
    void onDispatcherThread(const std::function<void()>& call);
    void sync() { onDispatcherThread([this] { dispatcher->sync(); }); }

    int userId = 0;
    int projectId = 0;
    std::shared_ptr<CTestAvailabilityChecker> availability = std::make_shared<CTestAvailabilityChecker>();
    std::shared_ptr<CFileDownloader> downloader;
    std::shared_ptr<CMemorySecretStore> tokens = std::make_shared<CMemorySecretStore>();
    std::shared_ptr<CUser> user;
    std::shared_ptr<CLegacyProofStorage> proofs;
    std::shared_ptr<CActivityStorageDb> storage;
    std::shared_ptr<CActivityDispatcher> dispatcher;
    std::shared_ptr<CActivityManager> manager;
    QThread databaseThread;

private:
    void create();
};

} // namespace PN::Test
