#pragma once
// Where the logbook's printed pages go (the engine hands them to its print machine while it has
// one).

#include <QString>

class TLogbookPrinter {
public:
    virtual ~TLogbookPrinter() = default;
    // False when the text could not be handed on.
    virtual bool PrintLogbookText(const QString &text) = 0;
};
