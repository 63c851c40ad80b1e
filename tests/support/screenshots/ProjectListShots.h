#pragma once
// The project list page's states for scripts/screenshots.
#include "WindowShots.h"

QList<SWindowShot> projectListShots();
