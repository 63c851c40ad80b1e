#pragma once
// A start refused before the application object exists (a settings path that
// is no regular file). A start from a desktop menu has no console: the text
// goes to the console, to the log file when one can be written there, and,
// when a display is named, into a message box.
#include <QString>

namespace PN::Startup {

// Says text everywhere it can be read and returns the exit code, 1. The log
// file is appended to, never rotated: a running instance may own it.
int refuseStart(const QString& text, const QString& logFile, int& argc, char** argv);

} // namespace PN::Startup
