#pragma once
#include <QString>

namespace Util {

QString applicationVersion();   // "1.7.7.7583"
QString shortVersion();         // "1.7.7"
int buildNumber();              // 7583
QString versionInformationText();

} // namespace Util
