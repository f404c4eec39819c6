#pragma once
// The pronunciation list Speech.DB without widgets: a word with the text the speech interface speaks
// instead. A row is stored only with a word; a text longer than its field is cut to it. The
// pronunciation form keeps each row it shows as values (the list has no number of its own: a row is
// found by its word and pronunciation together) and writes a row only while it still holds what was
// shown; a row another program deleted or changed meanwhile is refused (ERowGone, ERowChanged).

#include "KeyedRow.h"
#include "KuvTables.h"
#include "Spraak.h"
#include "TypedTables.h"

#include <QString>

#include <optional>
#include <vector>

using TSpeechTable = TTableOf<Tbl::Speech>;
using TSpeechRow = TKeyedRow<Tbl::Speech>;

class TSpeechWords {
public:
    enum class TColumn { Word, Pronunciation };

    // How many characters the column's field holds.
    static int FieldLength(TColumn column);
    // The part of the text the field keeps.
    static QString Fitted(TColumn column, const QString &text);
    // A pronunciation without its word would never be spoken.
    static bool WordValid(const QString &word) { return !word.trimmed().isEmpty(); }

    // Every row, in the list's order.
    static std::vector<TSpeechRow> All(TDatabase &db);
    // The column of the row as it was read.
    static QString Text(const TSpeechRow &row, TColumn column);
    // The column of the shown row stored as `text` (cut to the field); nothing, with nothing
    // changed, for an empty word. The row as stored.
    static std::optional<TSpeechRow> Change(TDatabase &db, const TSpeechRow &shown, TColumn column,
                                            const QString &text);
    // A new row; none without a word.
    static std::optional<TSpeechRow> Add(TDatabase &db, const QString &word, const QString &pronunciation);
    static void Remove(TDatabase &db, const TSpeechRow &shown);
};

// The speech settings and the pronunciation list as a console form reads and writes them, through
// views of their own on the console's database.
class TConsoleSpraak {
public:
    explicit TConsoleSpraak(TDatabase &db);
    TConsoleSpraak(const TConsoleSpraak &) = delete;
    TConsoleSpraak &operator=(const TConsoleSpraak &) = delete;

    TSpraak &Spraak() { return m_spraak; }

private:
    TTableOf<Tbl::Optie> m_optie;
    TTableOf<Tbl::Speech> m_words;
    TSpraak m_spraak;
};
