#pragma once
// The program-wide date and time format settings and the conversions that follow them, in the
// manner of the classic Pascal run-time library that the units of this system were written
// against: a date or time written as text "with the default conversion" uses these settings.
//
// Day and month names are English ("Monday", "Jan"): the programs never show a long date in
// another language, and fixed names keep every result independent of the machine's locale.
//
// Date-times are naive wall-clock values (see KuvClock.h): only their date and time parts are
// read, never their timeSpec.

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <stdexcept>

struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    QString LongDateFormat = QStringLiteral("dddd d mmmm yyyy");
    QChar DateSeparator = QLatin1Char('-');
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QChar TimeSeparator = QLatin1Char(':');
    // A two-digit year read from text lands in the hundred years that begin this many years
    // before the current year; 0 puts it in the current century.
    int TwoDigitYearCenturyWindow = 50;
};

// A copy of the settings in force. The settings are read from any thread and changed rarely
// (at start, and once more by the engine), so they are copied under a lock rather than shared.
TFormatSettings FormatSettings();
void SetFormatSettings(const TFormatSettings &settings);

// Format specifiers (letters in any case):
//   c       short date, then a blank and the long time unless the time is exactly midnight
//   d dd    day without / with leading zero     ddd dddd  day name short / long
//   ddddd   short date format                   dddddd    long date format
//   m mm    month without / with leading zero (minutes when the last specifier was h or hh)
//   mmm mmmm month name short / long
//   yy      two-digit year                      yyyy      four-digit year (y..yy / yyy.. likewise)
//   h hh    hour (12-hour clock when the format holds am/pm)
//   n nn    minutes                             s ss      seconds
//   z       milliseconds                        zzz       milliseconds as three digits
//   t tt    short / long time format
//   am/pm   "am" or "pm", in the letter case written in the format
//   /  :    the date / time separator of the settings
//   '...' "..."  literal text; any other character stands for itself
// An invalid date-time gives the empty text.
QString FormatDateTime(const QString &format, const QDateTime &dateTime);
QString FormatDateTime(const QString &format, const QDateTime &dateTime, const TFormatSettings &settings);

QString DateToStr(const QDate &date); // short date format
QString TimeToStr(const QTime &time); // long time format
QString DateTimeToStr(const QDateTime &dateTime); // specifier "c"

// Reads a date written in the order of the short date format (day, month and year as numbers
// separated by the date separator, blanks around the whole allowed). A year of one or two digits
// is placed in the hundred years that begin TwoDigitYearCenturyWindow years before the current
// year; a longer year is taken as it stands.
bool TryStrToDate(const QString &text, QDate &date);
bool TryStrToDate(const QString &text, QDate &date, const TFormatSettings &settings);

class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString &message);
    QString Message() const;
};

// As TryStrToDate; a text that is no date raises EConvertError ("'<text>' is not a valid date").
QDate StrToDate(const QString &text);

// Removes every character up to and including the blank (controls as well) from both ends.
QString Trim(const QString &text);
