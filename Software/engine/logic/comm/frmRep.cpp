/*
 * Builds the line sent to a serviceman's reporter device. ComposeReporterString reads the
 * serviceman's reporter id, callback and internal flags, then walks that reporter's field rows.
 * Each row becomes a "screen/value" item through item(), and the items are joined with commas and
 * cut to kMaxText. The message screen is built by numericMessage or textMessage from the alarm
 * text, or from the alarm and location tables, which also set the spoken form in m_spoken. Those
 * helpers read the flags that ComposeReporterString sets, so they must run only within it.
 */
#include "frmRep.h"

#include "Adata.h"
#include "KuvTables.h"
#include "LokatieRow.h"
#include "ServmanRow.h"
#include "Taal.h"

namespace {

// Remains the spoken text when no message item is built.
const QString kUnknownMessage = QStringLiteral("Onbekende alarm-melding,");
const QString kDigits = QStringLiteral("0123456789");
const QChar kRepQuote = QLatin1Char('"');

QString Quoted(const QString &value) { return kRepQuote + value + kRepQuote; }

QString Slashless(QString text) { return text.replace(QLatin1Char('/'), QLatin1Char('-')); }

bool IsControl(QChar c)
{
    // C0 controls, DEL and the C1 range.
    return c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0);
}

// Control characters would end the device line or start another one; a blank takes their place.
QString WithoutControls(QString text)
{
    for (QChar &c : text)
        if (IsControl(c))
            c = QLatin1Char(' ');
    return text;
}

} // namespace

TReporter::TReporter(TKuvData &data) : m_data(data) { m_text.reserve(kMaxText + 1); }

QString TReporter::TwoDigits(int n)
{
    // 10000 gives "00". Values 0 to 9 get a leading zero, so 7 gives "07"; any other value, such
    // as 123 or -3, is printed as it is.
    if (n == 10000)
        return QStringLiteral("00");
    return n >= 0 && n < 10 ? QLatin1Char('0') + QString::number(n) : QString::number(n);
}

QString TReporter::FourDigits(int n)
{
    // Pads 1 to 999 to four digits, so 42 gives "0042"; 0, negatives and values from 1000 up are
    // printed unpadded.
    if (n >= 1 && n <= 9)
        return QStringLiteral("000") + QString::number(n);
    if (n >= 10 && n <= 99)
        return QStringLiteral("00") + QString::number(n);
    if (n >= 100 && n <= 999)
        return QStringLiteral("0") + QString::number(n);
    return QString::number(n);
}

QString TReporter::CopyWhileInSet(const QString &text, const QString &set)
{
    int n = 0;
    // Returns the leading run of characters found in the set, which is empty when the first
    // character is not in it.
    while (n < text.size() && set.contains(text.at(n)))
        ++n;
    return text.left(n);
}

QString TReporter::CleanText(const QString &text)
{
    QString out = WithoutControls(text);
    // A value sits inside quotes and items are separated by commas, so quotes become apostrophes
    // and commas become blanks.
    out.replace(kRepQuote, QLatin1Char('\''));
    out.replace(QLatin1Char(','), QLatin1Char(' '));
    // "CH " in a line makes it a status line to the device and to the engine's router.
    out.replace(QLatin1String("CH "), QLatin1String("CH-"), Qt::CaseInsensitive);
    return out;
}

QString TReporter::CutLine(const QString &line, int max)
{
    if (line.size() <= max)
        return line;
    QString out = line.left(max);
    // If the cut leaves an odd number of quotes, the last character becomes a quote. For example,
    // `1/"abcdef"` cut to 5 gives `1/"a"`.
    if (out.count(kRepQuote) % 2 != 0 && max > 0)
        out[max - 1] = kRepQuote;
    return out;
}

QString TReporter::screenData(int serviceman, int screen)
{
    auto *opr = m_data.tbRepServOpr;
    if (!opr->active())
        opr->open();
    // There is no row for this serviceman and screen, so the value is empty.
    if (!opr->findKey({serviceman, screen}))
        return QString();
    return opr->fieldByName(Tbl::Servopr::Schermdata).asString();
}

QString TReporter::numericMessage(int serviceman, int alarmNumber, const QString &messageText, int restore,
                                  int location, int alarmCode)
{
    QString v;
    // A restore starts with "0000". With callback 1 the value starts with the serviceman and alarm
    // number; otherwise it starts with nothing.
    if (restore != 0)
        v = QStringLiteral("0000");
    else if (m_terugBellen == 1)
        v = TwoDigits(serviceman) + TwoDigits(alarmNumber);
    const QString leading = CopyWhileInSet(messageText, kDigits).left(kMaxLeadingDigits);
    // Serviceman 3, alarm 12, callback 1, a non-numeric reporter, location 42 and code 5 give
    // "0312004205".
    if (m_reporterId == kNumericReporter && !leading.isEmpty())
        v += leading;
    else
        v += FourDigits(location) + TwoDigits(alarmCode);
    return Quoted(v);
}

QString TReporter::textMessage(int serviceman, int alarmNumber, const QString &messageText, int restore, int location,
                               int alarmCode)
{
    const QString restoreWord = TaalTekst(kRestoreText);
    QString v = QStringLiteral("(");
    if (restore != 0)
        v += restoreWord + QLatin1Char(' ');
    else
        v += TwoDigits(serviceman) + TwoDigits(alarmNumber) + QStringLiteral(") ");
    // Given message text replaces the table lookup; m_spoken gets the untrimmed message, behind
    // the restore word when restoring.
    if (!messageText.isEmpty()) {
        v += CleanText(messageText.trimmed());
        m_spoken = restore != 0 ? (restoreWord + QStringLiteral("  ") + messageText).trimmed() : messageText.trimmed();
        return Quoted(v);
    }
    QString naam, omschrijving;
    auto *alarm = m_data.tbRepAlarm;
    auto *lokatie = m_data.tbRepLokatie;
    if (!alarm->active())
        alarm->open();
    if (!lokatie->active())
        lokatie->open();
    if (alarm->findKey({location, alarmCode}))
        omschrijving = alarm->fieldByName(Tbl::Alarm::Omschrijving).asString();
    if (lokatie->findKey({location}))
        naam = TLokatieRow::Read(*lokatie).naam;
    // Slashes in the name and description become dashes before the text is cleaned.
    v += CleanText(Slashless(naam) + QStringLiteral(". ") + Slashless(omschrijving));
    m_spoken = (restore != 0 ? restoreWord + QStringLiteral("  ") + naam : naam).trimmed() + QStringLiteral(". ") +
        omschrijving + QLatin1Char('.');
    return Quoted(v);
}

QString TReporter::item(int screen, int kind, const QString &fixed, int serviceman, int alarmNumber, int messageMode,
                        const QString &messageText, int restore, int slot, const QString &prefix, int location,
                        int alarmCode)
{
    const QString head = QString::number(screen) + QLatin1Char('/');
    // The message screen is empty unless messageMode is 1. All other screens take the serviceman's
    // stored screen data.
    const bool message = screen == kMessageScreen;
    switch (kind) {
    case kBareField:
        if (message)
            return messageMode == 1
                ? head + numericMessage(serviceman, alarmNumber, messageText, restore, location, alarmCode)
                : QString();
        return head + CleanText(screenData(serviceman, screen));
    case kPrefixedField: {
        const bool due =
            !prefix.isEmpty() && (screen == 2 || screen == 11 || screen == 18) && m_internNummer != kInternal;
        return head + Quoted(CleanText((due ? prefix : QString()) + screenData(serviceman, screen)));
    }
    case kQuotedField:
        if (message)
            return messageMode == 1
                ? head + textMessage(serviceman, alarmNumber, messageText, restore, location, alarmCode)
                : QString();
        return head + Quoted(CleanText(screenData(serviceman, screen)));
    case kFixedField:
        // The fixed value is the configuration's own device syntax (it may hold quotes).
        return head + (slot > 0 && screen == 1 ? QString::number(slot) : WithoutControls(fixed));
    default: return QString();
    }
}

QString TReporter::ComposeReporterString(int location, int alarmCode, int serviceman, int alarmNumber, int messageMode,
                                         const QString &messageText, int restore, int slot, const QString &prefix)
{
    // All output state is reset, so nothing from a previous call leaks into this one.
    m_spoken = kUnknownMessage;
    m_text.clear();
    m_reporterId = m_terugBellen = m_internNummer = 0;
    auto *man = m_data.tbRepServman;
    if (!man->active())
        man->open();
    if (man->findKey({serviceman})) {
        const TServmanRow row = TServmanRow::Read(*man);
        m_reporterId = row.reporterId;
        m_terugBellen = row.terugbellen;
        m_internNummer = row.internNummer;
    } else {
        // No such serviceman: his reporter has no rows, so the text stays empty.
        return m_text;
    }
    auto *fields = m_data.tbRepRepVeld;
    if (!fields->active())
        fields->open();
    QString text;
    // findKey positions at the reporter's first field row, and the loop runs while ReporterID
    // still matches, so it relies on the table's order by that field.
    if (fields->findKey({m_reporterId})) {
        for (; !fields->eof() && fields->fieldByName(Tbl::REPVELD::ReporterID).asInteger() == m_reporterId;
             fields->next()) {
            const QString it = item(fields->fieldByName(Tbl::REPVELD::SchermNummer).asInteger(),
                                    fields->fieldByName(Tbl::REPVELD::VeldType).asInteger(),
                                    fields->fieldByName(Tbl::REPVELD::Fixed).asString(), serviceman, alarmNumber,
                                    messageMode, messageText, restore, slot, prefix, location, alarmCode);
            // Empty items are dropped and take no comma.
            if (!it.isEmpty())
                text += it + QLatin1Char(',');
        }
    }
    // Removes the trailing comma; an empty text stays empty.
    text.chop(1);
    m_text = CutLine(text, kMaxText);
    return m_text;
}
