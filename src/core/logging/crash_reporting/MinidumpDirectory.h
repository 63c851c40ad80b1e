#pragma once
#include <QString>

namespace PN::CrashReporting {

// Makes path a directory that only the current user can enter (mode 0700),
// creating it and its parents as needed, and returns it. Minidumps hold the
// process memory, so they never go to a directory others can read. When path
// cannot be used, a new private directory under the temporary directory is
// made and returned instead (logged); empty when that fails as well.
QString preparePrivateDirectory(const QString& path);

} // namespace PN::CrashReporting
