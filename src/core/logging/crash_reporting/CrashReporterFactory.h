#pragma once
// How main picks and arms the crash reporter.
#include <QString>
#include <memory>

class CAbstractCrashReporter;

namespace PN::CrashReporting {

// A CMockCrashReporter when PN_DISABLE_BREAKPAD is "yes" in any letter case
// (no other flag word counts), else a CBreakpadCrashReporter_Lin.
std::shared_ptr<CAbstractCrashReporter> createCrashReporter();

// PN_BREAKPAD_URL when set (even when empty), else the built-in upload URL.
QString crashReportUploadUrl();

} // namespace PN::CrashReporting
