#include "BedienTaal.h"

#include "KuvTables.h"
#include "tablestore/TableStore.h"

namespace {

constexpr int kLanguageOption = 18;
constexpr int kLanguageField = 1;

QString NotFound(int number) { return QString::number(number) + QStringLiteral(" not found"); }

} // namespace

int TTaal::Language()
{
    if (m_cache != kUnread || !m_optie)
        return m_cache;
    if (!m_optie->active())
        m_optie->open();
    // A missing row leaves the cache unread so the next text looks again; Dutch meanwhile.
    if (m_optie->locate(Tbl::Keys({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}),
                        {kLanguageOption, kLanguageField}))
        m_cache = (m_optie->fieldByName(Tbl::Optie::DataVeldNummeriek).asInteger() & 0xFF) + 1;
    return m_cache;
}

QString TTaal::TaalTekst(int number)
{
    if (!m_taal)
        return NotFound(number);
    try {
        const bool english = Language() == kEnglish;
        if (!m_taal->active())
            m_taal->open();
        if (!m_taal->locate(Tbl::Taal::TextNummer.Name(), {number}))
            return NotFound(number);
        const QString text = m_taal->fieldByName(english ? Tbl::Taal::English : Tbl::Taal::Dutch).asString();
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
