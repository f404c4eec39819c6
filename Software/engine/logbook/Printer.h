#pragma once
// The printer unit's text helpers: the columns of a printed logbook entry and the printer ports.

#include <QString>

// The text followed by blanks, cut to width characters (left-aligned).
QString PadRight(const QString &text, int width);
// Blanks followed by the text, keeping its last width characters (right-aligned).
QString PadLeft(const QString &text, int width);
// A port that is not "lpt1:", "lpt2:" or "lpt3:" (in any case) becomes "lpt2:"; an empty port or a
// listed one stays as it is.
QString NormalisePrinterPort(const QString &port);
