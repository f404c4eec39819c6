#pragma once
// The pronunciation list Speech.DB without widgets: a word with the text the speech interface speaks
// instead. A row is stored only with a word; a text longer than its field is cut to it. The
// pronunciation form binds its grid to this, row by row through the table's bookmarks.

#include "KuvTables.h"
#include "TypedTables.h"

#include <QString>

#include <optional>

using TSpeechTable = TTableOf<Tbl::Speech>;

class TSpeechWords {
public:
    enum class TColumn { Word, Pronunciation };

    // How many characters the column's field holds.
    static int FieldLength(TColumn column);
    // The part of the text the field keeps.
    static QString Fitted(TColumn column, const QString &text);
    // A pronunciation without its word would never be spoken.
    static bool WordValid(const QString &word) { return !word.trimmed().isEmpty(); }

    // The column of the row stored as `text` (cut to the field). False, with nothing changed, for
    // an empty word. A refused post leaves the row as it was; the store's error passes on.
    static bool Change(TSpeechTable &words, TTable::Bookmark row, TColumn column, const QString &text);
    // A new row; none without a word. The new row's bookmark.
    static std::optional<TTable::Bookmark> Add(TSpeechTable &words, const QString &word, const QString &pronunciation);
    static void Remove(TSpeechTable &words, TTable::Bookmark row);
    // The column of the row as stored.
    static QString Stored(TSpeechTable &words, TTable::Bookmark row, TColumn column);
};
