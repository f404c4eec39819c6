#pragma once
#include <QString>

// Decimal text to integer: 0 for the empty text, -1 as soon as a character is not a digit.
// No overflow check: like the original unit, more than nine digits wrap.
int ConvertToInt(const QString &text);
