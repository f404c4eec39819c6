#pragma once
// The texts the engine hands to the outside mailer: the HTML body of a report and the command
// files that ask it to send or to fetch. Everything that comes from the tables or from outside
// (alarm texts, location details, names) is escaped before it goes into the HTML (only the
// profile's header is the operator's own HTML and keeps its markup), and no value
// can break a line of a command file, so no text can change the mail's layout or add a command.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A mail job that could not be prepared or handed over; the machine logs it and raises its fault.
class EMailError : public std::runtime_error {
public:
    explicit EMailError(const QString &message) : std::runtime_error(message.toStdString()) { }
};

namespace MailFiles {

// Text as HTML: the markup characters as entities, and every character that the file's code page
// (Windows-1252) cannot hold as a numeric character reference, so nothing is lost either.
QString HtmlEscape(const QString &text);
// HTML as it stands, each character the code page cannot hold as a numeric character reference.
QString HtmlInCodePage(const QString &html);

// A value for one "key=value" line: every line break and other control character becomes a blank.
QString IniValue(const QString &text);

// The addresses of a profile: blanks removed, every line break (CR LF, CR, LF) one ';'.
QString Addresses(const QString &memo);

// The base names of the three kinds of command.
QString ReportBaseName(const QDate &today); // "DAGRAP" + y + m + d, no padding
QString AlarmBaseName(const QString &letter, int number); // "A123"
QString FetchBaseName(const QString &timeOfDayText); // the time text without ':'

// One row of the report table: five cells and the last, each value padded to its width.
struct TReportRow {
    QString datum, tijd, volgnummer, person, description, event;
};
QString HeaderLines(const QString &koptekst);
QString NoAlarmsLines(const QString &text);
QString TableStart();
QString LocationLine(const QStringList &details); // details already without the "</BR>"
QString TableRow(const TReportRow &row);
QString TableEnd();

// The send command for a body file base + ".TXT"; report: the daily report's description.
QStringList SendCommand(const QString &base, bool report, const QString &addresses, const QString &subject);
// The fetch command, with its time limit (local date-time).
QStringList FetchCommand(const QString &base, const QDateTime &limit);

// Writes the text as Windows-1252 under a temporary name beside the target and renames it into
// place, so a reader never sees half a file. Throws EMailError.
void WriteWhole(const QString &target, const QString &temporary, const QByteArray &bytes);
QByteArray CommandBytes(const QStringList &lines); // lines joined by CR LF, Windows-1252

} // namespace MailFiles
