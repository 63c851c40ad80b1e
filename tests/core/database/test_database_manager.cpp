// The manager across threads: posted writes, blocking and asynchronous reads,
// relayed signals, and fatal errors that must not dead-lock the main thread.
#include "DatabaseTestSupport.h"
#include "TestLog.h"

#include "core/database/CDatabaseManager.h"
#include "support/DatabaseThreadHold.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Checks what callers of a CDatabaseManager see when its worker lives on their own thread and when
// it lives on another. init() builds a new fixture and manager for each test with the worker on
// the main thread; a test that wants cross-thread behaviour then calls
// moveWorkerToDatabaseThread() before its first database call. Posted calls reach the worker in
// order, so a later blocking read doubles as a barrier for earlier writes, while asynchronous
// results need the main event loop to turn. cleanup() fetches the worker back before anything is
// destroyed. The database thread itself is started once and shared by the tests.
const QString kTable = QStringLiteral("items");
const QStringList kFields = {QStringLiteral("id"), QStringLiteral("text")};
const QStringList kTypes = {QStringLiteral("INTEGER"), QStringLiteral("TEXT")};
const QString kInvalidThread = QStringLiteral("Database called from invalid thread!");

// Runs function on a thread of its own and waits for it.
void runOnOtherThread(const std::function<void()>& function)
{
    // The wait lets function capture the caller's locals by reference, and lets the caller read
    // them afterwards without a lock. QVERIFY returns from this helper alone, so callers still
    // check their own results.
    std::unique_ptr<QThread> thread(QThread::create(function));
    thread->start();
    QVERIFY(thread->wait(20000));
}

} // namespace

class TestDatabaseManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void readsOnWorkerThreadRunDirectly();
    void writesArePostedAndReadsBlock();
    void writesFromAnotherThreadKeepTheirOrder();
    void asyncReadCallsBackOnReceiverThread();
    void asyncReadDroppedWithReceiver();
    void asyncReadOnWorkerThreadIsImmediate();
    void jobsRunOnWorkerThreadAndDeliverInOrder();
    void jobDroppedWithContext();
    void jobOnWorkerThreadRunsAtOnce();
    void vacuumSignalsAreRelayed();
    void transactionThroughManager();
    void fatalDuringBlockingReadDoesNotDeadlock();
    void fatalDuringPostedWriteDoesNotDeadlock();

private:
    // Must be called from the main thread while the worker still lives there, because a QObject
    // can be pushed to another thread but not pulled from one.
    void moveWorkerToDatabaseThread();

    std::unique_ptr<SDatabaseFixture> m_db;
    // Shared ownership lets a closure that runs later on the database thread hold its own
    // reference to the manager.
    std::shared_ptr<CDatabaseManager> m_manager;
    // Runs a plain event loop, which is what serves calls posted to the worker once it has been
    // moved here.
    QThread m_databaseThread;
};

void TestDatabaseManager::initTestCase()
{
    TestLog::start();
    m_databaseThread.setObjectName(QStringLiteral("Database thread"));
    m_databaseThread.start();
}

void TestDatabaseManager::cleanupTestCase()
{
    // quit() ends the event loop and wait() joins the thread; destroying a QThread that is still
    // running would abort the program.
    m_databaseThread.quit();
    QVERIFY(m_databaseThread.wait(20000));
}

void TestDatabaseManager::init()
{
    m_db = std::make_unique<SDatabaseFixture>();
    m_db->open();
    m_manager = std::make_shared<CDatabaseManager>(
        di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker>(m_db->errors, m_db->worker));
    // Runs before any move, so each test starts with an empty table at version 1. The check that
    // follows makes a failed setup show up here and not in the middle of a test.
    m_manager->createTable(kTable, QStringLiteral("id"), kFields, kTypes);
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseManager::cleanup()
{
    // Back to the main thread, as at sign-off, before the worker closes.
    if (m_db->worker->thread() != QThread::currentThread()) {
        // The move has to be made by the thread the worker lives on, so the call is queued there
        // and waited for. Calls already queued for the worker run first. A blocking queued call to
        // one's own thread would never return, hence the condition around it.
        QVERIFY(QMetaObject::invokeMethod(m_db->worker.get(), "moveToThread", Qt::BlockingQueuedConnection,
                                          Q_ARG(QThread*, QThread::currentThread())));
    }
    // The manager was built on the fixture's worker and error handler, so it goes first.
    m_manager.reset();
    m_db.reset();
}

void TestDatabaseManager::moveWorkerToDatabaseThread()
{
    m_manager->worker()->moveToThread(&m_databaseThread);
    // Also confirms that the manager's worker and the fixture's worker are the same object.
    QCOMPARE(m_db->worker->thread(), &m_databaseThread);
}

// Uses the logged warning as a probe for the path taken. With the worker on the calling thread the
// read adds no warning; after the move the same read adds exactly one and still returns version 1.
// Counts are compared with a baseline, since the log may already hold the text.
void TestDatabaseManager::readsOnWorkerThreadRunDirectly()
{
    const int warnings = TestLog::count(kInvalidThread);
    QCOMPARE(m_manager->getTableVersion(kTable), 1);
    QCOMPARE(TestLog::count(kInvalidThread), warnings);
    moveWorkerToDatabaseThread();
    QCOMPARE(m_manager->getTableVersion(kTable), 1);
    QCOMPARE(TestLog::count(kInvalidThread), warnings + 1);
}

void TestDatabaseManager::writesArePostedAndReadsBlock()
{
    moveWorkerToDatabaseThread();
    m_manager->put(kTable, kFields, QVariantList{1, QStringLiteral("one")});
    QVariantList row;
    // Needs no wait after put(): the read is queued behind the write and blocks until the worker
    // has served both.
    QVERIFY(m_manager->get(kTable, QStringLiteral("id"), 1, kFields, row));
    QCOMPARE(row, (QVariantList{1, QStringLiteral("one")}));

    // Changes the row only if its text is still "one", so the new value also shows that the first
    // write was in place.
    m_manager->update(kTable, QStringLiteral("id"), 1, {QStringLiteral("text")}, {QStringLiteral("uno")},
                      QStringLiteral("\"text\" = ?"), {QStringLiteral("one")});
    QList<QVariantList> rows;
    QVERIFY(m_manager->get(kTable, kFields, rows, QStringLiteral("\"id\" = ?"), {1}));
    QCOMPARE(rows, (QList<QVariantList>{{1, QStringLiteral("uno")}}));
    QVERIFY(m_manager->tableExists(kTable));
    QCOMPARE(m_manager->getTableInfo(kTable).size(), 2);
    QCOMPARE(m_manager->getTableMetadata(kTable), QVariantList{1});
    QCOMPARE(m_manager->getDatabaseInfo().fileInfo.fileName(), QStringLiteral("Pendulo.db"));
    m_manager->removeWhere(kTable, QStringLiteral("\"id\" = ?"), {1});
    // get() adds to the list it is given, so the row from the earlier read has to go first.
    rows.clear();
    // False here means that no row was found, not that the read failed; the fatal message checked
    // next stays empty.
    QVERIFY(!m_manager->get(kTable, kFields, rows));
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseManager::writesFromAnotherThreadKeepTheirOrder()
{
    moveWorkerToDatabaseThread();
    bool found = false;
    QList<QVariantList> rows;
    runOnOtherThread([&] {
        // Keys repeat every ten writes and a later put replaces the row, so key 1 ends with i =
        // 191 and key 9 with i = 199. Any change in the order of the posted writes would leave
        // another text behind.
        for (int i = 0; i < 200; ++i)
            m_manager->put(kTable, kFields, QVariantList{i % 10, QStringLiteral("v%1").arg(i)});
        m_manager->remove(kTable, QStringLiteral("id"), QVariant(0));
        // The text is used as the condition: 1 is true for each row, and the ORDER BY rides along
        // behind it. The read also waits for the 201 writes queued before it.
        found = m_manager->get(kTable, kFields, rows, QStringLiteral("1 ORDER BY \"id\""));
    });
    QVERIFY(found);
    // Ten keys were written and key 0 was removed, which leaves 1 to 9.
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows.first(), (QVariantList{1, QStringLiteral("v191")}));
    QCOMPARE(rows.last(), (QVariantList{9, QStringLiteral("v199")}));
}

void TestDatabaseManager::asyncReadCallsBackOnReceiverThread()
{
    moveWorkerToDatabaseThread();
    m_manager->put(kTable, kFields, QVariantList{1, QStringLiteral("one")});
    // Its thread decides where the callback runs. The callbacks write to locals by reference, so
    // the test waits for each one before it goes on.
    QObject receiver;
    bool called = false;
    bool found = false;
    QVariantList values;
    QThread* callbackThread = nullptr;
    m_manager->getAsync(&receiver, kTable, QStringLiteral("id"), 1, kFields,
                        [&](bool f, const QList<QVariant>& v) {
                            called = true;
                            found = f;
                            values = v;
                            callbackThread = QThread::currentThread();
                        });
    // Holds however fast the worker is: delivery goes through the main event loop, which has not
    // turned since the call.
    QVERIFY(!called);
    QTRY_VERIFY(called);
    QVERIFY(found);
    QCOMPARE(values, (QVariantList{1, QStringLiteral("one")}));
    QCOMPARE(callbackThread, QThread::currentThread());

    QList<QVariantList> rows;
    bool rowsCalled = false;
    m_manager->getAsync(&receiver, kTable, kFields,
                        [&](bool f, const QList<QList<QVariant>>& r) {
                            // Takes the found flag instead of plain true, so the wait below ends
                            // only on a read that found rows.
                            rowsCalled = f;
                            rows = r;
                        },
                        QStringLiteral("\"text\" = ?"), {QStringLiteral("one")});
    QTRY_VERIFY(rowsCalled);
    QCOMPARE(rows.size(), 1);

    quint32 pageSize = 0;
    m_manager->getAsyncDatabaseInfo(&receiver, [&](const CAbstractDatabaseWorker::SDatabaseInfo& info) {
        pageSize = info.pageSize;
    });
    // Zero stands for "not delivered yet"; the macro keeps the event loop turning until the
    // callback has set the value.
    QTRY_COMPARE(pageSize, 4096u);
}

void TestDatabaseManager::asyncReadDroppedWithReceiver()
{
    moveWorkerToDatabaseThread();
    int calls = 0;
    // The worker is kept busy so that the receiver goes before the read is served.
    m_manager->runTransaction([] { QThread::msleep(200); });
    auto* receiver = new QObject;
    m_manager->getAsync(receiver, kTable, kFields, [&](bool, const QList<QList<QVariant>>&) { ++calls; });
    delete receiver;
    // Without a receiver there is no thread to deliver to, so this callback is dropped as well.
    // When the worker lives on the calling thread a null receiver is fine, as
    // asyncReadOnWorkerThreadIsImmediate() shows.
    m_manager->getAsync(nullptr, kTable, kFields, [&](bool, const QList<QList<QVariant>>&) { ++calls; });

    // The receiver goes after the worker served the read but before delivery.
    auto* late = new QObject;
    m_manager->getAsync(late, kTable, kFields, [&](bool, const QList<QList<QVariant>>&) { ++calls; });
    QVERIFY(m_manager->tableExists(kTable)); // blocks until the worker is past the read
    // The event loop has not turned since the read was served, so the result is still undelivered
    // when its receiver goes.
    delete late;

    QObject alive;
    bool aliveCalled = false;
    // Asked for last, so once it has been delivered the earlier reads have had their turn and a
    // count of zero means something.
    m_manager->getAsync(&alive, kTable, kFields, [&](bool, const QList<QList<QVariant>>&) { aliveCalled = true; });
    QTRY_VERIFY(aliveCalled);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
}

// The worker is not moved here, so both callbacks run before getAsync() and getAsyncDatabaseInfo()
// return, even with a null receiver. The two differ in one point: the read by key logs nothing,
// while the info call logs the hint once.
void TestDatabaseManager::asyncReadOnWorkerThreadIsImmediate()
{
    m_manager->put(kTable, kFields, QVariantList{1, QStringLiteral("one")});
    const QString sameThread = QStringLiteral("There's no need to call database async from same thread as database");
    const int before = TestLog::count(sameThread);
    bool called = false;
    m_manager->getAsync(nullptr, kTable, QStringLiteral("id"), 1, kFields,
                        [&](bool found, const QList<QVariant>&) { called = found; });
    QVERIFY(called);
    QCOMPARE(TestLog::count(sameThread), before);
    bool infoCalled = false;
    m_manager->getAsyncDatabaseInfo(nullptr, [&](const CAbstractDatabaseWorker::SDatabaseInfo&) { infoCalled = true; });
    QVERIFY(infoCalled);
    QCOMPARE(TestLog::count(sameThread), before + 1);
}

void TestDatabaseManager::vacuumSignalsAreRelayed()
{
    moveWorkerToDatabaseThread();
    QThread* finishedOn = nullptr;
    CAbstractDatabaseWorker::SDatabaseInfo finishedInfo;
    // Takes the test object as context, so the slot runs on the main thread although the vacuum
    // runs on the database thread.
    connect(m_manager.get(), &CAbstractDatabaseWorker::vacuumFinished, this,
            [&](const CAbstractDatabaseWorker::SDatabaseInfo& info, qint64 elapsed) {
                finishedOn = QThread::currentThread();
                finishedInfo = info;
                QVERIFY(elapsed >= 0);
            });
    QSignalSpy started(m_manager.get(), &CAbstractDatabaseWorker::vacuumStarted);
    m_manager->vacuum();
    // The pointer serves as the arrival flag too: it stays null until the relayed signal has been
    // handled.
    QTRY_VERIFY(finishedOn);
    QCOMPARE(finishedOn, QThread::currentThread());
    QCOMPARE(started.size(), 1);
    QCOMPARE(finishedInfo.size, qint64(finishedInfo.pageSize) * finishedInfo.pageCount);
    QCOMPARE(finishedInfo.fileInfo.fileName(), QStringLiteral("Pendulo.db"));
}

void TestDatabaseManager::transactionThroughManager()
{
    moveWorkerToDatabaseThread();
    std::shared_ptr<CDatabaseManager> manager = m_manager;
    // Written on the database thread and read on the main thread, hence atomic; shared because the
    // inner closure runs after the outer one has ended.
    auto innerSawOuter = std::make_shared<std::atomic_bool>(false);
    m_manager->runTransaction([manager, innerSawOuter] {
        manager->put(kTable, kFields, QVariantList{1, QStringLiteral("one")});
        // From inside: runs after this transaction has committed, in one of its own.
        manager->runTransaction([manager, innerSawOuter] {
            // Row 3 is written by the outer function after this inner transaction was requested.
            // Finding it proves that the inner one waited for the outer to finish.
            QVariantList row;
            *innerSawOuter = manager->get(kTable, QStringLiteral("id"), 3, kFields, row);
            manager->put(kTable, kFields, QVariantList{2, QStringLiteral("two")});
        });
        manager->put(kTable, kFields, QVariantList{3, QStringLiteral("three")});
    });
    QList<QVariantList> rows;
    // Serves as a barrier. This read may be queued before the outer function has asked for the
    // inner transaction, so it may miss row 2. The next read is queued behind the inner one and
    // must see all three rows.
    QVERIFY(m_manager->get(kTable, {QStringLiteral("id")}, rows)); // the outer one has run by now
    rows.clear();
    QVERIFY(m_manager->get(kTable, {QStringLiteral("id")}, rows, QStringLiteral("1 ORDER BY \"id\"")));
    QCOMPARE(rows, (QList<QVariantList>{{1}, {2}, {3}}));
    QVERIFY(innerSawOuter->load());
    QCOMPARE(m_db->errors->fatalMessage(), QString());
}

void TestDatabaseManager::fatalDuringBlockingReadDoesNotDeadlock()
{
    moveWorkerToDatabaseThread();
    // Filled beforehand to show that a failed read leaves the caller's list as it was.
    QVariantList values{QStringLiteral("kept")};
    // The handler is called on the main thread once the read has returned.
    QVERIFY(!m_manager->get(QStringLiteral("missing"), QStringLiteral("id"), 1, kFields, values));
    QCOMPARE(values, QVariantList{QStringLiteral("kept")});
    const QString fatal = m_db->errors->fatalMessage();
    QVERIFY2(fatal.startsWith(QStringLiteral("Failed to prepare query: no such table: missing")), qPrintable(fatal));
    QCOMPARE(m_db->errors->fatalThread(), QThread::currentThread());

    // The worker writes nothing after it, and reads still answer.
    m_manager->put(kTable, kFields, QVariantList{1, QStringLiteral("one")});
    QList<QVariantList> rows;
    // The table itself is fine; it is empty because the put before it was refused.
    QVERIFY(!m_manager->get(kTable, kFields, rows));
    QTRY_VERIFY(TestLog::contains(QStringLiteral("Database write refused after a fatal error: put")));
}

void TestDatabaseManager::fatalDuringPostedWriteDoesNotDeadlock()
{
    moveWorkerToDatabaseThread();
    // The write fails on the database thread while the main thread is about to
    // wait there for a read: the report reaches the main thread afterwards.
    m_manager->put(QStringLiteral("missing"), kFields, QVariantList{1, QStringLiteral("one")});
    // Returning at all is the point: the read gets its answer although the write ahead of it has
    // just failed.
    QCOMPARE(m_manager->getTableVersion(kTable), 1);
    // The report needs the main event loop, so it is awaited and not checked at once.
    QTRY_VERIFY(m_db->errors->hasFatalError());
    QVERIFY(m_db->errors->fatalMessage().startsWith(QStringLiteral("Failed to prepare query: no such table: missing")));
    QCOMPARE(m_db->errors->fatalThread(), QThread::currentThread());
}

void TestDatabaseManager::jobsRunOnWorkerThreadAndDeliverInOrder()
{
    moveWorkerToDatabaseThread();
    PN::Test::CDatabaseThreadHold hold(*m_manager);
    // The jobs are given out only when the thread is known to be held, so none of them can run
    // before release().
    QVERIFY(hold.waitUntilHeld());
    QObject context;
    QList<int> delivered;
    // Filled on the database thread without a lock. The jobs run one after another there, and the
    // main thread reads the list only after the three results have arrived.
    QList<QThread*> workThreads;
    QList<QThread*> deliveryThreads;
    for (int i = 1; i <= 3; ++i) {
        // Reads and writes inside the job run inline on the worker's thread.
        m_manager->runAsync<int>(
            &context,
            [this, i, &workThreads] {
                workThreads.append(QThread::currentThread());
                m_manager->put(kTable, kFields, QVariantList{i, QString::number(i)});
                QList<QVariantList> rows;
                m_manager->get(kTable, kFields, rows);
                // Ties the result to both the job and its place in the order: job 2 stores the
                // second row and returns 2 * 10 + 2 = 22. Had job 3 run second, it would return
                // 23.
                return int(rows.size()) * 10 + i;
            },
            [&](int result) {
                delivered.append(result);
                deliveryThreads.append(QThread::currentThread());
            });
    }
    // The main thread goes on while the worker's thread is held.
    QCoreApplication::processEvents();
    QVERIFY(delivered.isEmpty());
    hold.release();
    QTRY_COMPARE(delivered, (QList<int>{11, 22, 33}));
    QCOMPARE(workThreads, (QList<QThread*>(3, &m_databaseThread)));
    QCOMPARE(deliveryThreads, (QList<QThread*>(3, QThread::currentThread())));
}

void TestDatabaseManager::jobDroppedWithContext()
{
    moveWorkerToDatabaseThread();
    PN::Test::CDatabaseThreadHold hold(*m_manager);
    QVERIFY(hold.waitUntilHeld());
    std::atomic_int works = 0;
    int deliveries = 0;
    auto* gone = new QObject;
    // Work and delivery are separate. The context is gone before the thread is released, yet the
    // work still runs; only its delivery is dropped, which gives two works and no counted
    // delivery.
    m_manager->runJob(gone, [&works] { ++works; }, [&deliveries] { ++deliveries; });
    delete gone;
    QObject alive;
    bool aliveDelivered = false;
    m_manager->runJob(&alive, [&works] { ++works; }, [&aliveDelivered] { aliveDelivered = true; });
    hold.release();
    // This job was queued second, so its delivery shows that the first job is over too.
    QTRY_VERIFY(aliveDelivered);
    QCOMPARE(works.load(), 2);
    QCOMPARE(deliveries, 0);
}

void TestDatabaseManager::jobOnWorkerThreadRunsAtOnce()
{
    QObject context;
    QString found;
    m_manager->put(kTable, kFields, QVariantList{1, QStringLiteral("one")});
    m_manager->runAsync<QString>(
        &context,
        [this] {
            QVariantList values;
            m_manager->get(kTable, QStringLiteral("id"), 1, {QStringLiteral("text")}, values);
            // value(0) gives an invalid variant for an empty list, so a missed row would show as a
            // failed comparison and not as an access out of range.
            return values.value(0).toString();
        },
        [&found](QString text) { found = text; });
    // No event loop has turned since the call, so both the work and the delivery ran inside
    // runAsync().
    QCOMPARE(found, QStringLiteral("one"));
}

// Sets up a QCoreApplication without a GUI; the queued deliveries depend on its event loop.
QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "test_database_manager.moc"
