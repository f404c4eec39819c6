// The number reader the programs share for digits that come off a line or out of a table, so a
// stray character gives -1 the same way everywhere instead of each caller guessing.
#pragma once
#include <QString>

// Decimal text to integer: 0 for the empty text, -1 as soon as a character is not a digit.
// No overflow check: like the original unit, more than nine digits wrap.
int ConvertToInt(const QString &text);
