#pragma once
// The words of the language table: every text number with its Dutch and English text. They are
// kept in the data file Taal.tsv next to this unit, compiled into the engine as a resource, and
// written into Taal.DB when a database is made or rebuilt and at every start of the engine: a new
// installation gets every text, an older one the texts of numbers it lacks (what it holds is kept),
// so neither shows "<number> not found".
//
// Taal.tsv: UTF-8, one text per line: number, a tab, the Dutch text, a tab, the English text.
// Lines starting with "#" and empty lines are ignored. Leading blanks belong to the text (some
// texts are put directly behind a name or number); trailing blanks are dropped by every lookup.

#include <QByteArray>
#include <QList>
#include <QString>

class TDatabase;
#include "TypedTables.h"

struct TaalText {
    int number = 0;
    QString dutch;
    QString english;
};

// The texts of a data file in the format above, in file order. A line that does not follow the
// format, a number outside 1..32767, an empty text or a number given twice throws
// std::runtime_error naming the line.
QList<TaalText> ParseTaalTexts(const QByteArray &utf8);

// The texts compiled into the engine (the resource ":/taal/Taal.tsv").
const QList<TaalText> &TaalTexts();

// Writes every compiled-in text whose number the language table lacks: one row per text with
// TextNummer, Dutch, English, Lengte (the length of the Dutch text) and Type 0. The rows a table
// holds are kept as they are (their words may be an operator's); a new text whose words a kept row
// already has is left out. Returns the number of rows written. The rows are written in one
// transaction when the caller has none open, so a failure leaves the table as it was; store errors
// propagate. The table is left open or closed as it was found.
int SeedTaal(TTableOf<Tbl::Taal> &taal);

// The same with the given texts in place of the compiled-in ones.
int SeedTaal(TTableOf<Tbl::Taal> &taal, const QList<TaalText> &texts);

// The same on the database's Taal.DB.
int SeedTaal(TDatabase &db);
