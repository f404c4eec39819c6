// The Fluency engine's own word list, so names of places and people that the synthesiser says
// wrongly can be spelled the way they must sound.
#pragma once
#include <QList>
#include <QPair>
#include <QString>

// The Fluency engine's lexicon: words spoken as another spelling. A text file of lines
// "word<TAB>pronunciation" (UTF-8); words match whole and without regard to case.
class TFldLexicon {
public:
    using TEntry = QPair<QString, QString>; // word, pronunciation

    // The lexicon file: "kuv/dutch.lex" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
    static QString DefaultFileName();

    bool Load(const QString &fileName); // a missing file is an empty lexicon
    bool Save(const QString &fileName) const;

    QList<TEntry> Entries() const { return m_entries; }
    // Blank words are left out; for a word given twice the first counts.
    void SetEntries(const QList<TEntry> &entries);
    QString Apply(const QString &text) const;

private:
    QList<TEntry> m_entries;
};
