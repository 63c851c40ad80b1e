#include "core/settings/SettingBounds.h"

#include "core/common/DeveloperEnvironment.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <cmath>
#include <limits>

namespace PN::Core::Settings {

namespace {

constexpr double kNever = 9999999;   // "Never", in minutes

struct SBounds
{
    QList<double> choices;           // the allowed values; empty: a range
    QList<double> testModeChoices;   // allowed as well in the developers' test mode
    double minimum = 0;              // the range, when there are no choices
    double maximum = 0;
    bool whole = true;               // the range holds whole numbers only
    QList<double> extraChoices;      // allowed besides the range
};

SBounds choices(QList<double> values, QList<double> testMode = {})
{
    return SBounds{std::move(values), std::move(testMode), 0, 0, true, {}};
}

SBounds wholeRange(double minimum, double maximum)
{
    return SBounds{{}, {}, minimum, maximum, true, {}};
}

const QHash<int, SBounds>& boundsTable()
{
    static const QHash<int, SBounds> table{
        {TrackingInterval, choices({5, 10, 15, 30, 60}, {0.25, 0.5, 2})},
        {ActivityDescriptionInterval, choices({5, 10, 15, 30, 60, kNever}, {0.25, 0.5, 2})},
        {ImageReviewingTime, choices({5, 10, 15, 30, 60})},
        {IdleTimeout, choices({5, 10, 15, 30, 60, kNever}, {0.25, 0.5, 1.5})},
        // -1 no scaling, 0 automatic, else Qt's factor (also one taken from QT_SCALE_FACTOR).
        {ScalingFactor, SBounds{{}, {}, 0.5, 4, false, {-1, 0}}},
        {ScreenshotPolicy, choices({0, 1})},
        {ProxySetting, choices({0, 1, 2})},
        {ProxyType, choices({0, 1})},
        {ProxyPort, wholeRange(0, 65535)},
        {ActivityDialogScreenNumber, wholeRange(0, std::numeric_limits<int>::max())},
        {ProjectSorting, wholeRange(0, 5)},
    };
    return table;
}

QList<double> allowedChoices(const SBounds& bounds)
{
    QList<double> values = bounds.extraChoices;
    if (Util::isTestMode())
        values += bounds.testModeChoices;
    values += bounds.choices;
    return values;
}

QString number(double value)
{
    return QString::number(value, 'g', 10);
}

} // namespace

bool isAllowedValue(Id id, const QVariant& value)
{
    const auto found = boundsTable().constFind(id);
    if (found == boundsTable().constEnd())
        return true;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    const SBounds& bounds = *found;
    if (allowedChoices(bounds).contains(number))
        return true;
    if (!bounds.choices.isEmpty())
        return false;
    return number >= bounds.minimum && number <= bounds.maximum && (!bounds.whole || std::trunc(number) == number);
}

QString allowedValuesText(Id id)
{
    const auto found = boundsTable().constFind(id);
    if (found == boundsTable().constEnd())
        return QString();
    const SBounds& bounds = *found;
    QStringList values;
    for (const double value : allowedChoices(bounds))
        values << number(value);
    if (!bounds.choices.isEmpty())
        return QStringLiteral("one of %1").arg(values.join(QLatin1String(", ")));
    const QString range = QStringLiteral("%1 number from %2 to %3")
                              .arg(bounds.whole ? QStringLiteral("a whole") : QStringLiteral("a"),
                                   number(bounds.minimum), number(bounds.maximum));
    return values.isEmpty() ? range : QStringLiteral("%1, or %2").arg(values.join(QLatin1String(", ")), range);
}

} // namespace PN::Core::Settings
