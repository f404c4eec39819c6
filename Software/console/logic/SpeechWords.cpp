#include "SpeechWords.h"
#include "RowEdits.h"

namespace {

TTableField<Tbl::Speech> FieldOf(TSpeechWords::TColumn column)
{
    return column == TSpeechWords::TColumn::Word ? Tbl::Speech::Word : Tbl::Speech::Pronunciation;
}

} // namespace

int TSpeechWords::FieldLength(TColumn column) { return FieldOf(column).size; }

QString TSpeechWords::Fitted(TColumn column, const QString &text) { return text.left(FieldLength(column)); }

bool TSpeechWords::Change(TSpeechTable &words, TTable::Bookmark row, TColumn column, const QString &text)
{
    if (column == TColumn::Word && !WordValid(text))
        return false;
    words.gotoBookmark(row);
    RowEdits::PostOrCancel(words, [&] {
        words.edit();
        words.setValue(FieldOf(column), Fitted(column, text));
    });
    return true;
}

std::optional<TTable::Bookmark> TSpeechWords::Add(TSpeechTable &words, const QString &word,
                                                  const QString &pronunciation)
{
    if (!WordValid(word))
        return std::nullopt;
    RowEdits::PostOrCancel(words, [&] {
        words.insert();
        words.setValue(Tbl::Speech::Word, Fitted(TColumn::Word, word));
        words.setValue(Tbl::Speech::Pronunciation, Fitted(TColumn::Pronunciation, pronunciation));
    });
    return words.bookmark();
}

void TSpeechWords::Remove(TSpeechTable &words, TTable::Bookmark row)
{
    words.gotoBookmark(row);
    words.deleteRecord();
}

QString TSpeechWords::Stored(TSpeechTable &words, TTable::Bookmark row, TColumn column)
{
    words.gotoBookmark(row);
    return words.fieldByName(FieldOf(column)).asString();
}
