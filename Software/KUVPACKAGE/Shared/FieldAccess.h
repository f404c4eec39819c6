#pragma once
// Short reads and writes of the current row of a typed dataset (or row view) by a field of the
// schema (Tbl::<table>::<field>), for the units that walk the live tables field by field. A field
// is named only through the schema's constants, and only one of the dataset's own tables: a name
// the schema does not know, or a field of another table, stops the build.
#include "TypedTables.h"

#include <type_traits>

namespace FieldAccess {
template <class DS, class U>
requires KuvTypedRow<std::remove_cvref_t<DS>> TField Fld(DS &&t, const TTableField<U> &f) { return t.fieldByName(f); }
template <class DS, class U>
requires KuvTypedRow<std::remove_cvref_t<DS>>
int Int(DS &&t, const TTableField<U> &f) { return t.fieldByName(f).asInteger(); }
template <class DS, class U>
requires KuvTypedRow<std::remove_cvref_t<DS>> QString Str(DS &&t, const TTableField<U> &f)
{
    return t.fieldByName(f).asString();
}
template <class DS, class U>
requires KuvTypedRow<std::remove_cvref_t<DS>>
void Set(DS &&t, const TTableField<U> &f, const QVariant &v) { t.fieldByName(f).setValue(v); }

} // namespace FieldAccess
