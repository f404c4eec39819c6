/*
 * Gives the console's texts by number from the Taal table, in the language set in Optie. The
 * language is read once and kept in m_cache. TaalTekst answers with the number followed by " not
 * found" for anything it cannot read. StoreError and ExportFailed build the messages a person
 * reads out of such texts.
 */
#include "BedienTaal.h"

#include "KuvTables.h"
#include "OptieRow.h"
#include "TaalSeed.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kLanguageOption = 18;
constexpr int kLanguageField = 1;

constexpr int kTextDatabaseInUse = 1138;
constexpr int kTextTableFailed = 1139;
constexpr int kTextExportFailed = 1140;
constexpr int kTextNoFolder = 1141;
constexpr int kTextNoPermission = 1142;
constexpr int kTextWriteBroken = 1143;

QString NotFound(int number) { return QString::number(number) + QStringLiteral(" not found"); }

QString Native(const QString &path) { return QDir::toNativeSeparators(path); }

} // namespace

int TTaal::Language()
{
    if (m_cache != kUnread || !m_optie)
        return m_cache;
    // Only the low byte of the stored value counts: 1 gives (1 & 0xFF) + 1 = 2, English, while 0
    // or an empty value gives 1, Dutch.
    if (!m_optie->active())
        m_optie->open();
    // A missing row leaves the cache unread so the next text looks again; Dutch meanwhile.
    if (m_optie->locate({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {kLanguageOption, kLanguageField}))
        m_cache = (TOptieRow::Read(*m_optie).dataVeldNummeriek.value_or(0) & 0xFF) + 1;
    return m_cache;
}

QString TTaal::TaalTekst(int number)
{
    if (!m_taal)
        return NotFound(number);
    try {
        // This read sits inside the try, so a failing read of Optie also ends as a missing text.
        const bool english = Language() == kEnglish;
        if (!m_taal->active())
            m_taal->open();
        if (!m_taal->locate(Tbl::Taal::TextNummer, {number}))
            return NotFound(number);
        const QString text = m_taal->fieldByName(english ? Tbl::Taal::English : Tbl::Taal::Dutch).asString();
        // An empty cell counts as missing, while the marker <IsLeeg> stands for a text that is
        // meant to be empty.
        if (text.isEmpty())
            return NotFound(number);
        if (text == QLatin1String("<IsLeeg>"))
            return QString();
        return text;
    } catch (const EDBEngineError &) {
        // A caption must never stop a form: an unreadable table reads as a missing text.
        return NotFound(number);
    }
}

QString TaalTekstZonderDatabase(int number)
{
    for (const TaalText &t : TaalTexts())
        if (t.number == number)
            return t.dutch;
    return NotFound(number);
}

QString TTaal::StoreError(const EDBEngineError &e)
{
    if (e.errorCode() == DbErr::locked)
        return TaalTekst(kTextDatabaseInUse);
    // The text's first placeholder takes the table name, or "?" when the error names none, and the
    // next placeholder takes the error code.
    return TaalTekst(kTextTableFailed)
        .arg(e.tableName().isEmpty() ? QStringLiteral("?") : e.tableName())
        .arg(e.errorCode());
}

QString TTaal::ExportFailed(const QString &fileName)
{
    const QFileInfo file(fileName);
    const QFileInfo folder(file.absolutePath());
    QString why;
    // The first cause that applies is named: no folder, then no write permission on the folder or
    // on an existing file, and otherwise a write that broke off.
    if (!folder.isDir())
        why = TaalTekst(kTextNoFolder).arg(Native(folder.absoluteFilePath()));
    else if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        why = TaalTekst(kTextNoPermission)
                  .arg(Native(file.exists() ? file.absoluteFilePath() : folder.absoluteFilePath()));
    else
        why = TaalTekst(kTextWriteBroken);
    return TaalTekst(kTextExportFailed).arg(Native(fileName)) + QLatin1Char('\n') + why;
}
