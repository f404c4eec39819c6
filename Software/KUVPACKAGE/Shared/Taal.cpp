/*
 * Looks up a program text by number in the chosen language. The table views and the signal file's
 * path are kept in one function-local static that SetTaalSources sets. The language is read lazily
 * from option 18 field 1 and cached until it is reset, or until the console's signal file asks for
 * it to be read again. TaalTekst checks the signal file on every call before it uses the cache.
 */
#include "Taal.h"

#include "OptieRow.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QFile>

namespace {

struct Sources {
    TTableOf<Tbl::Taal> *taal = nullptr;
    TTableOf<Tbl::Optie> *optie = nullptr;
    QString signalFile;
    int language = 0;
};

Sources &sources()
{
    static Sources s;
    return s;
}

// "Language Change" as the first line is the console's signal; any other content is left alone,
// and a file that cannot be read counts as no signal.
void checkSignalFile()
{
    Sources &s = sources();
    if (s.signalFile.isEmpty() || !QFile::exists(s.signalFile))
        return;
    QFile f(s.signalFile);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray first = f.readLine();
    f.close();
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    // The file is removed only when it holds the signal, so each signal clears the cache once.
    if (first == "Language Change") {
        s.language = 0;
        QFile::remove(s.signalFile);
    }
}

int readLanguage()
{
    TTableOf<Tbl::Optie> *optie = sources().optie;
    if (!optie)
        return 1;
    if (!optie->active())
        optie->open();
    optie->setIndexFieldNames({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer});
    if (!optie->findKey({18, 1}))
        return 1;
    // A stored 0 gives language 1, and 1 gives 2, which TaalTekst reads as English. An empty field
    // counts as 0, and no view or no row also gives 1.
    return TOptieRow::Read(*optie).dataVeldNummeriek.value_or(0) + 1;
}

} // namespace

void SetTaalSources(TTableOf<Tbl::Taal> *taal, TTableOf<Tbl::Optie> *optie, const QString &dataDirectory)
{
    Sources &s = sources();
    s.taal = taal;
    s.optie = optie;
    s.signalFile = dataDirectory.isEmpty() ? QString() : QDir(dataDirectory).filePath(QStringLiteral("OptieCha.nge"));
    s.language = 0;
}

int LanguageCache() { return sources().language; }
void ResetLanguageCache() { sources().language = 0; }

QString TaalTekst(int number)
{
    checkSignalFile();
    Sources &s = sources();
    if (!s.taal || !s.taal->active())
        return QString();
    if (s.language == 0)
        s.language = readLanguage();
    const QString notFound = QString::number(number) + QStringLiteral(" not found");
    // The stored number is checked after the find as well; if either test fails, the result is
    // text such as "12 not found".
    if (!s.taal->findKey({number}) || s.taal->fieldByName(Tbl::Taal::TextNummer).asInteger() != number)
        return notFound;
    QString text = s.taal->fieldByName(s.language == 2 ? Tbl::Taal::English : Tbl::Taal::Dutch).asString();
    // Trailing spaces are cut, so a field holding only spaces also gives the not-found text.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text.isEmpty() ? notFound : text;
}
