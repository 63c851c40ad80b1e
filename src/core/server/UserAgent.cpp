/*
 * Fills a fixed template with the platform, product name and application version in one pass.
 */
#include "core/server/UserAgent.h"

#include "core/common/Version.h"

#include <QString>

namespace Util {

QByteArray userAgent()
{
    return QStringLiteral("Mozilla/5.0 (%1) %2_Desktop/%3")
        .arg(QStringLiteral("Linux"), QStringLiteral("Pendulo"), applicationVersion())
        .toLocal8Bit();
}

} // namespace Util
