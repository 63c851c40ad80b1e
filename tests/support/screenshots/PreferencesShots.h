#pragma once
// The preferences window's tabs and states for scripts/screenshots.
#include "WindowShots.h"

QList<SWindowShot> preferencesSignedOutShots();
QList<SWindowShot> preferencesShots();
