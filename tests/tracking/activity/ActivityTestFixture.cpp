/*
 * Wires the activity services around one secret store, database and fake server, and takes them
 * apart again. Both public constructors delegate to the private one, which builds in order of
 * dependency: database, user, proofs, storage, dispatcher, manager. A test calls
 * addServerUserAndProject() first, as announceUser() and signIn() rely on the user it creates.
 * After moveToDatabaseThread(), work on the dispatcher has to go through onDispatcherThread().
 */
#include "ActivityTestFixture.h"

#include "core/api/ApiMetaTypes.h"

#include <QSignalSpy>
#include <QTest>

namespace PN::Test {

ActivityTestFixture::ActivityTestFixture()
    : ActivityTestFixture(std::make_shared<CMemorySecretStore>(), QString())
{
}

ActivityTestFixture::ActivityTestFixture(const QString& storageDirectory)
    : ActivityTestFixture(std::make_shared<CMemorySecretStore>(), storageDirectory)
{
}

// The base is initialised first and gets a copy of the pointer; only then is it moved into
// secrets, so both share one store.
ActivityTestFixture::ActivityTestFixture(std::shared_ptr<CMemorySecretStore> store, const QString& storageDirectory)
    : UserFixture(store)
    , secrets(std::move(store))
{
    PN::Api::registerMetaTypes();
    qRegisterMetaType<CAbstractApiRequest*>("CAbstractApiRequest*");
    availability->setAvailable(false);
    openDatabase(storageDirectory);
    createUser(secrets, tokenSource);
    proofs = std::make_shared<CLegacyProofStorage>(CLegacyProofStorage::Deps(database, communicator));
    storage = std::make_shared<CActivityStorageDb>(CActivityStorageDb::Deps(database, user, proofs));
    dispatcher = std::make_shared<CActivityDispatcher>(
        CActivityDispatcher::Deps(user, storage, communicator, availability));
    manager = std::make_shared<CActivityManager>(
        CActivityManager::Deps(storage, dispatcher, user, proofs, availability, database, anchors));
    databaseThread.setObjectName(QStringLiteral("Database thread"));
}

ActivityTestFixture::~ActivityTestFixture()
{
    server.closeHeldConnections();
    if (databaseThread.isRunning()) {
        QThread* const main = QThread::currentThread();
        // An object can only be moved away by the thread it lives in, so the calls run there and
        // block until done. They must precede quit(): without an event loop they would never
        // return.
        QMetaObject::invokeMethod(worker.get(), "moveToThread", Qt::BlockingQueuedConnection, Q_ARG(QThread*, main));
        QMetaObject::invokeMethod(storage.get(), "moveToThread", Qt::BlockingQueuedConnection, Q_ARG(QThread*, main));
        QMetaObject::invokeMethod(dispatcher.get(), [this, main] { dispatcher->moveToThread(main); },
                                  Qt::BlockingQueuedConnection);
        databaseThread.quit();
        databaseThread.wait();
    }
}

int ActivityTestFixture::addServerUserAndProject()
{
    userId = backend.addUser(UserEmail, UserPassword, QStringLiteral("Tracker"));
    projectId = backend.addProject(QStringLiteral("Main"), userId);
    backend.addMember(projectId, userId);
    return projectId;
}

void ActivityTestFixture::announceUser()
{
    // Set before the signal, so that a request sent in response to it already carries the token.
    tokenSource->token = backend.issueToken(userId);
    PN::Api::SUserInfo info;
    info.id = userId;
    info.email = UserEmail;
    info.name = QStringLiteral("Tracker");
    emit user->userInfoChanged(info);
}

bool ActivityTestFixture::signIn()
{
    QSignalSpy signedIn(user.get(), &CUser::signedIn);
    user->signIn(UserEmail, UserPassword);
    // wait() looks only for a further signal. If signedIn came during signIn() itself, it returns
    // false although the spy holds one entry, hence the second test.
    if (!signedIn.wait(20000) && signedIn.isEmpty())
        return false;
    tokenSource->token = user->accessToken();
    return user->email() == UserEmail;
}

void ActivityTestFixture::moveToDatabaseThread()
{
    databaseThread.start();
    worker->moveToThread(&databaseThread);
    storage->moveToThread(&databaseThread);
    dispatcher->moveToThread(&databaseThread);
}

void ActivityTestFixture::onDispatcherThread(const std::function<void()>& call)
{
    // A blocking queued call to the caller's own thread would deadlock, so the call is made
    // directly there.
    if (dispatcher->thread() == QThread::currentThread())
        call();
    else
        QMetaObject::invokeMethod(dispatcher.get(), call, Qt::BlockingQueuedConnection);
}

} // namespace PN::Test
