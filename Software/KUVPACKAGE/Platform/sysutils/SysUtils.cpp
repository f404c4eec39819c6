/*
 * Formats date-times with a small specifier interpreter and reads dates back from text. Both
 * follow one program-wide TFormatSettings kept behind a mutex. FormatDateTime runs a
 * TDateTimeFormatter over the format. Nested specifiers such as c, ddddd and t re-enter Append
 * with the settings' own formats, down to the depth kMaxNesting allows. DateToStr, TimeToStr and
 * DateTimeToStr are that call with fixed specifiers. TryStrToDate splits trimmed text into three
 * numbers, orders them by the short date format and widens short years against the current clock's
 * year; StrToDate raises EConvertError where it fails.
 */
#include "SysUtils.h"

#include "clock/ClockSource.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Held by both FormatSettings and SetFormatSettings for the whole copy or assignment, so a reader
// never sees a half-assigned struct.
QMutex settingsLock;
// A function-local static, built with the TFormatSettings defaults on first use; in the code shown
// it is reached only under settingsLock.
TFormatSettings &StoredSettings()
{
    static TFormatSettings settings;
    return settings;
}

// Indexed by dayOfWeek() - 1, so index 0 is Monday, as AppendDay computes.
const char *const kShortDayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const kLongDayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char *const kShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kLongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

// Nested formats (c, ddddd, t, ...) may name further nested formats; two levels are enough for
// every sensible setting and stop a format that names itself.
constexpr int kMaxNesting = 2;

// Zero-pads to at least width digits, so Number(7, 2) gives "07". A width of 1 adds no padding,
// and a wider value is never cut: Number(123, 2) gives "123".
QString Number(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// True when "am/pm" (any case) stands at position i.
bool IsAmPmAt(const QString &format, qsizetype i)
{
    // mid clips at the end of the text, so a shorter tail such as "am/p" never matches.
    return format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0;
}

// Whether am/pm stands outside quoted literals. A quote opened with one quote character closes
// only at the next one of the same kind, as in AppendQuoted.
bool HasAmPm(const QString &format)
{
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (IsAmPmAt(format, i)) {
            return true;
        }
    }
    return false;
}

// Walks one format left to right and appends to out_. Each specifier letter is taken with its
// whole run of the same letter in any case, so "dddd" is one day-name specifier, not four days.
// settings_ is a reference and must outlive the formatter; FormatDateTime keeps the settings alive
// for its call.
class TDateTimeFormatter {
public:
    TDateTimeFormatter(const QDateTime &dateTime, const TFormatSettings &settings)
        : date_(dateTime.date()), time_(dateTime.time()), settings_(settings)
    { }

    void Append(const QString &format, int depth)
    {
        // Decided per format text, so a nested time format uses the 12-hour clock only if that
        // nested text itself holds am/pm.
        const bool twelveHour = HasAmPm(format);
        // Makes m or mm after h or hh mean minutes. Only another specifier clears it; literals,
        // separators and quotes leave it set. In "hh:mm" the ':' keeps it, so mm gives minutes.
        bool lastWasHour = false;
        qsizetype i = 0;
        while (i < format.size()) {
            const QChar c = format.at(i);
            // Non-ASCII characters map to 0 and fall to the default case, which copies them
            // unchanged.
            const char lc = char(c.toLower().unicode() < 128 ? c.toLower().unicode() : 0);
            const qsizetype count = RunLength(format, i);
            switch (lc) {
            case '\'':
            case '"': i = AppendQuoted(format, i); continue;
            case 'c':
                AppendNested(settings_.ShortDateFormat, depth);
                // Only exactly midnight drops the time; one millisecond past midnight still
                // appends the blank and the long time.
                if (time_ != QTime(0, 0)) {
                    out_ += QLatin1Char(' ');
                    AppendNested(settings_.LongTimeFormat, depth);
                }
                i += 1;
                lastWasHour = false;
                continue;
            case 'd': AppendDay(count, depth); break;
            case 'm':
                // count <= 2 so that mmm and mmmm after an hour still give the month name.
                if (lastWasHour && count <= 2)
                    out_ += Number(time_.minute(), int(count));
                else
                    AppendMonth(count);
                break;
            // y and yy give the year modulo 100, zero-padded; three or more letters give at least
            // four digits.
            case 'y': out_ += count <= 2 ? Number(date_.year() % 100, 2) : Number(date_.year(), 4); break;
            case 'h':
                out_ += Number(Hour(twelveHour), count >= 2 ? 2 : 1);
                i += count;
                lastWasHour = true;
                continue;
            case 'n': out_ += Number(time_.minute(), count >= 2 ? 2 : 1); break;
            case 's': out_ += Number(time_.second(), count >= 2 ? 2 : 1); break;
            // zzz and longer pad to three digits; z and zz give the bare number, e.g. 5 for 5 ms.
            case 'z': out_ += Number(time_.msec(), count >= 3 ? 3 : 1); break;
            case 't': AppendNested(count >= 2 ? settings_.LongTimeFormat : settings_.ShortTimeFormat, depth); break;
            case 'a':
                if (IsAmPmAt(format, i)) {
                    // Copies the two letters from the format itself, so "AM/PM" yields upper case.
                    // At 13:00 the pm half, starting at i + 3, is taken.
                    out_ += time_.hour() < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
                    i += 5;
                    continue;
                }
                out_ += c;
                i += 1;
                continue;
            case '/':
                out_ += settings_.DateSeparator;
                i += 1;
                continue;
            case ':':
                out_ += settings_.TimeSeparator;
                i += 1;
                continue;
            default:
                out_ += c;
                i += 1;
                continue;
            }
            // A date or time specifier other than the hour was written.
            i += count;
            lastWasHour = false;
        }
    }

    QString Result() const { return out_; }

private:
    // Case-insensitive, so "Dd" counts as a run of 2.
    static qsizetype RunLength(const QString &format, qsizetype i)
    {
        const QChar first = format.at(i).toLower();
        qsizetype j = i + 1;
        while (j < format.size() && format.at(j).toLower() == first)
            ++j;
        return j - i;
    }

    qsizetype AppendQuoted(const QString &format, qsizetype i)
    {
        const QChar quote = format.at(i);
        qsizetype j = i + 1;
        while (j < format.size() && format.at(j) != quote)
            out_ += format.at(j++);
        return j + 1; // past the closing quote (or the end of an unclosed literal)
    }

    // Beyond kMaxNesting the nested format is dropped and writes nothing.
    void AppendNested(const QString &format, int depth)
    {
        if (depth < kMaxNesting)
            Append(format, depth + 1);
    }

    void AppendDay(qsizetype count, int depth)
    {
        const int weekday = date_.dayOfWeek() - 1; // 0 = Monday
        switch (count) {
        case 1: out_ += QString::number(date_.day()); break;
        case 2: out_ += Number(date_.day(), 2); break;
        case 3: out_ += QLatin1String(kShortDayNames[weekday]); break;
        case 4: out_ += QLatin1String(kLongDayNames[weekday]); break;
        case 5: AppendNested(settings_.ShortDateFormat, depth); break;
        // Six or more d's all mean the long date format.
        default: AppendNested(settings_.LongDateFormat, depth); break;
        }
    }

    void AppendMonth(qsizetype count)
    {
        const int month = date_.month() - 1;
        switch (count) {
        case 1: out_ += QString::number(date_.month()); break;
        case 2: out_ += Number(date_.month(), 2); break;
        case 3: out_ += QLatin1String(kShortMonthNames[month]); break;
        default: out_ += QLatin1String(kLongMonthNames[month]); break;
        }
    }

    // 12-hour clock: hours 0 and 12 both become 12, and 13 becomes 1.
    int Hour(bool twelveHour) const
    {
        if (!twelveHour)
            return time_.hour();
        const int h = time_.hour() % 12;
        return h == 0 ? 12 : h;
    }

    QDate date_;
    QTime time_;
    const TFormatSettings &settings_;
    QString out_;
};

enum class TDateOrder { DMY, MDY, YMD };

// The order in which the short date format names day, month and year: decided by the first of
// them that appears.
TDateOrder DateOrder(const QString &format)
{
    // The first y, m or d in any case decides the order, and DMY is assumed when there is none.
    // The default "yyyy/mm/dd" gives YMD.
    for (const QChar c : format) {
        switch (c.toLower().unicode()) {
        case 'y': return TDateOrder::YMD;
        case 'm': return TDateOrder::MDY;
        case 'd': return TDateOrder::DMY;
        default: break;
        }
    }
    return TDateOrder::DMY;
}

// Reads 1 to 4 digits at pos; digits tells how many were read.
bool ScanNumber(const QString &text, qsizetype &pos, int &value, int &digits)
{
    // A sign or blank is not a digit, so it ends the scan. Zero digits read means failure. A fifth
    // digit fails at once, which also keeps value far from int overflow.
    value = 0;
    digits = 0;
    while (pos < text.size() && text.at(pos) >= QLatin1Char('0') && text.at(pos) <= QLatin1Char('9')) {
        if (++digits > 4)
            return false;
        value = value * 10 + (text.at(pos).unicode() - '0');
        ++pos;
    }
    return digits > 0;
}

int ExpandTwoDigitYear(int year, int window)
{
    // pivot is the first year of the accepted hundred years. The year is moved into pivot's
    // century, then a hundred years later if it fell below pivot. With pivot 1975, 30 gives 1930,
    // which is below 1975, so 2030; 80 gives 1980 and stays. A window of 0 keeps the year in the
    // current century.
    const int pivot = CurrentClock().localNow().date().year() - window;
    year += pivot - pivot % 100;
    if (window > 0 && year < pivot)
        year += 100;
    return year;
}

} // namespace

// Returns a copy, so the caller may keep using it while another thread calls SetFormatSettings.
TFormatSettings FormatSettings()
{
    QMutexLocker lock(&settingsLock);
    return StoredSettings();
}

void SetFormatSettings(const TFormatSettings &settings)
{
    QMutexLocker lock(&settingsLock);
    StoredSettings() = settings;
}

QString FormatDateTime(const QString &format, const QDateTime &dateTime)
{
    return FormatDateTime(format, dateTime, FormatSettings());
}

QString FormatDateTime(const QString &format, const QDateTime &dateTime, const TFormatSettings &settings)
{
    if (!dateTime.isValid())
        return QString();
    TDateTimeFormatter formatter(dateTime, settings);
    formatter.Append(format, 0);
    return formatter.Result();
}

QString DateToStr(const QDate &date)
{
    if (!date.isValid())
        return QString();
    // ddddd expands to the settings' short date format one level down.
    return FormatDateTime(QStringLiteral("ddddd"), QDateTime(date, QTime(0, 0), Qt::UTC));
}

QString TimeToStr(const QTime &time)
{
    if (!time.isValid())
        return QString();
    // The date part is irrelevant to a time format; any valid date will do.
    return FormatDateTime(QStringLiteral("tt"), QDateTime(QDate(1899, 12, 30), time, Qt::UTC));
}

QString DateTimeToStr(const QDateTime &dateTime) { return FormatDateTime(QStringLiteral("c"), dateTime); }

bool TryStrToDate(const QString &text, QDate &date) { return TryStrToDate(text, date, FormatSettings()); }

bool TryStrToDate(const QString &text, QDate &date, const TFormatSettings &settings)
{
    // Trimming first allows blanks around the date; blanks inside fail the separator or digit
    // check.
    const QString s = Trim(text);
    int values[3];
    int digits[3];
    qsizetype pos = 0;
    // Exactly three numbers of 1 to 4 digits, each after the first preceded by exactly one
    // DateSeparator. With '-' as separator, " 30-4-7 " passes this loop.
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (pos >= s.size() || s.at(pos) != settings.DateSeparator)
                return false;
            ++pos;
        }
        if (!ScanNumber(s, pos, values[part], digits[part]))
            return false;
    }
    // Any character left after the third number rejects the text.
    if (pos != s.size())
        return false;

    int day = 0, month = 0, year = 0, yearDigits = 0;
    switch (DateOrder(settings.ShortDateFormat)) {
    case TDateOrder::DMY:
        day = values[0];
        month = values[1];
        year = values[2];
        yearDigits = digits[2];
        break;
    case TDateOrder::MDY:
        month = values[0];
        day = values[1];
        year = values[2];
        yearDigits = digits[2];
        break;
    case TDateOrder::YMD:
        year = values[0];
        yearDigits = digits[0];
        month = values[1];
        day = values[2];
        break;
    }
    // The digit count, not the value, decides: "0030" is taken as year 30 as it stands, while "30"
    // is widened.
    if (yearDigits <= 2)
        year = ExpandTwoDigitYear(year, settings.TwoDigitYearCenturyWindow);
    const QDate result(year, month, day);
    // QDate makes month 13 or day 31 of April invalid, so bad parts fail here; on failure date is
    // left untouched.
    if (!result.isValid())
        return false;
    date = result;
    return true;
}

// The message is kept as UTF-8 by toStdString and read back with fromStdString.
EConvertError::EConvertError(const QString &message) : std::runtime_error(message.toStdString()) { }

QString EConvertError::Message() const { return QString::fromStdString(what()); }

QDate StrToDate(const QString &text)
{
    QDate date;
    if (!TryStrToDate(text, date))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

QString Trim(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Any code unit up to and including the blank counts as space, so tabs and newlines go but a
    // non-breaking space stays.
    while (first < last && text.at(first).unicode() <= ' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}
