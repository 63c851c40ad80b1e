/*
 * Reads the environment at each call, so the variables must be set beforehand. The reporter
 * returned is not armed yet: that takes a call of its init, with the URL from
 * crashReportUploadUrl.
 */
#include "core/logging/crash_reporting/CrashReporterFactory.h"

#include "build_config.h"
#include "core/logging/crash_reporting/CBreakpadCrashReporter_Lin.h"
#include "core/logging/crash_reporting/CMockCrashReporter.h"

#include <QtGlobal>

namespace PN::CrashReporting {

std::shared_ptr<CAbstractCrashReporter> createCrashReporter()
{
    if (QString::fromUtf8(qgetenv("PN_DISABLE_BREAKPAD")).toLower() == QLatin1String("yes"))
        return std::make_shared<CMockCrashReporter>();
    // Made without a directory, so its init chooses the default one.
    return std::make_shared<CBreakpadCrashReporter_Lin>();
}

QString crashReportUploadUrl()
{
    if (qEnvironmentVariableIsSet("PN_BREAKPAD_URL"))
        return QString::fromUtf8(qgetenv("PN_BREAKPAD_URL"));
    return QStringLiteral(PN_BUILD_BREAKPAD_URL);
}

} // namespace PN::CrashReporting
