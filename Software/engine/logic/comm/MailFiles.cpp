/*
 * Builds the pieces of the HTML report body and the "key=value" command files for the outside
 * mailer, and writes files as a whole. Table text passes through HtmlEscape, which turns markup
 * into entities and then hands the result to HtmlInCodePage, so every character outside
 * Windows-1252 becomes a numeric reference. Every command value passes through IniValue, so it
 * cannot start a new line. CommandBytes encodes the joined lines as Windows-1252, and WriteWhole
 * puts any bytes under a temporary name and renames them over the target.
 */
#include "MailFiles.h"

#include "text/Win1252.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace MailFiles {

namespace {

const QString kQuote = QStringLiteral("\"");

bool InCodePage(QChar c)
{
    // ASCII always fits. Any other character is encoded on its own, and a '?' result counts as not
    // representable. A literal '?' never gets this far, because it is ASCII.
    if (c.unicode() < 0x80)
        return true;
    const QByteArray b = ToWin1252(QString(c));
    return b.size() == 1 && b.at(0) != '?';
}

QString Cell(const QString &value, int width)
{
    // The value is padded with blanks to the width and is never cut (leftJustified with false), so
    // a longer value stays whole; e.g. "12:05" at width 8 becomes "12:05   ". The padding is
    // escaped together with the value.
    return QStringLiteral("<td style=") + kQuote + QStringLiteral(" padding: 4px; border-right: 1px solid #01487E;") +
        kQuote + QLatin1Char('>') + HtmlEscape(value.leftJustified(width, QLatin1Char(' '), false)) +
        QStringLiteral("&nbsp</td>");
}

QString LastCell(const QString &value, int width)
{
    // Unlike Cell, this cell has no right border, because it closes the row.
    return QStringLiteral("<td style=") + kQuote + QStringLiteral(" padding: 4px;") + kQuote + QStringLiteral(" >") +
        HtmlEscape(value.leftJustified(width, QLatin1Char(' '), false)) + QStringLiteral("&nbsp</td>");
}

QString Div(const QString &font)
{
    return QStringLiteral("<div style=") + kQuote + QStringLiteral("color: #000; font: ") + font +
        QStringLiteral(" Verdana, arial, sans-serif; ") + kQuote + QLatin1Char('>');
}

} // namespace

QString HtmlEscape(const QString &text)
{
    QString out;
    // The extra eighth only gives room for entities; the string still grows if more are needed.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c; break;
        }
    }
    // Escaping must come first: HtmlInCodePage emits "&#" sequences, and escaping after it would
    // turn them into "&amp;#".
    return HtmlInCodePage(out);
}

QString HtmlInCodePage(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair becomes one reference to the full code point, e.g. U+1F600 gives
        // "&#128512;". A surrogate without its partner goes to the code-page test like any other
        // character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (!InCodePage(c)) {
            // E.g. 'ł' (U+0142) is not in Windows-1252 and becomes "&#322;".
            out += QStringLiteral("&#%1;").arg(c.unicode());
        } else {
            out += c;
        }
    }
    return out;
}

QString IniValue(const QString &text)
{
    QString out = text;
    // Each character is replaced in place, so the length does not change. CR, LF, tab, DEL and the
    // Unicode line and paragraph separators all become blanks.
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

QString Addresses(const QString &memo)
{
    QString s = memo;
    // Blanks are removed first, and CR LF is replaced before lone CR or LF, so one CR LF gives a
    // single ';'. E.g. "p@q \r\nr@s" becomes "p@q;r@s".
    s.remove(QLatin1Char(' '));
    s.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
    s.replace(QLatin1Char('\r'), QLatin1Char(';'));
    s.replace(QLatin1Char('\n'), QLatin1Char(';'));
    return IniValue(s);
}

QString ReportBaseName(const QDate &today)
{
    return QStringLiteral("DAGRAP%1%2%3").arg(today.year()).arg(today.month()).arg(today.day());
}

QString AlarmBaseName(const QString &letter, int number) { return letter + QString::number(number); }

QString FetchBaseName(const QString &timeOfDayText)
{
    // A copy is needed because remove changes the string in place. E.g. "14:30:00" becomes
    // "143000".
    QString s = timeOfDayText;
    return s.remove(QLatin1Char(':'));
}

QString HeaderLines(const QString &koptekst)
{
    // The operator writes the header as HTML of his own: its markup stands, unlike outside texts.
    return Div(QStringLiteral("14px")) + QStringLiteral("\r\n") + HtmlInCodePage(koptekst) +
        QStringLiteral("\r\n</BR>&nbsp</div>\r\n");
}

QString NoAlarmsLines(const QString &text)
{
    // Unlike the header, this text comes from outside and is escaped.
    return Div(QStringLiteral("12px")) + QStringLiteral("\r\n") + HtmlEscape(text) +
        QStringLiteral("\r\n</BR>&nbsp</div>\r\n");
}

QString TableStart()
{
    return QStringLiteral("<table style=") + kQuote +
        QStringLiteral("color: #000; font: 10px Verdana, arial, sans-serif; ") + kQuote + QStringLiteral(">\r\n");
}

QString LocationLine(const QStringList &details)
{
    // Each detail is escaped and ended with a line break, all inside one cell that spans the
    // table's six columns.
    QString text;
    for (const QString &d : details)
        text += HtmlEscape(d) + QStringLiteral("</BR>");
    return QStringLiteral("<tr><td bgcolor=") + kQuote + QStringLiteral("#01487E") + kQuote +
        QStringLiteral("; colspan=6 style=") + kQuote +
        QStringLiteral("color:#fff; padding: 4px ;font: 10px Verdana, arial, sans-serif; ") + kQuote +
        QLatin1Char('>') + text + QStringLiteral("</td></tr>\r\n");
}

QString TableRow(const TReportRow &row)
{
    // The column widths are 10, 8, 4, 20, 60 and 30 characters.
    return QStringLiteral("<tr>") + Cell(row.datum, 10) + Cell(row.tijd, 8) + Cell(row.volgnummer, 4) +
        Cell(row.person, 20) + Cell(row.description, 60) + LastCell(row.event, 30) + QStringLiteral("</tr>\r\n");
}

QString TableEnd() { return QStringLiteral("</table>\r\n"); }

QStringList SendCommand(const QString &base, bool report, const QString &addresses, const QString &subject)
{
    // The response file is base + ".INI" in the "..\KUV" exchange folder, and the body is base +
    // ".TXT" beside the command. Addresses and subject pass through IniValue here, so a caller's
    // raw text cannot add a line.
    return {QStringLiteral("[Opdracht]"),
            report ? QStringLiteral("omschrijving=KUV Send report") : QStringLiteral("omschrijving=KUV Send log"),
            QStringLiteral("van=KUV"),
            QStringLiteral("aan=velmora3"),
            QStringLiteral("terugmelding=..\\KUV\\") + base + QStringLiteral(".INI"),
            QStringLiteral("[Items]"),
            QStringLiteral("item1=item1"),
            QStringLiteral("[Item1]"),
            QStringLiteral("opdracht=versturen"),
            QStringLiteral("type=HTML"),
            QStringLiteral("body=.\\") + base + QStringLiteral(".TXT"),
            QStringLiteral("adres=") + IniValue(addresses),
            QStringLiteral("onderwerp=") + IniValue(subject),
            QStringLiteral("verwijder=JA")};
}

QStringList FetchCommand(const QString &base, const QDateTime &limit)
{
    // The limit is written as a 14-digit local time stamp.
    return {QStringLiteral("[Opdracht]"),
            QStringLiteral("omschrijving=KUV Get mail"),
            QStringLiteral("van=KUV"),
            QStringLiteral("aan=velmora3"),
            QStringLiteral("limiet=") + limit.toString(QStringLiteral("yyyyMMddHHmmss")),
            QStringLiteral("terugmelding=..\\KUV\\") + base + QStringLiteral(".INI"),
            QStringLiteral("[Items]"),
            QStringLiteral("item1=item1"),
            QStringLiteral("[Item1]"),
            QStringLiteral("opdracht=ophalen"),
            QStringLiteral("onderwerp=KUV E-MAIL"),
            QStringLiteral("opdracht=ophalen"),
            QStringLiteral("actie=ONDERWERP"),
            QStringLiteral("locatie=..\\KUV"),
            QStringLiteral("verwijder=JA")};
}

QByteArray CommandBytes(const QStringList &lines)
{
    // The final CR LF also ends the last line.
    return ToWin1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void WriteWhole(const QString &target, const QString &temporary, const QByteArray &bytes)
{
    QFile f(temporary);
    // Truncate overwrites whatever an earlier failed write left under the temporary name.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EMailError(QStringLiteral("cannot write ") + temporary + QStringLiteral(": ") + f.errorString());
    // A short write or a failed flush counts as failure. The temporary file is then removed, so no
    // partial file remains and the target is left untouched.
    const bool written = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    if (!written) {
        QFile::remove(temporary);
        throw EMailError(QStringLiteral("cannot write ") + temporary);
    }
    // rename() replaces the target in one step; a reader sees the old file or the whole new one.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        // The target keeps its old content; only the temporary file is removed.
        QFile::remove(temporary);
        throw EMailError(QStringLiteral("cannot rename ") + temporary + QStringLiteral(" to ") +
                         QFileInfo(target).fileName());
    }
}

} // namespace MailFiles
