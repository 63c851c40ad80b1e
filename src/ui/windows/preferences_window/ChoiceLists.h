#pragma once
// Fixed choices of the interval, delay and scaling settings: each item carries the
// text shown and the value stored. Intervals are minutes (15 seconds is 0.25);
// a stored value selects an item by QVariant equality, which compares numbers
// by value across int and double.
#include <QList>
#include <QString>
#include <QVariant>

struct SChoiceItem
{
    QVariant value;
    QString text;
};

using ChoiceItemList = QList<SChoiceItem>;

constexpr int kNeverInterval = 9999999;

ChoiceItemList trackingIntervalChoices();
ChoiceItemList activityUpdateIntervalChoices();
ChoiceItemList imageReviewTimeChoices();   // seconds
ChoiceItemList idleTimeoutChoices();
ChoiceItemList scalingFactorChoices();     // -1 none, 0 automatic, else the factor
ChoiceItemList reminderIntervalChoices();

// Index of the first item whose value equals value; -1 when none does.
int indexOfChoiceValue(const ChoiceItemList& items, const QVariant& value);
