#pragma once
// Switches that only tests use. They are compiled in only when the build also
// builds the tests, and act only in the developer test mode with their own
// environment variable; a production build has none of them.
namespace PN::Testing {

// Called once the event loop runs. With PN_TEST_CRASH set to "worker-thread"
// (test mode only) a worker thread of the program crashes with SIGSEGV.
void runTestHooks();

} // namespace PN::Testing
