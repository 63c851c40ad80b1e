#pragma once
// The tray window in its states.
#include "WindowShots.h"

QList<SWindowShot> traySignedOutShots();
QList<SWindowShot> trayLoadingShots();
QList<SWindowShot> trayEmptyShots();
QList<SWindowShot> trayShots();
// Worked on today and yesterday: their rows come first with a time.
void addWorkLog();
