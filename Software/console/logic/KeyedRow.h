#pragma once
// A row as a form shows it: its values, read by the table's primary key, and written back by that key
// alone. Other programs (the engine, a second console, an sqlite3 shell) change the tables while a
// form is open, so a form never writes through a shared cursor that a refresh may have moved to a
// neighbour: it keeps the key and the values it read, and a write names that key. A row that is gone,
// or that no longer holds what was read, is refused (ERowGone, ERowChanged) and nothing is written;
// the form then tells the operator and shows what is there now.
//
//     auto row = TKeyedRow<Tbl::Lokatie>::Find(db, {code});       // what the form shows
//     row = row->Write(db, {{Tbl::Lokatie::Naam, typedName}});   // refused when another program
//                                                                  // deleted or changed it since

#include "KuvTables.h"
#include "TypedTables.h"
#include "tablestore/TWriteTransaction.h"
#include "tablestore/TableStore.h"

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// A row that a form showed is no longer in its table, or no longer holds what the form read.
class ERowNotAsShown : public std::runtime_error {
public:
    ERowNotAsShown(const QString &table, const QString &why) : std::runtime_error(why.toStdString()), m_table(table) { }
    QString tableName() const { return m_table; }

private:
    QString m_table;
};
class ERowGone : public ERowNotAsShown {
public:
    explicit ERowGone(const QString &table)
        : ERowNotAsShown(table, QStringLiteral("the row was deleted by another program (%1)").arg(table))
    { }
};
class ERowChanged : public ERowNotAsShown {
public:
    explicit ERowChanged(const QString &table)
        : ERowNotAsShown(table, QStringLiteral("the row was changed by another program (%1)").arg(table))
    { }
};

namespace KeyedRows {
// The fields of the table's primary index, as the store names them.
QStringList PrimaryKeyFields(const TTable &t);
// Orders the open table by its key fields when it has no primary index (Outputs.DB), so that a row
// is found by all its fields.
void UseKeyOrder(TTable &t);
// Whether the cursor's row holds the values (by field index, the table's own fields only).
bool Holds(TTable &t, const std::vector<QVariant> &values);
std::vector<QVariant> StoredValues(TTable &t);
} // namespace KeyedRows

template <class Table>
class TKeyedRow {
public:
    using Change = std::pair<TTableField<Table>, QVariant>;
    using Changes = std::initializer_list<Change>;

    // The row under the primary key, or nothing when no row has it.
    static std::optional<TKeyedRow> Find(TDatabase &db, const QVariantList &key)
    {
        TTableOf<Table> t(&db);
        t.open();
        KeyedRows::UseKeyOrder(t);
        if (!t.findKey(key))
            return std::nullopt;
        return TKeyedRow(t);
    }
    // Every row that the filter lets through, in the primary order.
    static std::vector<TKeyedRow> All(TDatabase &db, std::optional<TFilterOf<Table>> filter = std::nullopt)
    {
        TTableOf<Table> t(&db);
        t.open();
        if (filter) {
            t.setFilter(*filter);
            t.setFiltered(true);
        }
        std::vector<TKeyedRow> rows;
        for (t.first(); !t.eof(); t.next())
            rows.push_back(TKeyedRow(t));
        return rows;
    }

    const QVariantList &Key() const { return m_key; }
    QVariant Value(TTableField<Table> field) const { return m_values.at(IndexOf(field)).second; }
    int Int(TTableField<Table> field) const { return Value(field).toInt(); }
    QString Text(TTableField<Table> field) const { return Value(field).toString(); }
    bool operator==(const TKeyedRow &other) const { return m_key == other.m_key && m_values == other.m_values; }

    // The row under the same key as it is now; nothing when it is gone.
    std::optional<TKeyedRow> Reread(TDatabase &db) const { return Find(db, m_key); }

    // Writes the changes to the row with this key when it still holds every value that was read, in
    // the caller's transaction when one is open; else throws ERowGone or ERowChanged and writes
    // nothing. A store failure leaves the row as it was and throws. The row as written.
    TKeyedRow Write(TDatabase &db, Changes changes) const { return Write(db, std::vector<Change>(changes)); }
    TKeyedRow Write(TDatabase &db, const std::vector<Change> &changes) const
    {
        TWriteTransaction transaction(db);
        TTableOf<Table> t(&db);
        t.open();
        Check(t);
        try {
            t.edit();
            for (const auto &[field, value] : changes)
                t.setValue(field, value);
            t.post();
        } catch (...) {
            t.cancel();
            throw;
        }
        TKeyedRow written(t);
        transaction.commit();
        return written;
    }
    // Deletes the row with this key when it still holds what was read; else throws as Write does.
    void Delete(TDatabase &db) const
    {
        TWriteTransaction transaction(db);
        TTableOf<Table> t(&db);
        t.open();
        Check(t);
        t.deleteRecord();
        transaction.commit();
    }
    // Throws ERowGone or ERowChanged unless the row with this key still holds what was read; for a
    // change of several tables that must start from what the form showed.
    void Verify(TDatabase &db) const
    {
        TTableOf<Table> t(&db);
        t.open();
        Check(t);
    }

private:
    explicit TKeyedRow(TTable &t)
    {
        const QStringList keys = KeyedRows::PrimaryKeyFields(t);
        for (const QString &k : keys)
            m_key << t.fieldByName(k).value();
        const std::vector<QVariant> values = KeyedRows::StoredValues(t);
        for (size_t i = 0; i < values.size(); ++i)
            m_values.emplace_back(t.fieldDef(int(i)).name, values[i]);
        m_table = t.tableName();
    }
    int IndexOf(TTableField<Table> field) const
    {
        const QString name = field.Name();
        for (size_t i = 0; i < m_values.size(); ++i)
            if (m_values[i].first.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        throw std::out_of_range("no such field: " + name.toStdString());
    }
    void Check(TTableOf<Table> &t) const
    {
        KeyedRows::UseKeyOrder(t);
        if (!t.findKey(m_key))
            throw ERowGone(m_table);
        std::vector<QVariant> values;
        values.reserve(m_values.size());
        for (const auto &named : m_values)
            values.push_back(named.second);
        if (!KeyedRows::Holds(t, values))
            throw ERowChanged(m_table);
    }

    QString m_table;
    QVariantList m_key;
    std::vector<std::pair<QString, QVariant>> m_values;
};
