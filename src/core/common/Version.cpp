/*
 * Splits the version text built into the program at its dots; the functions without a parameter
 * pass it to those that take any text.
 */
#include "core/common/Version.h"

#include "build_config.h"

#include <QStringList>

namespace Util {

QString applicationVersion()
{
    return QString::fromLatin1(PN_BUILD_VERSION);
}

QString shortVersionOf(const QString& version)
{
    const QStringList fields = version.split(QLatin1Char('.'));
    // Fewer than three fields, as in "1.7", give an empty string.
    if (fields.size() <= 2)
        return QString();
    return QStringLiteral("%1.%2.%3").arg(fields.at(0), fields.at(1), fields.at(2));
}

int buildNumberOf(const QString& version)
{
    const QStringList fields = version.split(QLatin1Char('.'));
    bool ok = false;
    // The last field counts whatever its position, so "1.7.7" gives 7; text that is no int gives
    // 0.
    const int number = fields.last().toLatin1().toInt(&ok, 10);
    return ok ? number : 0;
}

QString shortVersion()
{
    return shortVersionOf(applicationVersion());
}

int buildNumber()
{
    return buildNumberOf(applicationVersion());
}

} // namespace Util
