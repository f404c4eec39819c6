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

void OpenByKey(TTable &t)
{
    // Opened first: a cursor knows its table's fields and indexes once it is bound to the table.
    t.open();
    const QList<TIndexDef> indexes = t.indexDefs();
    const bool primary =
        std::any_of(indexes.begin(), indexes.end(), [](const TIndexDef &index) { return index.primary; });
    if (!primary)
        t.setIndexFieldNames(PrimaryKeyFields(t).join(QLatin1Char(';')));
}

bool Holds(TTable &t, const std::vector<QVariant> &values) { return StoredValues(t) == values; }

} // namespace KeyedRows
