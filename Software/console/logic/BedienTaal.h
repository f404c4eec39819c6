#pragma once
// The console's unit Taal (named apart from the engine's lookup in the package, which has other
// rules and takes the engine's language signal). The console's texts by number: every caption and message the console
// knows by a number comes from the language table in the console's language (option 18 field 1: 1 English, else Dutch).
// Never fails: a number without a text reads as the number followed by " not found".

#include "ConsoleTexts.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QString>

class EDBEngineError;

// A text of the language data file that the console carries in itself, in Dutch: for what it says
// before it has a database to read its language from.
QString TaalTekstZonderDatabase(int number);

class TTaal {
public:
    // taal: a view of Taal.DB; optie: a view of Optie.DB. Both looked at only.
    TTaal(TTableOf<Tbl::Taal> *taal, TTableOf<Tbl::Optie> *optie) : m_taal(taal), m_optie(optie) { }

    QString TaalTekst(int number);
    // 0 Dutch, 1 English; texts fetched afterwards follow it.
    void SetLanguage(int language) { m_cache = language + 1; }
    // 0 not yet read, 1 Dutch, 2 English.
    int LanguageCache() const { return m_cache; }
    bool English() { return Language() == kEnglish; }

    // What a person reads of a table store failure: the store's own message is English and
    // technical, so it goes to the log and this names the table in the console's language.
    QString StoreError(const EDBEngineError &e);
    // What a person reads when an export cannot write its file: that the export failed, which
    // file, and why as far as the folder tells (missing, not writable, or broken off part way).
    QString ExportFailed(const QString &fileName);

private:
    static constexpr int kUnread = 0;
    static constexpr int kEnglish = 2;
    int Language();

    TTableOf<Tbl::Taal> *m_taal;
    TTableOf<Tbl::Optie> *m_optie;
    int m_cache = kUnread;
};
