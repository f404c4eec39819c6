#pragma once
// The engine's texts by number: every caption and operator message is a number looked up in the
// language table, in the language that option 18 field 1 chooses. The console changes the language
// and tells the running engine through the signal file "OptieCha.nge" in the data directory.

#include "TypedTables.h"

#include <QString>

// The views the lookup reads (the data module's), and the data directory of the signal file.
void SetTaalSources(TTableOf<Tbl::Taal> *taal, TTableOf<Tbl::Optie> *optie, const QString &dataDirectory);

// The text of a number in the chosen language; the number followed by " not found" when the table
// has no text for it; empty while the language table is not open.
QString TaalTekst(int number);

// 0 = to be read; otherwise option 18 field 1 plus 1 (2 = English, any other value = Dutch).
int LanguageCache();
void ResetLanguageCache();
