/*
 * Ignores everything it is given and keeps no state, so its methods may be called in any order.
 */
#include "core/logging/crash_reporting/CMockCrashReporter.h"

void CMockCrashReporter::init(const QString&) {}

QString CMockCrashReporter::uploadUrl() const
{
    // A fixed text in place of an address, whatever init received.
    return QStringLiteral("<mock reporter URL>");
}

void CMockCrashReporter::setInstallationId(const QString&) {}

void CMockCrashReporter::onUserInfoChanged(const PN::Api::SUserInfo&) {}

void CMockCrashReporter::setLogFilePath(const QString&) {}

void CMockCrashReporter::uploadPendingReports() {}
