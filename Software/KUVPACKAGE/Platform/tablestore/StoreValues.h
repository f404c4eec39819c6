#pragma once
// How each field kind is kept in the file, and the declared column types that let a table tell its
// own structure (so an old table opens with whatever structure it has).

#include "TableDef.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QVariant>

namespace StoreValues {

// The declared SQL type of a field, and back. Declared types carry the kind and size, and are
// chosen so that SQLite's column affinity never rewrites a stored value.
QString declaredType(const TFieldDef &f);
TFieldDef fieldFromDeclared(const QString &name, const QString &declType, bool notNull, bool primaryKey);
// The kind of a query result column from its declared type; String when unknown.
FieldKind kindFromDeclared(const QString &declType, int *size = nullptr);

// Typed value -> stored value. Raises EDBEngineError (badValue, minValue, maxValue) naming the table.
QVariant toStorage(const TFieldDef &f, const QVariant &v, const QString &table);
// Stored value -> typed value; a value that does not read as its kind reads as empty.
QVariant fromStorage(FieldKind kind, const QVariant &raw);
// A stored date, time or date-time in the store's own text form (UTF-8, as the storage engine holds
// it), read as fromStorage reads it for the kind; an invalid value for any other text or kind,
// which fromStorage then reads.
QVariant fromIsoText(FieldKind kind, QByteArrayView utf8);
// Whether a stored integer lies in the range of an integer field (SmallInt, Integer, AutoInc).
bool fitsIntegerField(FieldKind kind, qint64 n);
// The text of a typed value, as a field's asString gives it.
QString displayText(FieldKind kind, const QVariant &v);

// The store's error number for a failure of the storage engine, by its extended result code.
int errorCodeFor(int extendedResultCode);

// A stored date or time in the store's own text form, read without the general parser; an invalid
// value when the text is not in that form.
QDate readIsoDate(QStringView s);
QTime readIsoTime(QStringView s);

QDate zeroDate(); // 30-12-1899, what an empty date reads as
QDateTime zeroDateTime();

} // namespace StoreValues
