/*
 * Turns TQRExportData into one string per format and writes it. The text filter puts each cell at
 * its column's left edge, converted to characters. The CSV filter quotes a cell only when it must
 * and ends every record with CR LF. The HTML filter writes a bare table whose header row uses th
 * cells. WriteExport goes through QSaveFile, so the target file is replaced only when the commit
 * succeeds.
 */
#include "QRExport.h"

#include <QSaveFile>

namespace {

// Report units per character of the plain text export.
constexpr int kUnitsPerChar = 7;

QString CsvCell(const QString &cell, QChar separator)
{
    // Only a cell holding the separator, a quote or a line break is quoted; inner quotes are
    // doubled, so the cell a"b is written as "a""b".
    if (!cell.contains(separator) && !cell.contains(QLatin1Char('"')) && !cell.contains(QLatin1Char('\n')) &&
        !cell.contains(QLatin1Char('\r')))
        return cell;
    QString quoted = cell;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A record as one line of text, each cell from its column's place (one blank at least between cells).
QString TextLine(const QStringList &cells, const QList<int> &lefts)
{
    QString line;
    for (int i = 0; i < cells.size(); ++i) {
        // An empty cell writes nothing, not even its separating blank.
        if (cells.at(i).isEmpty())
            continue;
        // A column left of 70 units starts its cell at character 10; a cell past the known lefts
        // gets 0.
        const int at = i < lefts.size() ? lefts.at(i) / kUnitsPerChar : 0;
        // If the line already reaches the column, one blank is added instead: the cells
        // "abcdefghijkl" at 0 and "x" at 10 give "abcdefghijkl x", so a long cell pushes the later
        // ones right.
        if (!line.isEmpty() && line.size() >= at)
            line += QLatin1Char(' ');
        else
            line = line.leftJustified(at, QLatin1Char(' '));
        line += cells.at(i);
    }
    return line;
}

QString HtmlRow(const QStringList &cells, const QString &tag)
{
    QString row = QStringLiteral("<tr>");
    for (const QString &c : cells)
        row += QLatin1Char('<') + tag + QLatin1Char('>') + c.toHtmlEscaped() + QStringLiteral("</") + tag +
            QLatin1Char('>');
    return row + QStringLiteral("</tr>\n");
}

} // namespace

QString TQRTextFilter::Description() const { return QStringLiteral("Text file (*.txt)"); }

QString TQRTextFilter::Write(const TQRExportData &data) const
{
    QString out;
    if (!data.headers.isEmpty())
        out += TextLine(data.headers, data.columnLefts) + QLatin1Char('\n');
    for (const QStringList &line : data.lines)
        out += TextLine(line, data.columnLefts) + QLatin1Char('\n');
    return out;
}

QString TQRCSVFilter::Description() const { return QStringLiteral("CSV file (*.csv)"); }

QString TQRCSVFilter::Write(const TQRExportData &data) const
{
    auto record = [this](const QStringList &cells) {
        QStringList quoted;
        for (const QString &c : cells)
            quoted.append(CsvCell(c, m_separator));
        // Records end in CR LF even though a quoted cell may hold a bare line feed.
        return quoted.join(m_separator) + QStringLiteral("\r\n");
    };
    QString out;
    if (!data.headers.isEmpty())
        out += record(data.headers);
    for (const QStringList &line : data.lines)
        out += record(line);
    return out;
}

QString TQRHTMLFilter::Description() const { return QStringLiteral("HTML file (*.html)"); }

QString TQRHTMLFilter::Write(const TQRExportData &data) const
{
    QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<table>\n");
    if (!data.headers.isEmpty())
        out += HtmlRow(data.headers, QStringLiteral("th"));
    for (const QStringList &line : data.lines)
        out += HtmlRow(line, QStringLiteral("td"));
    return out + QStringLiteral("</table>\n</body></html>\n");
}

bool WriteExport(const TQRExportFilter &filter, const TQRExportData &data, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(filter.Write(data).toUtf8());
    // commit puts the saved file in place of the target; a failed write makes it fail as well, so
    // its result is the whole outcome.
    return file.commit();
}
