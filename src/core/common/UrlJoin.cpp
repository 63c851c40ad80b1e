/*
 * Trims all slashes at the seam, then adds one, so an empty path still leaves base ending in "/".
 */
#include "core/common/UrlJoin.h"

namespace Util {

QString joinUrl(const QString& base, const QString& path)
{
    qsizetype baseEnd = base.size();
    while (baseEnd > 0 && base.at(baseEnd - 1) == QLatin1Char('/'))
        --baseEnd;
    qsizetype pathStart = 0;
    while (pathStart < path.size() && path.at(pathStart) == QLatin1Char('/'))
        ++pathStart;
    return base.left(baseEnd) + QLatin1Char('/') + path.mid(pathStart);
}

} // namespace Util
