/*
 * Reads and writes rows of the pronunciation table. Each text is cut to its field's size before it
 * is stored, and a blank word is refused; edits and deletes go through the shown row's own Write
 * and Delete.
 */
#include "SpeechWords.h"

#include "tablestore/TWriteTransaction.h"

namespace {

TTableField<Tbl::Speech> FieldOf(TSpeechWords::TColumn column)
{
    return column == TSpeechWords::TColumn::Word ? Tbl::Speech::Word : Tbl::Speech::Pronunciation;
}

} // namespace

// The size of the table field that the column maps to.
int TSpeechWords::FieldLength(TColumn column) { return FieldOf(column).size; }

QString TSpeechWords::Fitted(TColumn column, const QString &text) { return text.left(FieldLength(column)); }

std::vector<TSpeechRow> TSpeechWords::All(TDatabase &db) { return TSpeechRow::All(db); }

QString TSpeechWords::Text(const TSpeechRow &row, TColumn column) { return row.Text(FieldOf(column)); }

std::optional<TSpeechRow> TSpeechWords::Change(TDatabase &db, const TSpeechRow &shown, TColumn column,
                                               const QString &text)
{
    // Only the word column is checked, so a blank pronunciation is stored.
    if (column == TColumn::Word && !WordValid(text))
        return std::nullopt;
    return shown.Write(db, {{FieldOf(column), Fitted(column, text)}});
}

std::optional<TSpeechRow> TSpeechWords::Add(TDatabase &db, const QString &word, const QString &pronunciation)
{
    if (!WordValid(word))
        return std::nullopt;
    const QString fittedWord = Fitted(TColumn::Word, word);
    const QString fittedPronunciation = Fitted(TColumn::Pronunciation, pronunciation);
    // The insert and the lookup of the new row share one transaction; an exception leaves it
    // uncommitted.
    TWriteTransaction write(db);
    TTableOf<Tbl::Speech> words(&db);
    words.open();
    try {
        words.insert();
        words.setValue(Tbl::Speech::Word, fittedWord);
        words.setValue(Tbl::Speech::Pronunciation, fittedPronunciation);
        words.post();
    } catch (...) {
        // Cancel drops the half-made row from the cursor before the exception goes on.
        words.cancel();
        throw;
    }
    // The row is found again by the fitted values, which are what post wrote.
    std::optional<TSpeechRow> added = TSpeechRow::Find(db, {fittedWord, fittedPronunciation});
    write.commit();
    return added;
}

void TSpeechWords::Remove(TDatabase &db, const TSpeechRow &shown) { shown.Delete(db); }

// m_optie and m_words are declared before m_spraak, so both views exist when the speech object
// gets pointers to them. Because it holds pointers into this object, copying is deleted.
TConsoleSpraak::TConsoleSpraak(TDatabase &db) : m_optie(&db), m_words(&db) { m_spraak.SetSources(&m_optie, &m_words); }
