#pragma once
// Short reads and writes of a view's current row by field name, for the units that walk the live
// tables field by field.
#include "tablestore/TableStore.h"

namespace FieldAccess {
inline int Int(TTable &t, const char *name) { return t.fieldByName(QLatin1String(name)).asInteger(); }
inline QString Str(TTable &t, const char *name) { return t.fieldByName(QLatin1String(name)).asString(); }
inline void Set(TTable &t, const char *name, const QVariant &v) { t.fieldByName(QLatin1String(name)).setValue(v); }
} // namespace FieldAccess
