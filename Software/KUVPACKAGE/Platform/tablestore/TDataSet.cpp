// Field handles, navigation shared by tables and queries, and the value conversions by field kind.
#include "StoreValues.h"
#include "TableStore.h"

// what() carries the message with " Table: <name>" appended only when a table name is given, while
// the message and table are also kept apart for callers that want them separately.
EDBEngineError::EDBEngineError(int code, const QString &message, const QString &tableName)
    : std::runtime_error(
          (tableName.isEmpty() ? message : message + QStringLiteral(" Table: ") + tableName).toStdString()),
      m_code(code), m_message(message), m_table(tableName)
{ }

// ---------------------------------------------------------------------------------------------
// TField

QString TField::fieldName() const { return m_ds->fieldDef(m_index).name; }
FieldKind TField::kind() const { return m_ds->fieldDef(m_index).kind; }
int TField::size() const { return m_ds->fieldDef(m_index).size; }
bool TField::isNull() const { return !m_ds->fieldValue(m_index).isValid(); }
QVariant TField::value() const { return m_ds->fieldValue(m_index); }

// Narrowed from asLargeInt, so null, float rounding and text parsing follow its rules.
int TField::asInteger() const { return int(asLargeInt()); }

qint64 TField::asLargeInt() const
{
    // A null value reads as 0 for every kind.
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    switch (kind()) {
    // Floats round to the nearest integer, e.g. 2.5 gives 3; text is trimmed and must parse whole,
    // so " 42 " gives 42 and "4x" gives 0.
    case FieldKind::Float: return qRound64(v.toDouble());
    case FieldKind::Boolean: return v.toBool() ? 1 : 0;
    case FieldKind::String:
    case FieldKind::Memo: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    default: return v.toLongLong();
    }
}

QString TField::asString() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    return StoreValues::displayText(kind(), v);
}

bool TField::asBoolean() const
{
    const QVariant v = value();
    if (!v.isValid())
        return false;
    // Text counts as true only for "true" in any case or "1" after trimming, so "TRUE" is true and
    // "yes" is false; other kinds use QVariant's own conversion.
    if (kind() == FieldKind::String || kind() == FieldKind::Memo) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
    }
    return v.toBool();
}

double TField::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0.0;
    return v.toDouble();
}

QDateTime TField::asDateTime() const
{
    const QVariant v = value();
    switch (kind()) {
    case FieldKind::Date:
        return v.isValid() ? QDateTime(v.toDate(), QTime(0, 0), Qt::UTC) : StoreValues::zeroDateTime();
    case FieldKind::Time:
        return v.isValid() ? QDateTime(StoreValues::zeroDate(), v.toTime(), Qt::UTC) : StoreValues::zeroDateTime();
    case FieldKind::DateTime: return v.isValid() ? v.toDateTime() : StoreValues::zeroDateTime();
    default: {
        if (!v.isValid())
            return StoreValues::zeroDateTime();
        const QVariant s = StoreValues::fromStorage(FieldKind::DateTime, v.toString());
        return s.isValid() ? s.toDateTime() : StoreValues::zeroDateTime();
    }
    }
}

// Both derive from asDateTime, so asDate of a Time field gives the zero date and asTime of a Date
// field gives midnight.
QDate TField::asDate() const { return asDateTime().date(); }
QTime TField::asTime() const { return asDateTime().time(); }

// Both route through the dataset, so a read-only set refuses them with readOnly.
void TField::setValue(const QVariant &v) { m_ds->setFieldValue(m_index, v); }
void TField::clear() { m_ds->setFieldValue(m_index, QVariant()); }

// ---------------------------------------------------------------------------------------------
// TDataSet

TDataSet::~TDataSet() = default;

int TDataSet::moveBy(int distance)
{
    int moved = 0;
    while (distance > 0 && !eof()) {
        next();
        if (eof())
            break;
        --distance;
        ++moved;
    }
    while (distance < 0 && !bof()) {
        prior();
        if (bof())
            break;
        ++distance;
        --moved;
    }
    return moved;
}

// Depends on recordCount, so it costs whatever counting costs for the concrete set.
bool TDataSet::isEmpty() { return recordCount() == 0; }

QStringList TDataSet::fieldNames() const
{
    QStringList out;
    for (const TFieldDef &f : m_fields)
        out << f.name;
    return out;
}

// The field machines read a dozen fields of a row at every poll. Names of another length never
// match (case folding goes character by character), so only a few fields are compared at all,
// and those nearly always spelled as the schema spells them.
int TDataSet::fieldIndex(const QString &name) const
{
    // The first match in field order wins, so of two names differing only in case the earlier
    // field is found.
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString &candidate = m_fields[i].name;
        if (candidate.size() == name.size() && (candidate == name || candidate.compare(name, Qt::CaseInsensitive) == 0))
            return i;
    }
    return -1;
}

// Unlike fieldByName this never raises: an unknown name gives a handle with index -1, whose value
// reads as null through fieldValue's range check.
TField TDataSet::findField(const QString &name) { return TField(this, fieldIndex(name)); }

TField TDataSet::fieldByName(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw EDBEngineError(DbErr::fieldNotFound, QStringLiteral("Field '%1' not found").arg(name), displayName());
    return TField(this, i);
}

TField TDataSet::field(int index)
{
    if (index < 0 || index >= m_fields.size())
        throw EDBEngineError(DbErr::fieldNotFound, QStringLiteral("Field index %1 out of range").arg(index),
                             displayName());
    return TField(this, index);
}

QVariant TDataSet::fieldValue(int index) const
{
    // With no current row every field reads as null, e.g. on an empty or closed set.
    if (!m_hasRow || index < 0 || index >= m_row.size())
        return {};
    return m_row.at(index);
}

void TDataSet::setFieldValue(int, const QVariant &)
{
    throw EDBEngineError(DbErr::readOnly, QStringLiteral("Cannot modify a read-only dataset"), displayName());
}

void TDataSet::resetCursor()
{
    m_row.clear();
    m_hasRow = false;
    m_eof = true;
    m_bof = true;
}

void TDataSet::checkActive() const
{
    if (!active())
        throw EDBEngineError(DbErr::closed, QStringLiteral("Cannot perform this operation on a closed dataset"),
                             displayName());
}
