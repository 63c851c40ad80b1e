#pragma once
// The main window's states for scripts/screenshots.
#include "WindowShots.h"

QList<SWindowShot> mainWindowShots();
