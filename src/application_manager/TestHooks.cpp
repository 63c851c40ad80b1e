#include "application_manager/TestHooks.h"

#ifdef PN_WITH_TEST_HOOKS
#include "core/common/DeveloperEnvironment.h"
#include "core/logging/Log.h"

#include <QThread>

#include <dlfcn.h>
#endif

namespace PN::Testing {

#ifdef PN_WITH_TEST_HOOKS

namespace {

// A real fault for the crash handler: in a sanitizer build the checks would
// report it themselves instead of letting the signal through.
[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void writeThroughNullPointer()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

} // namespace

void runTestHooks()
{
    if (!Util::isTestMode())
        return;
    if (qgetenv("PN_TEST_CRASH") == "heap-corruption") {
        // The tests preload a shim that plays a corrupted heap; without it
        // nothing happens.
        using CorruptHeap = void (*)();
        const auto corruptHeap = reinterpret_cast<CorruptHeap>(::dlsym(RTLD_DEFAULT, "pn_test_corrupt_heap"));
        logWarning(corruptHeap ? "Test hook: corrupting the heap" : "Test hook: no heap to corrupt");
        if (corruptHeap)
            corruptHeap();
        return;
    }
    if (qgetenv("PN_TEST_CRASH") != "worker-thread")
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
