// Snapshot images in the local SQLite database, through the real database
// worker and manager.
#include "DatabaseTestSupport.h"
#include "support/LogCapture.h"

#include "core/database/CDatabaseManager.h"
#include "tracking/snapshots/storage/CBlobStorage.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

namespace {

PN::Api::SUserInfo user(const QString& email)
{
    PN::Api::SUserInfo info;
    info.id = 7;
    info.email = email;
    return info;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

const QString kUser = QStringLiteral("ann@example.com");

} // namespace

class TestBlobStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void idsCountFromOneInAFreshTable();
    void bytesComeBackUnchanged();
    void updateReplacesTheBytes();
    void missingImagesAreEmpty();
    void nextRunContinuesAfterTheHighestStoredId();
    void emptyTableKeepsTheLastIdOfThePreviousUser();
    void tableNameIsOneIdentifierWhateverTheAddress();
    void asyncReadFromTheDatabaseThread();
    void useBeforeLoadIsRefused();

private:
    // A new run: a new worker, manager and storage on the same file.
    std::unique_ptr<CBlobStorage> newRun();

    std::unique_ptr<SDatabaseFixture> m_db;
    std::shared_ptr<CDatabaseManager> m_manager;
};

void TestBlobStorage::init()
{
    m_db = std::make_unique<SDatabaseFixture>();
}

void TestBlobStorage::cleanup()
{
    m_manager.reset();
    m_db.reset();
}

std::unique_ptr<CBlobStorage> TestBlobStorage::newRun()
{
    m_manager.reset();
    m_db->close();
    m_db->open();
    m_manager = std::make_shared<CDatabaseManager>(
        di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker>(m_db->errors, m_db->worker));
    return std::make_unique<CBlobStorage>(di::Deps<CAbstractDatabaseManager>(m_manager));
}

void TestBlobStorage::idsCountFromOneInAFreshTable()
{
    PN::Test::LogCapture log;
    auto blobs = newRun();
    blobs->load(user(kUser));
    QCOMPARE(blobs->put("first"), 1);
    QCOMPARE(blobs->put("second"), 2);
    QCOMPARE(m_manager->getTableVersion(kUser + QStringLiteral("_blobs")), 1);
    const auto columns = m_manager->getTableInfo(kUser + QStringLiteral("_blobs"));
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns.at(0).name, QStringLiteral("id"));
    QCOMPARE(columns.at(0).type, QStringLiteral("INTEGER"));
    QVERIFY(columns.at(0).primaryKey);
    QCOMPARE(columns.at(1).type, QStringLiteral("BLOB"));
    QTRY_COMPARE(log.count(QStringLiteral("Loading blobs storage from database")), 1);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestBlobStorage::bytesComeBackUnchanged()
{
    auto blobs = newRun();
    blobs->load(user(kUser));
    const QByteArray png = randomBytes(6 * 1024 * 1024);   // a large screenshot
    const QByteArray jpeg = randomBytes(1000);
    const int pngId = blobs->put(png);
    const int jpegId = blobs->put(jpeg);
    QCOMPARE(blobs->get(pngId), png);
    QCOMPARE(blobs->get(jpegId), jpeg);

    // Stored in the file: a new run reads the same bytes.
    blobs.reset();
    blobs = newRun();
    blobs->load(user(kUser));
    QCOMPARE(blobs->get(pngId), png);
}

void TestBlobStorage::updateReplacesTheBytes()
{
    auto blobs = newRun();
    blobs->load(user(kUser));
    const int id = blobs->put("original");
    const int other = blobs->put("other");
    blobs->update(id, "replaced");
    QCOMPARE(blobs->get(id), QByteArray("replaced"));
    QCOMPARE(blobs->get(other), QByteArray("other"));
}

void TestBlobStorage::missingImagesAreEmpty()
{
    auto blobs = newRun();
    blobs->load(user(kUser));
    const int id = blobs->put("kept");
    QCOMPARE(blobs->get(id + 1), QByteArray());
    blobs->remove(id);
    QCOMPARE(blobs->get(id), QByteArray());

    int calls = 0;
    QByteArray received("not called");
    blobs->getBlobAsync(this, id, [&](QByteArray& bytes) {
        ++calls;
        received = bytes;
    });
    QTRY_COMPARE(calls, 1);
    QCOMPARE(received, QByteArray());
    QTest::qWait(50);
    QCOMPARE(calls, 1);
}

void TestBlobStorage::nextRunContinuesAfterTheHighestStoredId()
{
    auto blobs = newRun();
    blobs->load(user(kUser));
    for (int expected = 1; expected <= 5; ++expected)
        QCOMPARE(blobs->put(QByteArray::number(expected)), expected);
    blobs->remove(5);
    QCOMPARE(blobs->put("six"), 6);   // within a run an id is never handed out twice
    blobs->remove(6);

    blobs.reset();
    blobs = newRun();
    blobs->load(user(kUser));
    QCOMPARE(blobs->put("five again"), 5);
    QCOMPARE(blobs->get(5), QByteArray("five again"));
}

void TestBlobStorage::emptyTableKeepsTheLastIdOfThePreviousUser()
{
    auto blobs = newRun();
    blobs->load(user(kUser));
    blobs->put("a");
    blobs->put("b");
    blobs->put("c");
    blobs->load(user(QStringLiteral("bob@example.com")));
    QCOMPARE(blobs->put("bob's"), 4);
    QCOMPARE(blobs->get(1), QByteArray());   // another user's table
    blobs->load(user(kUser));
    QCOMPARE(blobs->get(1), QByteArray("a"));
    QCOMPARE(blobs->put("d"), 4);            // re-read from this user's rows
}

void TestBlobStorage::tableNameIsOneIdentifierWhateverTheAddress()
{
    const QString odd = QStringLiteral("o\"hara\"; DROP TABLE metadata; --@example.com");
    auto blobs = newRun();
    blobs->load(user(odd));
    const int id = blobs->put("odd");
    QCOMPARE(blobs->get(id), QByteArray("odd"));
    QVERIFY(m_manager->tableExists(odd + QStringLiteral("_blobs")));
    QVERIFY(m_manager->tableExists(QStringLiteral("metadata")));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestBlobStorage::asyncReadFromTheDatabaseThread()
{
    auto blobs = newRun();
    blobs->load(user(kUser));
    const QByteArray bytes = randomBytes(200000);
    const int id = blobs->put(bytes);

    QThread databaseThread;
    databaseThread.setObjectName(QStringLiteral("Database thread"));
    databaseThread.start();
    m_manager->worker()->moveToThread(&databaseThread);
    QCOMPARE(m_db->worker->thread(), &databaseThread);

    QList<QByteArray> received;
    QThread* calledOn = nullptr;
    blobs->getBlobAsync(this, id, [&](QByteArray& data) {
        received.append(data);
        calledOn = QThread::currentThread();
    });
    QVERIFY(received.isEmpty());   // read later, on the database's thread
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20000);
    QCOMPARE(received.first(), bytes);
    QCOMPARE(calledOn, QThread::currentThread());

    QMetaObject::invokeMethod(m_db->worker.get(), "moveToThread", Qt::BlockingQueuedConnection,
                              Q_ARG(QThread*, QThread::currentThread()));
    databaseThread.quit();
    QVERIFY(databaseThread.wait(20000));
}

void TestBlobStorage::useBeforeLoadIsRefused()
{
    PN::Test::LogCapture log;
    auto blobs = newRun();
    QCOMPARE(blobs->put("early"), 0);
    QCOMPARE(blobs->get(1), QByteArray());
    int calls = 0;
    blobs->getBlobAsync(this, 1, [&](QByteArray& bytes) {
        ++calls;
        QVERIFY(bytes.isEmpty());
    });
    QCOMPARE(calls, 1);
    QTRY_VERIFY(log.count(QStringLiteral("Blob storage used before it was loaded")) >= 3);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

QTEST_GUILESS_MAIN(TestBlobStorage)
#include "test_blob_storage.moc"
