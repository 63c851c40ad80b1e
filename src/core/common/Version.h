#pragma once
#include <QString>

namespace Util {

QString applicationVersion();   // "1.7.7.7583"
QString shortVersion();         // "1.7.7"
int buildNumber();              // 7583

} // namespace Util

namespace Util {

// The same rules applied to any version text (used by the functions above).
QString shortVersionOf(const QString& version);
int buildNumberOf(const QString& version);

} // namespace Util
