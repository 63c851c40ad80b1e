#pragma once
// The project list page's states for scripts/screenshots.
#include "WindowShots.h"

QList<SWindowShot> projectListShots();
QList<SWindowShot> projectListOfflineShots();
// While the first list after the sign-in is on its way, and when it is empty.
QList<SWindowShot> projectListLoadingShots();
QList<SWindowShot> projectListEmptyShots();
void delayFirstProjectList();
void waitForEmptyProjectList();
void restoreProjectList();
