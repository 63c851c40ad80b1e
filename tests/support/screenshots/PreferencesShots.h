#pragma once
// The preferences window's pictures, on the real services.
#include "WindowShots.h"

QList<SWindowShot> preferencesShots(const QUrl& server);
