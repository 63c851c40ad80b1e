/*
 * Tries the text as it stands, then once more without the character after the cursor: "012:34"
 * with the cursor at 1 becomes "02:34".
 */
#include "ui/widgets/CDurationValidator.h"

#include <QTime>

namespace {
bool parses(const QString& text)
{
    return QTime::fromString(text, QStringLiteral("hh:mm")).isValid();
}
} // namespace

QValidator::State CDurationValidator::validate(QString& input, int& pos) const
{
    if (parses(input))
        return Acceptable;
    if (pos <= 0 || pos > input.size() || !input.at(pos - 1).isDigit())
        return Invalid;
    input.remove(pos, 1);
    return parses(input) ? Acceptable : Invalid;
}
