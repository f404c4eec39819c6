/*
 * Converts field values between the form the program holds and the form the storage engine keeps,
 * and maps field definitions to and from column declared types. toStorage checks an incoming value
 * against its FieldKind. It reduces the value to a 64-bit integer, a double, text or null, and
 * raises EDBEngineError when the field cannot take it. fromStorage reads a stored value back as
 * the field's type, and anything unreadable becomes null. Dates and times are stored as
 * fixed-width text. fromIsoText, readIsoDate and readIsoTime read exactly those forms before the
 * slower Qt parsers are tried. errorCodeFor maps engine result codes to DbErr values.
 */
#include "StoreValues.h"
#include "TableStore.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace StoreValues {

namespace {

// A stored date is 10 characters, a time 12, and a date-time 23 with a blank at position 10; the
// fast readers check exactly these lengths.
const char *const kDateFmt = "yyyy-MM-dd";
const char *const kTimeFmt = "HH:mm:ss.zzz";
const char *const kDateTimeFmt = "yyyy-MM-dd HH:mm:ss.zzz";

// Used only in badValue's message.
QString kindName(FieldKind k)
{
    switch (k) {
    case FieldKind::SmallInt: return QStringLiteral("smallint");
    case FieldKind::Integer: return QStringLiteral("integer");
    case FieldKind::AutoInc: return QStringLiteral("autoincrement");
    case FieldKind::String: return QStringLiteral("string");
    case FieldKind::Boolean: return QStringLiteral("boolean");
    case FieldKind::Date: return QStringLiteral("date");
    case FieldKind::Time: return QStringLiteral("time");
    case FieldKind::DateTime: return QStringLiteral("date-time");
    case FieldKind::Float: return QStringLiteral("float");
    case FieldKind::Memo: return QStringLiteral("memo");
    }
    return {};
}

[[noreturn]] void badValue(const TFieldDef &f, const QVariant &v, const QString &table)
{
    throw EDBEngineError(
        DbErr::badValue,
        QStringLiteral("'%1' is not a valid %2 value for field '%3'").arg(v.toString(), kindName(f.kind), f.name),
        table);
}

// A char goes through uchar, so a UTF-8 byte of 0x80 or above never reads as a negative code and
// cannot pass as a digit.
ushort code(QChar c) { return c.unicode(); }
ushort code(char c) { return uchar(c); }

// Reads exactly n decimal digits, or gives -1 if any is not a digit. Callers pass at most 4, so v
// cannot overflow.
template <typename Char>
int digits(const Char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const ushort c = code(p[i]);
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The fast path reads the first ten characters exactly as stored. Otherwise the text is trimmed
// and Qt's parser tries the same yyyy-MM-dd form on the first ten characters, so text with a time
// after the date still yields its date.
QDate parseDate(const QString &s)
{
    if (const QDate d = readIsoDate(QStringView(s).left(10)); d.isValid())
        return d;
    const QString t = s.trimmed();
    QDate d = QDate::fromString(t.left(10), QLatin1String(kDateFmt));
    return d;
}

QTime parseTime(const QString &s)
{
    // Only an exact 12-character HH:mm:ss.zzz takes the fast path. The fallbacks also accept the
    // form without milliseconds or without seconds, tried longest first.
    if (const QTime t = readIsoTime(s); t.isValid())
        return t;
    const QString t = s.trimmed();
    for (const char *fmt : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
        const QTime tm = QTime::fromString(t, QLatin1String(fmt));
        if (tm.isValid())
            return tm;
    }
    return {};
}

QDateTime parseDateTime(const QString &s)
{
    // The stored 23-character form is read in place, without trimming or copying.
    if (s.size() == 23 && s.at(10) == QLatin1Char(' ')) {
        const QDate d = readIsoDate(QStringView(s).left(10));
        const QTime t = readIsoTime(QStringView(s).mid(11));
        if (d.isValid() && t.isValid())
            return QDateTime(d, t, Qt::UTC);
    }
    QString t = s.trimmed();
    // Accepts an ISO 'T' between date and time by turning it into the blank the stored form uses.
    if (t.size() > 10 && (t.at(10) == QLatin1Char('T')))
        t[10] = QLatin1Char(' ');
    const QDate d = parseDate(t);
    if (!d.isValid())
        return {};
    // A date alone gives midnight. Otherwise the time is read from position 11 on, and whatever
    // stands at position 10 is skipped.
    if (t.size() <= 10)
        return QDateTime(d, QTime(0, 0), Qt::UTC);
    const QTime tm = parseTime(t.mid(11));
    if (!tm.isValid())
        return {};
    return QDateTime(d, tm, Qt::UTC);
}

bool isTextual(const QVariant &v)
{
    const int id = v.typeId();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// Produces a qint64 within the field's range, or null for blank text. A bool gives 0 or 1. A
// double must be finite and within about ±9.2e18 so the cast to qint64 is defined, and it is
// rounded by nearbyint under the current rounding mode.
QVariant integerToStorage(const TFieldDef &f, const QVariant &v, const QString &table)
{
    qint64 n = 0;
    if (v.typeId() == QMetaType::Bool) {
        n = v.toBool() ? 1 : 0;
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            badValue(f, v, table);
        if (d > 9.2e18 || d < -9.2e18)
            throw EDBEngineError(d > 0 ? DbErr::maxValue : DbErr::minValue,
                                 QStringLiteral("Value out of range for field '%1'").arg(f.name), table);
        n = qint64(std::nearbyint(d));
    } else if (isTextual(v)) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        bool ok = false;
        n = s.toLongLong(&ok);
        if (!ok)
            badValue(f, v, table);
    } else {
        bool ok = false;
        n = v.toLongLong(&ok);
        if (!ok)
            badValue(f, v, table);
    }
    // SmallInt takes -32768..32767, while Integer and AutoInc take the 32-bit range; 40000 written
    // to a SmallInt raises maxValue.
    const qint64 lo = f.kind == FieldKind::SmallInt ? -32768 : -2147483648LL;
    const qint64 hi = f.kind == FieldKind::SmallInt ? 32767 : 2147483647LL;
    if (n < lo)
        throw EDBEngineError(DbErr::minValue,
                             QStringLiteral("Value %1 is below the range of field '%2'").arg(n).arg(f.name), table);
    if (n > hi)
        throw EDBEngineError(DbErr::maxValue,
                             QStringLiteral("Value %1 is above the range of field '%2'").arg(n).arg(f.name), table);
    return QVariant(n);
}

// Text is accepted only as true or false in any case, or exactly 1 or 0, so text "2" raises
// badValue while the number 2 is stored as 1. Blank text gives null.
QVariant booleanToStorage(const TFieldDef &f, const QVariant &v, const QString &table)
{
    if (isTextual(v)) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
            return QVariant(qint64(1));
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return QVariant(qint64(0));
        badValue(f, v, table);
    }
    if (v.typeId() == QMetaType::Bool)
        return QVariant(qint64(v.toBool() ? 1 : 0));
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        badValue(f, v, table);
    return QVariant(qint64(d != 0.0 ? 1 : 0));
}

// Gathers a date and a time from any accepted input, then writes only the part the field kind
// keeps. A QDate gets midnight and a QTime gets zeroDate(), so either can fill a DateTime field.
// Text for a Time field may be a bare time or a full date-time whose time is kept.
QVariant temporalToStorage(const TFieldDef &f, const QVariant &v, const QString &table)
{
    QDate d;
    QTime t;
    switch (v.typeId()) {
    case QMetaType::QDate:
        d = v.toDate();
        t = QTime(0, 0);
        break;
    case QMetaType::QTime:
        d = zeroDate();
        t = v.toTime();
        break;
    case QMetaType::QDateTime: {
        // Wall-clock fields as the caller holds them; never converted between zones.
        const QDateTime dt = v.toDateTime();
        d = dt.date();
        t = dt.time();
        break;
    }
    default: {
        if (!isTextual(v))
            badValue(f, v, table);
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        if (f.kind == FieldKind::Time) {
            t = parseTime(s);
            if (!t.isValid()) {
                const QDateTime dt = parseDateTime(s);
                t = dt.time();
            }
            d = zeroDate();
        } else {
            const QDateTime dt = parseDateTime(s);
            d = dt.date();
            t = dt.time();
        }
        // Only the parts the kind keeps must be valid: a Date field ignores a missing time, and a
        // Time field a missing date.
        if ((f.kind != FieldKind::Time && !d.isValid()) || (f.kind != FieldKind::Date && !t.isValid()))
            badValue(f, v, table);
    }
    }
    switch (f.kind) {
    case FieldKind::Date: return d.isValid() ? QVariant(d.toString(QLatin1String(kDateFmt))) : QVariant();
    case FieldKind::Time: return t.isValid() ? QVariant(t.toString(QLatin1String(kTimeFmt))) : QVariant();
    // A DateTime field needs both parts. An invalid part coming from a QDate or QDateTime input
    // gives null rather than an error.
    default:
        if (!d.isValid() || !t.isValid())
            return {};
        return QVariant(QDateTime(d, t, Qt::UTC).toString(QLatin1String(kDateTimeFmt)));
    }
}

// The readers below take the text as UTF-16 or as UTF-8: the form is ASCII only, so both read a
// text the same way.
template <typename Char>
QDate isoDate(const Char *p, qsizetype size)
{
    // Exact form yyyy-MM-dd. QDate then turns out-of-range values such as month 13 into an invalid
    // date.
    if (size != 10 || code(p[4]) != '-' || code(p[7]) != '-')
        return {};
    const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d);
}

template <typename Char>
QTime isoTime(const Char *p, qsizetype size)
{
    // Exact form HH:mm:ss.zzz; hour 24 or minute 60 make the QTime invalid.
    if (size != 12 || code(p[2]) != ':' || code(p[5]) != ':' || code(p[8]) != '.')
        return {};
    const int h = digits(p, 2), m = digits(p + 3, 2), sec = digits(p + 6, 2), ms = digits(p + 9, 3);
    if (h < 0 || m < 0 || sec < 0 || ms < 0)
        return {};
    return QTime(h, m, sec, ms);
}

} // namespace

QDate readIsoDate(QStringView s) { return isoDate(s.constData(), s.size()); }
QTime readIsoTime(QStringView s) { return isoTime(s.constData(), s.size()); }

// Reads the stored forms straight from the engine's UTF-8 bytes. An invalid result means the text
// is not in that form, or the kind has none, and the caller falls back to fromStorage.
QVariant fromIsoText(FieldKind kind, QByteArrayView utf8)
{
    const char *p = utf8.data();
    switch (kind) {
    case FieldKind::Date: {
        // As parseDate: the first ten characters.
        const QDate d = isoDate(p, std::min<qsizetype>(utf8.size(), 10));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldKind::Time: {
        const QTime t = isoTime(p, utf8.size());
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldKind::DateTime: {
        // Only the exact 23-byte stored form is read here; anything else gives an invalid result.
        if (utf8.size() != 23 || p[10] != ' ')
            return {};
        const QDate d = isoDate(p, 10);
        const QTime t = isoTime(p + 11, 12);
        return d.isValid() && t.isValid() ? QVariant(QDateTime(d, t, Qt::UTC)) : QVariant();
    }
    default: return {};
    }
}

// Specific constraint codes are matched first. After that the low byte, the primary code of an
// extended result code, tells busy or locked apart from every other failure.
int errorCodeFor(int code)
{
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID: return DbErr::keyViolation;
    case SQLITE_CONSTRAINT_NOTNULL: return DbErr::requiredField;
    default: break;
    }
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DbErr::locked;
    default: return DbErr::sqlError;
    }
}

// The date stored with a QTime value, and the date part of zeroDateTime.
QDate zeroDate() { return QDate(1899, 12, 30); }
QDateTime zeroDateTime() { return QDateTime(zeroDate(), QTime(0, 0), Qt::UTC); }

// kindFromDeclared reads these names back. INTEGER is told apart as AutoInc only by
// fieldFromDeclared.
QString declaredType(const TFieldDef &f)
{
    switch (f.kind) {
    case FieldKind::SmallInt: return QStringLiteral("SMALLINT");
    case FieldKind::Integer: return QStringLiteral("INT");
    case FieldKind::AutoInc: return QStringLiteral("INTEGER");
    case FieldKind::String: return QStringLiteral("VARCHAR(%1)").arg(f.size);
    case FieldKind::Boolean: return QStringLiteral("BOOLEAN");
    case FieldKind::Date: return QStringLiteral("DATE");
    case FieldKind::Time: return QStringLiteral("TIME");
    case FieldKind::DateTime: return QStringLiteral("DATETIME");
    case FieldKind::Float: return QStringLiteral("FLOAT");
    case FieldKind::Memo: return QStringLiteral("MEMOTEXT(%1)").arg(f.size);
    }
    return QStringLiteral("TEXT");
}

FieldKind kindFromDeclared(const QString &declType, int *size)
{
    // The leading letters are the base type and an optional (n) after them is the size.
    // "VARCHAR(40)" gives String of size 40, and "DOUBLE PRECISION" gives the base DOUBLE.
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z]+)\\s*(?:\\(\\s*(\\d+)\\s*\\))?"));
    const auto m = re.match(declType);
    const QString base = m.hasMatch() ? m.captured(1).toUpper() : QString();
    const int n = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
    if (size)
        *size = n;
    if (base == QLatin1String("SMALLINT"))
        return FieldKind::SmallInt;
    if (base == QLatin1String("INT") || base == QLatin1String("INTEGER"))
        return FieldKind::Integer;
    if (base == QLatin1String("VARCHAR"))
        return FieldKind::String;
    if (base == QLatin1String("BOOLEAN"))
        return FieldKind::Boolean;
    if (base == QLatin1String("DATE"))
        return FieldKind::Date;
    if (base == QLatin1String("TIME"))
        return FieldKind::Time;
    if (base == QLatin1String("DATETIME"))
        return FieldKind::DateTime;
    // Checked before the generic INT test below, after which any base containing INT, such as
    // BIGINT, reads as Integer.
    if (base == QLatin1String("FLOAT") || base.contains(QLatin1String("REAL")) || base.contains(QLatin1String("DOUB")))
        return FieldKind::Float;
    if (base == QLatin1String("MEMOTEXT"))
        return FieldKind::Memo;
    if (base.contains(QLatin1String("INT")))
        return FieldKind::Integer;
    // Unrecognised or empty types read as String, sized 255 when no size was declared.
    if (size && *size == 0)
        *size = 255;
    return FieldKind::String;
}

TFieldDef fieldFromDeclared(const QString &name, const QString &declType, bool notNull, bool primaryKey)
{
    TFieldDef f;
    f.name = name;
    f.kind = kindFromDeclared(declType, &f.size);
    // Only a primary key declared exactly as INTEGER becomes AutoInc; "INT" stays Integer,
    // matching what declaredType writes.
    if (primaryKey && declType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
        f.kind = FieldKind::AutoInc;
    f.required = notNull && f.kind != FieldKind::AutoInc;
    return f;
}

QVariant toStorage(const TFieldDef &f, const QVariant &v, const QString &table)
{
    // Null in gives null out for every kind, before any kind-specific check.
    if (!v.isValid() || v.isNull())
        return {};
    switch (f.kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::AutoInc: return integerToStorage(f, v, table);
    case FieldKind::String: {
        QString s = v.toString();
        // A positive size cuts longer text to that length. Empty text is stored as null, as is
        // empty Memo text, which is never cut.
        if (f.size > 0 && s.size() > f.size)
            s.truncate(f.size);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldKind::Memo: {
        const QString s = v.toString();
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldKind::Boolean: return booleanToStorage(f, v, table);
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: return temporalToStorage(f, v, table);
    // Text must parse as a double, or badValue is raised; blank text gives null. Other values must
    // convert and be finite.
    case FieldKind::Float: {
        if (isTextual(v)) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (!ok)
                badValue(f, v, table);
            return QVariant(d);
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            badValue(f, v, table);
        return QVariant(d);
    }
    }
    return {};
}

// The same bounds integerToStorage enforces when writing.
bool fitsIntegerField(FieldKind kind, qint64 n)
{
    const qint64 lo = kind == FieldKind::SmallInt ? -32768 : -2147483648LL;
    const qint64 hi = kind == FieldKind::SmallInt ? 32767 : 2147483647LL;
    return n >= lo && n <= hi;
}

QVariant fromStorage(FieldKind kind, const QVariant &raw)
{
    // The storage engine's integers come as they are read, every row: taken without the general
    // conversion.
    const bool stored64 = raw.typeId() == QMetaType::LongLong;
    // A stored qint64 skips the null test and is later read straight from constData; any other
    // null or invalid value gives null.
    if (!stored64 && (!raw.isValid() || raw.isNull()))
        return {};
    switch (kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::AutoInc: {
        // A value wider than the field (written by an older program or another tool) does not
        // convert, and reads as empty rather than as some other number.
        bool ok = stored64;
        const qint64 n = stored64 ? *static_cast<const qint64 *>(raw.constData()) : raw.toLongLong(&ok);
        return ok && fitsIntegerField(kind, n) ? QVariant(int(n)) : QVariant();
    }
    case FieldKind::Boolean: {
        bool ok = false;
        // Numbers, including numeric text such as "1", decide by being non-zero. Otherwise only
        // true or false text, in any case, is read.
        const qint64 n = raw.toLongLong(&ok);
        if (ok)
            return QVariant(n != 0);
        const QString s = raw.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QVariant(false);
        return {};
    }
    case FieldKind::Date: {
        const QDate d = parseDate(raw.toString());
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldKind::Time: {
        QTime t = parseTime(raw.toString());
        // A time stored inside date-time text still yields its time.
        if (!t.isValid())
            t = parseDateTime(raw.toString()).time();
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldKind::DateTime: {
        const QDateTime dt = parseDateTime(raw.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldKind::Float: {
        bool ok = false;
        const double d = raw.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    // Always a string; a null raw has already returned null above.
    case FieldKind::String:
    case FieldKind::Memo: return QVariant(raw.toString());
    }
    return {};
}

// Text for showing a value: times and date-times drop milliseconds, booleans read True or False,
// and floats use up to 15 significant digits. An invalid value gives empty text.
QString displayText(FieldKind kind, const QVariant &v)
{
    if (!v.isValid())
        return {};
    switch (kind) {
    case FieldKind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Date: return v.toDate().toString(QLatin1String(kDateFmt));
    case FieldKind::Time: return v.toTime().toString(QLatin1String("HH:mm:ss"));
    case FieldKind::DateTime: return v.toDateTime().toString(QLatin1String("yyyy-MM-dd HH:mm:ss"));
    case FieldKind::Float: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

} // namespace StoreValues
