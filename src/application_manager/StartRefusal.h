#pragma once
// A start refused before the application object exists: a settings path that
// is no regular file, or an X display that cannot be reached. A start from a
// desktop menu has no console: the text goes to the console, to the log file
// when one can be written there, and, when a display can show it, into a
// message box.
#include <QString>

namespace PN::Startup {

class CCheckedDisplayConnection;

// Says text everywhere it can be read and returns the exit code, 1. The log
// file is appended to, never rotated: a running instance may own it.
int refuseStart(const QString& text, const QString& logFile, int& argc, char** argv);

// Says text on the console and in the log file only (no box) and returns 1.
int refuseStartWithoutBox(const QString& text, const QString& logFile);

// "the X display ':5' cannot be reached" (or that none is named) when Qt
// would open an X display for this start (its X platform chosen by
// QT_QPA_PLATFORM or -platform, or by default with no Wayland session) and
// that display does not answer; empty otherwise. Qt's X plug-in ends the
// process with an abort on such a display. The check's connection to a
// display that answers is left in connection: closed before Qt has made its
// own, it could make the server reset under Qt's (see the class).
QString unreachableDisplay(int argc, char** argv, CCheckedDisplayConnection& connection);

} // namespace PN::Startup
