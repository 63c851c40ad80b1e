#pragma once
// The activity popup, the snapshot review window and the quit box, while the
// program's own tracking runs.
#include "WindowShots.h"

QList<SWindowShot> popupShots();
