#pragma once
// The main window's states for scripts/screenshots.
#include "WindowShots.h"

QList<SWindowShot> mainWindowShots();
// The merge dialog, with an activity of the offline project made for it.
QList<SWindowShot> mergeDialogShots();
void addOfflineActivity();
