// The threaded shooter with a worker that records where and when it runs:
// its own low-priority thread, ids, results on the main thread, stop.
#include "support/LogCapture.h"

#include "tracking/snapshots/image_shooter/CThreadedImageShooter.h"

#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using PN::ImageShooter::Dimensions;
using PN::ImageShooter::ImageshotId;
using PN::ImageShooter::SImageshotRequest;

namespace {

// Answers every request with its own id; optionally blocks in take until released.
class CRecordingWorker : public CAbstractImageShotWorker
{
    Q_OBJECT

public:
    explicit CRecordingWorker(bool ownThread) : m_ownThread(ownThread) {}

    bool canStopThread() override { return m_ownThread; }

    void take(SImageshotRequest request, ImageshotId id) override
    {
        threadName = QThread::currentThread()->objectName();
        priority = QThread::currentThread()->priority();
        ranOn = QThread::currentThread();
        requests.append(request);
        ++started;
        // Held until released, or 20 s: a stop() that waited without bound
        // then fails the test instead of hanging it.
        if (blockInTake)
            (void)release.tryAcquire(1, 20000);
        auto data = std::make_shared<QList<QByteArray>>(QList<QByteArray>{QByteArray::number(id)});
        if (m_ownThread)
            emit shotsReady(std::make_shared<QList<QImage>>(), data, Dimensions{QSize(id, 1)}, request.blur,
                            QDateTime::currentDateTime(), id);
        else
            emit shotReady(std::make_shared<QImage>(), std::make_shared<QByteArray>(QByteArray::number(id)),
                           request.blur, QDateTime::currentDateTime(), id);
        ++finished;
    }

    bool m_ownThread;
    bool blockInTake = false;
    QSemaphore release;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    QString threadName;
    QThread::Priority priority = QThread::InheritPriority;
    QThread* ranOn = nullptr;
    QList<SImageshotRequest> requests;
};

SImageshotRequest screenRequest(bool blur)
{
    SImageshotRequest request;
    request.blur = blur;
    request.createThumbnails = true;
    return request;
}

} // namespace

class TestThreadedImageShooter : public QObject
{
    Q_OBJECT

private slots:
    void screenWorkerRunsOnItsOwnLowPriorityThread();
    void idsCountFromOneAndResultsArriveOnMainThread();
    void requestIsCopiedWhenTaken();
    void stopJoinsTheThreadAndEndsTheShooter();
    void resultsEmittedBeforeStopAreStillDelivered();
    void mainThreadWorkerRunsOnNextLoopTurnAndIgnoresStop();
    void stopIsBoundedForAWorkerThatDoesNotReturn();
};

void TestThreadedImageShooter::screenWorkerRunsOnItsOwnLowPriorityThread()
{
    auto* worker = new CRecordingWorker(true);
    CThreadedImageShooter shooter(worker);
    QSignalSpy ready(&shooter, &CAbstractImageShooter::screenshotsReady);
    QCOMPARE(shooter.take(screenRequest(false)), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 20000);
    QCOMPARE(worker->threadName, QStringLiteral("Screenshot Thread"));
    QCOMPARE(worker->priority, QThread::LowPriority);
    QVERIFY(worker->ranOn != QThread::currentThread());
}

void TestThreadedImageShooter::idsCountFromOneAndResultsArriveOnMainThread()
{
    CThreadedImageShooter shooter(new CRecordingWorker(true));
    QList<ImageshotId> ids;
    QList<QThread*> receivedOn;
    connect(&shooter, &CAbstractImageShooter::screenshotsReady, this,
            [&](std::shared_ptr<QList<QImage>>, std::shared_ptr<QList<QByteArray>> data, Dimensions dimensions,
                bool, QDateTime, ImageshotId id) {
                ids.append(id);
                receivedOn.append(QThread::currentThread());
                QCOMPARE(data->value(0), QByteArray::number(id));
                QCOMPARE(dimensions.at(0).width(), id);
            });
    for (int expected = 1; expected <= 3; ++expected)
        QCOMPARE(shooter.take(screenRequest(false)), expected);
    QTRY_COMPARE_WITH_TIMEOUT(ids.size(), 3, 20000);
    QCOMPARE(ids, (QList<ImageshotId>{1, 2, 3}));   // in the order taken
    for (QThread* thread : receivedOn)
        QCOMPARE(thread, QThread::currentThread());
}

void TestThreadedImageShooter::requestIsCopiedWhenTaken()
{
    auto* worker = new CRecordingWorker(true);
    CThreadedImageShooter shooter(worker);
    QSignalSpy ready(&shooter, &CAbstractImageShooter::screenshotsReady);
    SImageshotRequest request = screenRequest(true);
    request.screenshotPolicy = 1;
    shooter.take(request);
    request.blur = false;
    request.screenshotPolicy = 0;
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 20000);
    QCOMPARE(worker->requests.size(), 1);
    QCOMPARE(worker->requests.at(0).blur, true);
    QCOMPARE(worker->requests.at(0).screenshotPolicy, 1);
    QCOMPARE(ready.at(0).at(3).toBool(), true);
}

void TestThreadedImageShooter::stopJoinsTheThreadAndEndsTheShooter()
{
    auto* worker = new CRecordingWorker(true);
    QPointer<CRecordingWorker> alive(worker);
    CThreadedImageShooter shooter(worker);
    QThread* workerThread = worker->thread();
    QSignalSpy ready(&shooter, &CAbstractImageShooter::screenshotsReady);
    QCOMPARE(shooter.take(screenRequest(false)), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 20000);

    shooter.stop();
    QVERIFY(workerThread->isFinished());
    QVERIFY(alive.isNull());   // destroyed as its thread ended
    QCOMPARE(shooter.take(screenRequest(false)), 0);
    shooter.stop();            // a second stop does nothing
    QTest::qWait(200);
    QCOMPARE(ready.count(), 1);
}

void TestThreadedImageShooter::resultsEmittedBeforeStopAreStillDelivered()
{
    auto* worker = new CRecordingWorker(true);
    CThreadedImageShooter shooter(worker);
    QSignalSpy ready(&shooter, &CAbstractImageShooter::screenshotsReady);
    shooter.take(screenRequest(false));
    shooter.take(screenRequest(false));
    // Wait without running the main loop, so that both results are still queued.
    QDeadlineTimer deadline(20000);
    while (worker->finished.load() < 2 && !deadline.hasExpired())
        QThread::msleep(5);
    QCOMPARE(worker->finished.load(), 2);
    shooter.stop();
    QCOMPARE(ready.count(), 0);   // nothing delivered inside stop()
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, 20000);
}

void TestThreadedImageShooter::mainThreadWorkerRunsOnNextLoopTurnAndIgnoresStop()
{
    auto* worker = new CRecordingWorker(false);
    QPointer<CRecordingWorker> alive(worker);
    {
        CThreadedImageShooter shooter(worker);
        QSignalSpy ready(&shooter, &CAbstractImageShooter::camerashotReady);
        QCOMPARE(shooter.take(screenRequest(false)), 1);
        QCOMPARE(worker->started.load(), 0);   // never inside take
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 20000);
        QCOMPARE(worker->ranOn, QThread::currentThread());
        QCOMPARE(ready.at(0).at(4).toInt(), 1);

        shooter.stop();
        QVERIFY(!alive.isNull());
        QCOMPARE(shooter.take(screenRequest(false)), 2);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, 20000);
    }
    QVERIFY(alive.isNull());   // destroyed with the shooter
}

void TestThreadedImageShooter::stopIsBoundedForAWorkerThatDoesNotReturn()
{
    PN::Test::LogCapture log;
    auto* worker = new CRecordingWorker(true);
    worker->blockInTake = true;
    QPointer<CRecordingWorker> alive(worker);
    auto shooter = std::make_unique<CThreadedImageShooter>(worker, std::chrono::milliseconds(300));
    QSignalSpy ready(shooter.get(), &CAbstractImageShooter::screenshotsReady);
    shooter->take(screenRequest(false));
    QTRY_COMPARE_WITH_TIMEOUT(worker->started.load(), 1, 20000);

    shooter->stop();
    // It returned on its own 300 ms bound, with the worker still in take().
    QCOMPARE(worker->finished.load(), 0);
    QCOMPARE(log.count(QStringLiteral("Screenshot Thread did not stop within 300 ms; leaving it to end on its own")),
             1);
    QCOMPARE(shooter->take(screenRequest(false)), 0);
    shooter.reset();   // destroying the shooter with its thread still running is safe

    worker->release.release();
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 20000);   // the worker ends with its thread
    QCOMPARE(ready.count(), 0);
}

QTEST_GUILESS_MAIN(TestThreadedImageShooter)
#include "test_threaded_image_shooter.moc"
