#pragma once
// The activity services as the program wires them, on the real user session,
// database and fake API server of UserFixture: the legacy proofs, the storage,
// the dispatcher and the manager. The server starts unreachable. The requests
// carry tokenSource's token, so that a test can announce a user without a
// sign-in. moveToDatabaseThread() puts the database worker, the storage and
// the dispatcher on a "Database thread" as after sign-in.
#include "support/CMemorySecretStore.h"
#include "support/ServerFixture.h"
#include "support/UserFixture.h"
#include "tracking/activity/CActivityDispatcher.h"
#include "tracking/activity/CActivityStorageDb.h"
#include "tracking/activity/CLegacyProofStorage.h"
#include "tracking/activity/activity_manager/CActivityManager.h"

#include <QThread>

namespace PN::Test {

class ActivityTestFixture : public UserFixture
{
public:
    static inline const QString UserEmail = QStringLiteral("tracker@example.org");
    static inline const QString UserPassword = QStringLiteral("secret-pw");

    ActivityTestFixture();
    // The database file in storageDirectory instead of the fixture's directory.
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

    // Sends a request and waits for its result (null when none came in time).
    template <typename T>
    std::shared_ptr<const T> runAs(CAbstractApiRequest* request, uint timeoutMs = 10000)
    {
        return runRequestAs<T>(*communicator, request, timeoutMs);
    }

    int userId = 0;
    int projectId = 0;
    // The settings' secrets and the users' tokens, in one store.
    std::shared_ptr<CMemorySecretStore> secrets;
    std::shared_ptr<CTestTokenSource> tokenSource = std::make_shared<CTestTokenSource>();
    std::shared_ptr<CLegacyProofStorage> proofs;
    std::shared_ptr<CActivityStorageDb> storage;
    std::shared_ptr<CActivityDispatcher> dispatcher;
    std::shared_ptr<CTrackedTimeAnchors> anchors = std::make_shared<CTrackedTimeAnchors>();
    std::shared_ptr<CActivityManager> manager;
    QThread databaseThread;

private:
    ActivityTestFixture(std::shared_ptr<CMemorySecretStore> store, const QString& storageDirectory);
};

} // namespace PN::Test
