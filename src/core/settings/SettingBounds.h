#pragma once
// The values a numeric setting may hold. The interval, delay and scaling
// settings take one of the choices the preferences offer (the short intervals
// only in the developers' test mode); the others stay within their range.
// Values from outside (a hand-edited file, a project's requirements) are held
// to these: an interval of 0 or 2147483647 minutes would drive timers and
// requests with absurd periods.
#include "core/settings/SettingIds.h"

#include <QString>
#include <QVariant>

namespace PN::Core::Settings {

// True when the setting has no bounds or the value lies within them.
bool isAllowedValue(Id id, const QVariant& value);

// The allowed values in words, for a warning ("one of 5, 10, 15, 30, 60").
QString allowedValuesText(Id id);

} // namespace PN::Core::Settings
