#include "tracking/activity/FinalRequests.h"

#include "core/logging/Log.h"
#include "tracking/activity/CAbstractActivityDispatcher.h"

#include <QEventLoop>
#include <QMetaObject>

void PN::Tracking::waitForFinalActivityRequests(CAbstractActivityDispatcher* dispatcher)
{
    QEventLoop loop;
    // Connected before the call, so that a done() emitted at once is not missed.
    QObject::connect(dispatcher, &CAbstractActivityDispatcher::done, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    logInfo("Waiting on final requests to finish...");
    QMetaObject::invokeMethod(dispatcher, [dispatcher] { dispatcher->finishRemainingRequests(); }, Qt::AutoConnection);
    loop.exec();
    logInfo("All done");
}
