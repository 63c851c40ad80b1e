#include "ActivityTestFixture.h"

#include "core/api/ApiMetaTypes.h"

#include <QSignalSpy>
#include <QTest>

namespace PN::Test {

ActivityTestFixture::ActivityTestFixture()
{
    create();
}

ActivityTestFixture::ActivityTestFixture(const QString& storageDirectory)
    : ActivityDbFixture(storageDirectory)
{
    create();
}

void ActivityTestFixture::create()
{
    PN::Api::registerMetaTypes();
    qRegisterMetaType<CAbstractApiRequest*>("CAbstractApiRequest*");
    downloader = std::make_shared<CFileDownloader>(CFileDownloader::Deps(server.nam));
    user = std::make_shared<CUser>(
        CUser::Deps(server.communicator, availability, downloader, server.settings, database), tokens);
    proofs = std::make_shared<CLegacyProofStorage>(CLegacyProofStorage::Deps(database, server.communicator));
    storage = std::make_shared<CActivityStorageDb>(CActivityStorageDb::Deps(database, user, proofs));
    dispatcher = std::make_shared<CActivityDispatcher>(
        CActivityDispatcher::Deps(user, storage, server.communicator, availability));
    manager = std::make_shared<CActivityManager>(
        CActivityManager::Deps(storage, dispatcher, user, proofs, availability));
    databaseThread.setObjectName(QStringLiteral("Database thread"));
}

ActivityTestFixture::~ActivityTestFixture()
{
    server.server.closeHeldConnections();
    if (databaseThread.isRunning()) {
        QThread* const main = QThread::currentThread();
        QMetaObject::invokeMethod(db.worker.get(), "moveToThread", Qt::BlockingQueuedConnection, Q_ARG(QThread*, main));
        QMetaObject::invokeMethod(storage.get(), "moveToThread", Qt::BlockingQueuedConnection, Q_ARG(QThread*, main));
        QMetaObject::invokeMethod(dispatcher.get(), [this, main] { dispatcher->moveToThread(main); },
                                  Qt::BlockingQueuedConnection);
        databaseThread.quit();
        databaseThread.wait();
    }
}

int ActivityTestFixture::addServerUserAndProject()
{
    userId = server.backend.addUser(UserEmail, UserPassword, QStringLiteral("Tracker"));
    projectId = server.backend.addProject(QStringLiteral("Main"), userId);
    server.backend.addMember(projectId, userId);
    return projectId;
}

void ActivityTestFixture::announceUser()
{
    server.tokenSource->token = server.backend.issueToken(userId);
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
    if (!signedIn.wait(20000) && signedIn.isEmpty())
        return false;
    server.tokenSource->token = user->accessToken();
    return user->email() == UserEmail;
}

void ActivityTestFixture::moveToDatabaseThread()
{
    databaseThread.start();
    db.worker->moveToThread(&databaseThread);
    storage->moveToThread(&databaseThread);
    dispatcher->moveToThread(&databaseThread);
}

void ActivityTestFixture::onDispatcherThread(const std::function<void()>& call)
{
    if (dispatcher->thread() == QThread::currentThread())
        call();
    else
        QMetaObject::invokeMethod(dispatcher.get(), call, Qt::BlockingQueuedConnection);
}

} // namespace PN::Test
