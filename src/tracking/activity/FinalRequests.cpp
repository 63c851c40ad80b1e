#include "tracking/activity/FinalRequests.h"

#include "core/logging/Log.h"
#include "tracking/activity/CAbstractActivityDispatcher.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <atomic>
#include <memory>

using PN::Tracking::EFinalRequestsOccasion;

namespace {

// One wait: whichever of its own call's return and the time-out comes first
// ends it. Several waits at once (a quit during a sign-out's) each end on
// their own call, never on another's.
struct SFinalRequestsWait
{
    EFinalRequestsOccasion occasion = EFinalRequestsOccasion::Quit;
    int timeoutMs = 0;
    std::function<void()> finished;
    // Holds the wait's timer and the watcher of its call; a child of the
    // caller's context, so that nothing runs once that is gone.
    QPointer<QObject> lifetime;
    // Set on the dispatcher's thread when the call begins there: the only
    // part of the wait shared with that thread.
    std::shared_ptr<std::atomic<bool>> callStarted = std::make_shared<std::atomic<bool>>(false);
    bool over = false;

    void end(bool done)
    {
        if (over)
            return;
        over = true;
        if (lifetime)
            lifetime->deleteLater();
        const bool atQuit = occasion == EFinalRequestsOccasion::Quit;
        if (done) {
            logInfo(atQuit ? QStringLiteral("All done") : QStringLiteral("Final requests done before the sign-out"));
        } else {
            logWarning(QStringLiteral("The final requests did not finish within %1 ms %2: %3")
                           .arg(timeoutMs)
                           .arg(atQuit ? QStringLiteral("at quit") : QStringLiteral("before the sign-out"),
                                *callStarted ? QStringLiteral("the activity dispatcher was still waiting for them")
                                             : QStringLiteral("the database thread had not reached them, still busy "
                                                              "with earlier work")));
        }
        if (finished)
            finished();
    }
};

} // namespace

void PN::Tracking::finishFinalActivityRequests(CAbstractActivityDispatcher* dispatcher,
                                               EFinalRequestsOccasion occasion, QObject* context,
                                               std::function<void()> finished, int timeoutMs)
{
    const auto wait = std::make_shared<SFinalRequestsWait>();
    wait->occasion = occasion;
    wait->timeoutMs = timeoutMs;
    wait->finished = std::move(finished);
    auto* lifetime = new QObject(context);
    wait->lifetime = lifetime;

    // The call's return is reported through a promise, which crosses threads
    // safely and outlives either side: a watcher gone with the context hears
    // nothing, and a call dropped unrun (its thread gone) cancels the promise,
    // which leaves the wait to its time-out.
    const auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* watcher = new QFutureWatcher<void>(lifetime);
    QObject::connect(watcher, &QFutureWatcherBase::finished, lifetime, [wait, watcher] {
        if (!watcher->isCanceled())
            wait->end(true);
    });
    watcher->setFuture(promise->future());

    logInfo(occasion == EFinalRequestsOccasion::Quit
                ? QStringLiteral("Waiting on final requests to finish...")
                : QStringLiteral("Waiting on final requests to finish before the sign-out..."));
    // The call waits on the dispatcher's thread behind all the database work
    // posted before it; a stalled disk must not hold the quit or the sign-out
    // for ever.
    QMetaObject::invokeMethod(
        dispatcher,
        [dispatcher, started = wait->callStarted, promise] {
            *started = true;
            dispatcher->finishRemainingRequests();
            promise->finish();
        },
        Qt::AutoConnection);
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, lifetime, [wait] { wait->end(false); });
}

void PN::Tracking::waitForFinalActivityRequests(CAbstractActivityDispatcher* dispatcher, int timeoutMs)
{
    QEventLoop loop;
    bool over = false;
    finishFinalActivityRequests(
        dispatcher, EFinalRequestsOccasion::Quit, &loop,
        [&over, &loop] {
            over = true;
            loop.quit();
        },
        timeoutMs);
    if (!over)
        loop.exec();
}
