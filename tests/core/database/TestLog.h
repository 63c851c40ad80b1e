#pragma once
// Sends the program's log to a file of the test's own and reads it back.
#include <QString>

namespace TestLog {

// Starts logging to a fresh file in the test's temporary directory.
void start();
// How many times text occurs in the log so far (after delivering queued entries).
int count(const QString& text);
inline bool contains(const QString& text) { return count(text) > 0; }

} // namespace TestLog
