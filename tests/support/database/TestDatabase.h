#pragma once
// A private world's database made as the engine's automatic rebuild makes it (every table, the
// built-in rows), without the rebuild's window, for the tests of the layers below the windows.

#include <QString>

// True when the rebuild ran to its end; its lines go to the diagnostic log.
bool MakeTestDatabase(const QString &dataDirectory);
