#pragma once
// The one palette of every window, popup, menu and tooltip: the light look the
// style sheets are drawn for. It is complete (every role in every colour group)
// so that nothing of a desktop's palette shows through: a dark KDE colour
// scheme or GTK theme would otherwise give near-white text on the windows'
// light backgrounds.
#include <QPalette>

namespace PN::Ui {

QPalette programPalette();

// Installs it as the application's palette (which drops the per-class
// palettes a platform theme sets) and as the tooltips' palette.
void installProgramPalette();

} // namespace PN::Ui
