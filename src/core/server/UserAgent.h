#pragma once
#include <QByteArray>

namespace Util {

// "Mozilla/5.0 (Linux) Pendulo_Desktop/<full application version>".
QByteArray userAgent();

} // namespace Util
