#pragma once
// The installation id: process-wide, empty until the composition root reads
// or makes it (application_info "instance_id") and sets it here. Crash reports
// and usage analytics read it.
#include <QString>

namespace Util {

QString installationId();
// Also hands the value to the crash data, ready for a crash report.
void setInstallationId(const QString& id);

} // namespace Util
