#include "tracking/activity/FinalRequests.h"

#include "core/logging/Log.h"
#include "tracking/activity/CAbstractActivityDispatcher.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

using PN::Tracking::EFinalRequestsOccasion;

namespace {

// One wait: whichever of the dispatcher's done() and the time-out comes first ends it.
struct SFinalRequestsWait
{
    EFinalRequestsOccasion occasion = EFinalRequestsOccasion::Quit;
    int timeoutMs = 0;
    std::function<void()> finished;
    QPointer<QObject> watch;
    // Set on the dispatcher's thread: the only part of the wait shared with it.
    std::shared_ptr<std::atomic<bool>> reached = std::make_shared<std::atomic<bool>>(false);
    bool over = false;

    void end(bool done)
    {
        if (over)
            return;
        over = true;
        // Its connection and its timer go with it.
        if (watch)
            watch->deleteLater();
        const bool atQuit = occasion == EFinalRequestsOccasion::Quit;
        if (done) {
            logInfo(atQuit ? QStringLiteral("All done") : QStringLiteral("Final requests done before the sign-out"));
        } else {
            logWarning(QStringLiteral("The final requests did not finish within %1 ms %2: %3")
                           .arg(timeoutMs)
                           .arg(atQuit ? QStringLiteral("at quit") : QStringLiteral("before the sign-out"),
                                *reached ? QStringLiteral("the activity dispatcher was still waiting for them")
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
    auto* watch = new QObject(context);
    wait->watch = watch;
    // Connected before the call, so that a done() emitted at once is not missed.
    QObject::connect(dispatcher, &CAbstractActivityDispatcher::done, watch, [wait] { wait->end(true); },
                     Qt::QueuedConnection);
    logInfo(occasion == EFinalRequestsOccasion::Quit
                ? QStringLiteral("Waiting on final requests to finish...")
                : QStringLiteral("Waiting on final requests to finish before the sign-out..."));
    // The call waits on the dispatcher's thread behind all the database work
    // posted before it; a stalled disk must not hold the quit or the sign-out
    // for ever.
    QMetaObject::invokeMethod(
        dispatcher,
        [dispatcher, reached = wait->reached] {
            *reached = true;
            dispatcher->finishRemainingRequests();
        },
        Qt::AutoConnection);
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, watch, [wait] { wait->end(false); });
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
