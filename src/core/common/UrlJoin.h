#pragma once
#include <QString>

namespace Util {

// base and path joined with exactly one "/" between them, whatever slashes
// either brings at the seam ("https://h/api/" + "/x" gives "https://h/api/x").
// base is a URL or URL path without query; path may carry a query.
QString joinUrl(const QString& base, const QString& path);

} // namespace Util
