#include "KeyedRow.h"

#include <algorithm>

namespace KeyedRows {

QStringList PrimaryKeyFields(const TTable &t)
{
    for (const TIndexDef &index : t.indexDefs())
        if (index.primary)
            return index.fields;
    // A table without a primary index is told apart by every field it has.
    QStringList all;
    for (const TFieldDef &f : t.def().fields)
        all << f.name;
    return all;
}

void UseKeyOrder(TTable &t)
{
    for (const TIndexDef &index : t.indexDefs())
        if (index.primary)
            return;
    t.setIndexFieldNames(PrimaryKeyFields(t).join(QLatin1Char(';')));
}

std::vector<QVariant> StoredValues(TTable &t)
{
    // Calculated fields follow the table's own: only what is stored tells whether a row changed.
    const int stored = int(t.def().fields.size());
    std::vector<QVariant> values;
    values.reserve(size_t(stored));
    for (int i = 0; i < stored; ++i)
        values.push_back(t.fieldValue(i));
    return values;
}

bool Holds(TTable &t, const std::vector<QVariant> &values) { return StoredValues(t) == values; }

} // namespace KeyedRows
