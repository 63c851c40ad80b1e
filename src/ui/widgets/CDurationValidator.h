#pragma once
// Accepts "hh:mm" up to 23:59; a typed digit overwrites the next character, so
// the colon stays where it is.
#include <QValidator>

class CDurationValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;
};
