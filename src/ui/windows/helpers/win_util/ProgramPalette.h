#pragma once
// The one palette of every window, popup, menu and tooltip: the light look the
// style sheets are drawn for. It is complete (every role in every colour group)
// so that nothing of a desktop's palette shows through: a dark KDE colour
// scheme or GTK theme would otherwise give near-white text on the windows'
// light backgrounds.
#include <QPalette>

namespace PN::Ui {

QPalette programPalette();

// Whether every role of every colour group is the program's.
bool isProgramPalette(const QPalette& palette);

// Installs it as the application's palette (which drops the per-class
// palettes a platform theme sets) and as the tooltips' palette, and keeps it
// there when the desktop replaces the application's palette later.
void installProgramPalette();

} // namespace PN::Ui
