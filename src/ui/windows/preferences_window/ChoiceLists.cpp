#include "ui/windows/preferences_window/ChoiceLists.h"

#include "core/common/DeveloperEnvironment.h"

#include <QObject>

namespace {

// Shared by the update-interval and reminder lists, by position.
const QVariantList& intervalChoiceValues()
{
    static const QVariantList values{0.25, 0.5, 2, 5, 10, 15, 30, 60, kNeverInterval};
    return values;
}

constexpr int kTestModeIntervalCount = 3;

ChoiceItemList fromValuesAndTexts(const QStringList& texts)
{
    const QVariantList& values = intervalChoiceValues();
    ChoiceItemList items;
    for (int i = 0; i < values.size(); ++i)
        items.append({values.at(i), texts.at(i)});
    if (!Util::isTestMode())
        items.remove(0, kTestModeIntervalCount);
    return items;
}

const ChoiceItemList& fixedTrackingIntervals()
{
    static const ChoiceItemList items{{5, QObject::tr("5 minutes")},
                                      {10, QObject::tr("10 minutes")},
                                      {15, QObject::tr("15 minutes")},
                                      {30, QObject::tr("30 minutes")},
                                      {60, QObject::tr("1 hour")}};
    return items;
}

const ChoiceItemList& testTrackingIntervals()
{
    static const ChoiceItemList items{{0.25, QObject::tr("15 seconds")},
                                      {0.5, QObject::tr("30 seconds")},
                                      {2, QObject::tr("2 minutes")}};
    return items;
}

const ChoiceItemList& fixedIdleTimeouts()
{
    static const ChoiceItemList items{{5, QObject::tr("5 minutes")},   {10, QObject::tr("10 minutes")},
                                      {15, QObject::tr("15 minutes")}, {30, QObject::tr("30 minutes")},
                                      {60, QObject::tr("1 hour")},     {kNeverInterval, QObject::tr("Never")}};
    return items;
}

const ChoiceItemList& testIdleTimeouts()
{
    static const ChoiceItemList items{{0.25, QObject::tr("15 seconds")},
                                      {0.5, QObject::tr("30 seconds")},
                                      {1.5, QObject::tr("Minute and a half")}};
    return items;
}

QString overrideText(double minutes)
{
    if (minutes < 1)
        return QStringLiteral("%1 second(s)").arg(minutes * 60, 0, 'g');
    if (minutes < 60)
        return QStringLiteral("%1 minute(s)").arg(minutes, 0, 'g');
    return QStringLiteral("%1 hour(s)").arg(minutes / 60, 0, 'g');
}

// The fixed lists are built when the program starts, as the settings' defaults
// must be found in them from the first window on.
[[maybe_unused]] const bool s_builtAtStart = [] {
    intervalChoiceValues();
    fixedTrackingIntervals();
    fixedIdleTimeouts();
    imageReviewTimeChoices();
    return true;
}();

} // namespace

ChoiceItemList trackingIntervalChoices()
{
    ChoiceItemList items;
    if (Util::hasTrackingIntervalOverride()) {
        const double minutes = Util::trackingIntervalOverride();
        items.append({minutes, overrideText(minutes)});
    }
    if (Util::isTestMode())
        items.append(testTrackingIntervals());
    items.append(fixedTrackingIntervals());
    return items;
}

ChoiceItemList activityUpdateIntervalChoices()
{
    return fromValuesAndTexts({QObject::tr("15 seconds"), QObject::tr("30 seconds"), QObject::tr("2 minutes"),
                               QObject::tr("5 minutes"), QObject::tr("10 minutes"), QObject::tr("15 minutes"),
                               QObject::tr("30 minutes"), QObject::tr("1 hour"), QObject::tr("Never")});
}

ChoiceItemList reminderIntervalChoices()
{
    return fromValuesAndTexts({QObject::tr("Every 15 seconds"), QObject::tr("Every 30 seconds"),
                               QObject::tr("Every 2 minutes"), QObject::tr("Every 5 minutes"),
                               QObject::tr("Every 10 minutes"), QObject::tr("Every 15 minutes"),
                               QObject::tr("Every 30 minutes"), QObject::tr("Every 1 hour"), QObject::tr("Never")});
}

ChoiceItemList imageReviewTimeChoices()
{
    static const ChoiceItemList items{{5, QObject::tr("5 seconds")},
                                      {10, QObject::tr("10 seconds")},
                                      {15, QObject::tr("15 seconds")},
                                      {30, QObject::tr("30 seconds")},
                                      {60, QObject::tr("1 minute")}};
    return items;
}

ChoiceItemList idleTimeoutChoices()
{
    ChoiceItemList items;
    if (Util::isTestMode())
        items.append(testIdleTimeouts());
    items.append(fixedIdleTimeouts());
    return items;
}

ChoiceItemList scalingFactorChoices()
{
    static const ChoiceItemList items{{-1, QObject::tr("None")}, {0, QObject::tr("Auto")}, {0.5, QObject::tr("0.5")},
                                      {1.0, QObject::tr("1")},   {1.5, QObject::tr("1.5")}, {2.0, QObject::tr("2")},
                                      {2.5, QObject::tr("2.5")}, {3.0, QObject::tr("3")}};
    return items;
}

int indexOfChoiceValue(const ChoiceItemList& items, const QVariant& value)
{
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).value == value)
            return i;
    return -1;
}
