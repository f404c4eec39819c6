#pragma once
// Short reads and writes of a dataset's current row by a field of the schema (Tbl::<table>::<field>),
// for the units that walk the live tables field by field. A field is named only through the schema's
// constants, so a name the schema does not know stops the build.
#include "KuvTables.h"
#include "tablestore/TableStore.h"

namespace FieldAccess {
inline TField Fld(TDataSet &t, const TSchemaField &f) { return t.fieldByName(f); }
inline int Int(TDataSet &t, const TSchemaField &f) { return t.fieldByName(f).asInteger(); }
inline QString Str(TDataSet &t, const TSchemaField &f) { return t.fieldByName(f).asString(); }
inline void Set(TDataSet &t, const TSchemaField &f, const QVariant &v) { t.fieldByName(f).setValue(v); }
} // namespace FieldAccess
