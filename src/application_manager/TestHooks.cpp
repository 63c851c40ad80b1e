#include "application_manager/TestHooks.h"

#ifdef PN_WITH_TEST_HOOKS
#include "core/common/DeveloperEnvironment.h"
#include "core/logging/Log.h"

#include <QThread>
#endif

namespace PN::Testing {

#ifdef PN_WITH_TEST_HOOKS

namespace {

[[gnu::noinline]] void writeThroughNullPointer()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

} // namespace

void runTestHooks()
{
    if (!Util::isTestMode() || qgetenv("PN_TEST_CRASH") != "worker-thread")
        return;
    logWarning("Test hook: crashing on a worker thread");
    QThread* thread = QThread::create(writeThroughNullPointer);
    thread->setObjectName(QStringLiteral("Crash test thread"));
    thread->start();
}

#else

void runTestHooks()
{
}

#endif

} // namespace PN::Testing
