#pragma once
// Text pieces shared by the file and the console engine.
#include <QString>

namespace PN::Logging {

// Line feeds inside a part start their next line with indentation, so text
// from outside can never begin a line that looks like an entry of its own.
QString indentContinuationLines(const QString& text, const QString& indentation);

// Decimal id of the calling thread, as entries carry it.
QString currentThreadIdText();

}  // namespace PN::Logging

namespace PN::Logging {

// Reports a failure of the logging itself on standard error, in the console's
// entry format, bypassing the logger.
void reportToConsole(const QString& text);

}  // namespace PN::Logging
