// The running activity's end written when the process ends abruptly, into a
// real database file whose worker runs on a thread of its own, as in the
// program: the end is the start plus the monotonic time since the activity
// was created, the row becomes inactive with a later change stamp, nothing is
// written while nothing runs, and only the first call writes. The row is the
// one in its owner's table, whoever is signed in.
#include "DatabaseTestSupport.h"
#include "TestLog.h"
#include "core/database/CDatabaseManager.h"
#include "support/DatabaseThreadHold.h"
#include "tracking/activity/CActivityStorageDb.h"
#include "tracking/activity/CRunningActivityEndWriter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>

using namespace PN::Test;
using PN::Api::ActivityId;
using PN::Api::SActivity;
using namespace std::chrono_literals;

namespace {

const QString Email = QStringLiteral("ada@example.org");
const QString Table = Email + QStringLiteral("_activity");
constexpr qint64 Stamp = 1'700'000'000'000;

struct SRow
{
    qint64 end = -1;
    int active = -1;
    qint64 lastChanged = -1;
    qint64 lastSynced = -1;
};

SActivity activity(qint64 startMs, bool active)
{
    SActivity a;
    a.projectId = 3;
    a.startTime = QDateTime::fromMSecsSinceEpoch(startMs);
    a.endTime = a.startTime;
    a.active = active;
    return a;
}

} // namespace

class TestRunningActivityEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<SDatabaseFixture> m_db;
    std::shared_ptr<CDatabaseManager> m_database;
    std::shared_ptr<CTrackedTimeAnchors> m_anchors;
    QThread m_databaseThread;

    std::shared_ptr<CRunningActivityEndWriter> writer(std::chrono::milliseconds waitLimit = 10s)
    {
        return std::make_shared<CRunningActivityEndWriter>(CRunningActivityEndWriter::Deps(m_database, m_anchors),
                                                           waitLimit);
    }

    // As the activity manager makes an activity: its anchor, then the signal
    // with the owner of the table it is written to.
    void create(CRunningActivityEndWriter& ending, ActivityId id, const SActivity& a, const QString& owner = Email)
    {
        if (a.active)
            m_anchors->anchor(id);
        ending.onActivityCreated(id, a, owner);
    }

    // A row as the storage leaves a running activity that the server confirmed.
    void putRunning(ActivityId id, qint64 startMs)
    {
        m_database->put(Table, CActivityStorageDb::columns(),
                        QVariantList{id, 0, 3, startMs, startMs, QString(), 0, 0, -1, -1, 0, 1, Stamp, Stamp});
    }

    SRow row(ActivityId id)
    {
        QObject context;
        std::optional<SRow> read;
        const auto columns = QStringList{QStringLiteral("endTime"), QStringLiteral("active"),
                                         QStringLiteral("lastChanged"), QStringLiteral("lastSynced")};
        m_database->runAsync<SRow>(
            &context,
            [database = m_database.get(), id, columns] {
                QVariantList values;
                SRow result;
                if (database->get(Table, QStringLiteral("id"), id, columns, values) && values.size() == 4)
                    result = {values[0].toLongLong(), values[1].toInt(), values[2].toLongLong(),
                              values[3].toLongLong()};
                return result;
            },
            [&read](SRow result) { read = result; });
        if (!QTest::qWaitFor([&read] { return read.has_value(); }, 20000))
            return {};
        return *read;
    }

    void verifyUntouched(ActivityId id, qint64 startMs)
    {
        const SRow r = row(id);
        QCOMPARE(r.end, startMs);
        QCOMPARE(r.active, 1);
        QCOMPARE(r.lastChanged, Stamp);
    }

private slots:
    void initTestCase()
    {
        m_databaseThread.setObjectName(QStringLiteral("Database thread"));
        m_databaseThread.start();
    }

    void cleanupTestCase()
    {
        m_databaseThread.quit();
        QVERIFY(m_databaseThread.wait(20000));
    }

    void init()
    {
        TestLog::start();
        m_db = std::make_unique<SDatabaseFixture>();
        m_db->open();
        m_database = std::make_shared<CDatabaseManager>(
            di::Deps<CAbstractErrorHandler, CAbstractDatabaseWorker>(m_db->errors, m_db->worker));
        m_database->createTable(Table, QStringLiteral("id"), CActivityStorageDb::columns(),
                                CActivityStorageDb::columnTypes(), 3);
        m_database->worker()->moveToThread(&m_databaseThread);
        m_anchors = std::make_shared<CTrackedTimeAnchors>();
    }

    void cleanup()
    {
        // Back to this thread before the worker closes the file.
        CAbstractDatabaseWorker* const worker = m_database->worker();
        QThread* const here = QThread::currentThread();
        if (worker->thread() != here)
            QVERIFY(QMetaObject::invokeMethod(worker, [worker, here] { worker->moveToThread(here); },
                                              Qt::BlockingQueuedConnection));
        QCOMPARE(m_db->errors->fatalMessage(), QString());
        m_database.reset();
        m_db.reset();
    }

    void storesTheEndOfTheMonotonicTimeTracked_data()
    {
        QTest::addColumn<bool>("fromAnotherThread");
        QTest::newRow("main thread (exit handler)") << false;
        QTest::newRow("another thread (Xlib handler)") << true;
    }

    void storesTheEndOfTheMonotonicTimeTracked()
    {
        QFETCH(bool, fromAnotherThread);
        // The wall clock an hour away from the start: only the time tracked counts.
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
        putRunning(7, start);
        putRunning(8, start);
        const auto ending = writer();
        QElapsedTimer clock;
        clock.start();
        create(*ending, 7, activity(start, true));
        const qint64 created = clock.elapsed();
        QVERIFY(waitForDatabaseThread(*m_database));

        const qint64 beforeStore = clock.elapsed();
        bool stored = false;
        if (fromAnotherThread)
            std::thread([&] { stored = ending->storeEnd("test"); }).join();
        else
            stored = ending->storeEnd("test");
        const qint64 afterStore = clock.elapsed();
        QVERIFY(stored);

        const SRow r = row(7);
        QVERIFY2(r.end >= start + beforeStore - created && r.end <= start + afterStore,
                 qPrintable(QStringLiteral("end %1 ms after the start, tracked %2 to %3 ms")
                                .arg(r.end - start).arg(beforeStore - created).arg(afterStore)));
        QCOMPARE(r.active, 0);
        QVERIFY(r.lastChanged > Stamp);
        QVERIFY(r.lastChanged > r.lastSynced);
        verifyUntouched(8, start);
        QCOMPARE(TestLog::count(QStringLiteral("Running activity 7 ended at %1 (test): stored")
                                    .arg(QDateTime::fromMSecsSinceEpoch(r.end).toString(Qt::ISODateWithMs))),
                 1);
    }

    void nothingRunsNothingIsWritten_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("never created") << QStringLiteral("none");
        QTest::newRow("finished") << QStringLiteral("finished");
        QTest::newRow("removed") << QStringLiteral("removed");
        QTest::newRow("created inactive") << QStringLiteral("inactive");
        QTest::newRow("created without an owner") << QStringLiteral("no owner");
        // The activity manager dropped its anchor (it ended, another user's
        // rows were loaded).
        QTest::newRow("anchor dropped") << QStringLiteral("unanchored");
    }

    void nothingRunsNothingIsWritten()
    {
        QFETCH(QString, what);
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        putRunning(7, start);
        const auto ending = writer();
        if (what != QLatin1String("none"))
            create(*ending, 7, activity(start, what != QLatin1String("inactive")),
                   what == QLatin1String("no owner") ? QString() : Email);
        if (what == QLatin1String("finished"))
            ending->onActivityUpdated(7, activity(start, false));
        else if (what == QLatin1String("removed"))
            ending->onActivityRemoved(7);
        else if (what == QLatin1String("unanchored"))
            m_anchors->clear();
        // An update that keeps it running changes nothing of that.
        ending->onActivityUpdated(7, activity(start, true));

        QVERIFY(!ending->storeEnd("test"));
        verifyUntouched(7, start);
    }

    // Tracking goes on in a new activity, created before the previous one is finished.
    void followsTheLatestCreated()
    {
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        putRunning(7, start);
        putRunning(9, start + 1000);
        const auto ending = writer();
        create(*ending, 7, activity(start, true));
        create(*ending, 9, activity(start + 1000, true));
        ending->onActivityUpdated(7, activity(start, false));
        ending->onActivityRemoved(8);

        QVERIFY(ending->storeEnd("test"));
        verifyUntouched(7, start);
        const SRow r = row(9);
        QVERIFY(r.end >= start + 1000);
        QCOMPARE(r.active, 0);
    }

    void writesOnce()
    {
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        putRunning(7, start);
        const auto ending = writer();
        create(*ending, 7, activity(start, true));

        // Two handlers at once (exit on the main thread, Xlib on another): one writes.
        std::atomic<int> written{0};
        std::latch together(2);
        const auto call = [&] {
            together.arrive_and_wait();
            written += ending->storeEnd("test") ? 1 : 0;
        };
        std::thread first(call);
        std::thread second(call);
        first.join();
        second.join();
        QCOMPARE(written.load(), 1);
        QCOMPARE(row(7).active, 0);

        // Running again in the table: a later call leaves it.
        m_database->update(Table, QStringLiteral("id"), 7,
                           {QStringLiteral("endTime"), QStringLiteral("active"), QStringLiteral("lastChanged")},
                           {start, 1, Stamp});
        QVERIFY(!ending->storeEnd("test"));
        verifyUntouched(7, start);
    }

    void aWriteThatCannotHappenIsReported_data()
    {
        QTest::addColumn<bool>("threadStopped");
        QTest::addColumn<QString>("reason");
        QTest::newRow("database thread busy") << false
                                              << QStringLiteral("the database thread did not write it within 300 ms");
        QTest::newRow("database thread stopped") << true << QStringLiteral("the database thread does not run");
    }

    void aWriteThatCannotHappenIsReported()
    {
        QFETCH(bool, threadStopped);
        QFETCH(QString, reason);
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        putRunning(7, start);
        const auto ending = writer(300ms);
        create(*ending, 7, activity(start, true));
        QVERIFY(waitForDatabaseThread(*m_database));

        std::optional<CDatabaseThreadHold> hold;
        if (threadStopped) {
            m_databaseThread.quit();
            QVERIFY(m_databaseThread.wait(20000));
        } else {
            hold.emplace(*m_database);
            QVERIFY(hold->waitUntilHeld());
        }
        QVERIFY(!ending->storeEnd("test"));
        // It returned on its own limit, which the line names, while the
        // database thread was still held: not when the hold gave up.
        if (hold)
            QVERIFY(!hold->lapsed());
        QCOMPARE(TestLog::count(QStringLiteral("Running activity 7 ended at ")), 1);
        QCOMPARE(TestLog::count(QStringLiteral("(test): not stored, ") + reason), 1);
        if (threadStopped)
            m_databaseThread.start();
    }
};

QTEST_GUILESS_MAIN(TestRunningActivityEnd)
#include "test_running_activity_end.moc"
