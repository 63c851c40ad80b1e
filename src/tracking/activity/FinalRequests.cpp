#include "tracking/activity/FinalRequests.h"

#include "core/logging/Log.h"
#include "tracking/activity/CAbstractActivityDispatcher.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <memory>

void PN::Tracking::waitForFinalActivityRequests(CAbstractActivityDispatcher* dispatcher, int timeoutMs)
{
    QEventLoop loop;
    bool done = false;
    // Connected before the call, so that a done() emitted at once is not missed.
    QObject::connect(
        dispatcher, &CAbstractActivityDispatcher::done, &loop,
        [&done, &loop] {
            done = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    logInfo("Waiting on final requests to finish...");
    // The call waits on the dispatcher's thread behind all the database work
    // posted before it; a stalled disk must not hold the quit for ever.
    const auto reached = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        dispatcher,
        [dispatcher, reached] {
            *reached = true;
            dispatcher->finishRemainingRequests();
        },
        Qt::AutoConnection);
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    if (done) {
        logInfo("All done");
        return;
    }
    logWarning(QStringLiteral("The final requests did not finish within %1 ms at quit: %2")
                   .arg(timeoutMs)
                   .arg(*reached ? QStringLiteral("the activity dispatcher was still waiting for them")
                                 : QStringLiteral("the database thread had not reached them, still busy with "
                                                  "earlier work")));
}
