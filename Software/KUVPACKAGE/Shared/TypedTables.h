#pragma once
// Datasets of the table store that know their tables. A TTableOf<Tbl::Alarm> opens Alarm.DB by the
// schema's own file name and answers only the fields of Tbl::Alarm (and of the calculated fields
// its view carries); a TQueryOf<Tbl::Alarm, Tbl::Lokatie> answers the fields of the tables its SQL
// reads. A field of any other table stops the build, where before it read the wrong column, or
// nothing, in a running program.
//
// Code that walks rows in a function of its own takes the typed dataset, or a TRowOf<Tbl::X> made
// from one. A plain TDataSet becomes a typed row only through TRowOf<...>::Assume, which says in the
// code that the caller vouches for the table.

#include "KuvTables.h"
#include "tablestore/TableStore.h"

#include <type_traits>

// Whether Table is one of Tables.
template <class Table, class... Tables>
inline constexpr bool KuvTableAmong = (std::is_same_v<Table, Tables> || ...);

// The typed field access every typed dataset and row view shares. It hides the dataset's access by
// bare name, so nothing reaches a field past the check; Untyped() is the one way round it, for the
// rare generic code (copying every field by its definition).
template <class Base, class... Tables>
class TTypedFields : public Base {
public:
    using Base::Base;
    // Marks a typed dataset (KuvTypedRow).
    struct FieldTables { };

    template <class U>
    TField fieldByName(const TTableField<U> &f)
    {
        static_assert(KuvTableAmong<U, Tables...>, "the field belongs to a table this dataset does not read");
        return Base::fieldByName(f.Name());
    }
    template <class U>
    TField findField(const TTableField<U> &f)
    {
        static_assert(KuvTableAmong<U, Tables...>, "the field belongs to a table this dataset does not read");
        return Base::findField(f.Name());
    }
    template <class U>
    int fieldIndex(const TTableField<U> &f) const
    {
        static_assert(KuvTableAmong<U, Tables...>, "the field belongs to a table this dataset does not read");
        return Base::fieldIndex(f.Name());
    }
    template <class U>
    QVariant value(const TTableField<U> &f)
    {
        return fieldByName(f).value();
    }
    template <class U>
    void setValue(const TTableField<U> &f, const QVariant &v)
    {
        fieldByName(f).setValue(v);
    }

    Base &Untyped() { return *this; }
    const Base &Untyped() const { return *this; }
};

// A table of the schema, with the calculated fields of Calc (Tbl::Calc::X) when its view has them.
template <class Table, class... Calc>
class TTableOf : public TTypedFields<TTable, Table, Calc...> {
public:
    explicit TTableOf(TDatabase *db = nullptr) : TTypedFields<TTable, Table, Calc...>(db, Table::Table) { }
};

// A query whose SQL reads the tables Tables; its result answers their fields.
template <class... Tables>
class TQueryOf : public TTypedFields<TQuery, Tables...> {
public:
    explicit TQueryOf(TDatabase *db = nullptr, const QString &sql = {}) : TTypedFields<TQuery, Tables...>(db, sql) { }
};

// A table of the schema read straight through (see TTableReader).
template <class Table>
class TTableReaderOf : public TTypedFields<TTableReader, Table> {
public:
    explicit TTableReaderOf(TDatabase *db = nullptr) : TTypedFields<TTableReader, Table>(db, Table::Table) { }
};

// Rows appended to a table of the schema (see TTableAppender).
template <class Table>
class TTableAppenderOf : public TTypedFields<TTableAppender, Table> {
public:
    explicit TTableAppenderOf(TDatabase *db = nullptr) : TTypedFields<TTableAppender, Table>(db, Table::Table) { }
};

// The current row of a dataset that reads Tables, for a function that reads or writes fields of a
// row it is handed. Made from any typed dataset that reads at least those tables.
template <class... Tables>
class TRowOf {
public:
    // Marks a typed row (KuvTypedRow).
    struct FieldTables { };

    template <class Base, class... Read>
    requires(KuvTableAmong<Tables, Read...> &&...) TRowOf(TTypedFields<Base, Read...> &ds)
        : m_ds(&ds) // NOLINT(google-explicit-constructor): a view of it
    { }
    // A narrower view of a wider one.
    template <class... Wider>
    requires(KuvTableAmong<Tables, Wider...> &&...) TRowOf(const TRowOf<Wider...> &row)
        : m_ds(&row.DataSet()) // NOLINT(google-explicit-constructor)
    { }

    // A plain dataset taken on the caller's word that it reads Tables.
    static TRowOf Assume(TDataSet &ds) { return TRowOf(&ds); }

    template <class U>
    TField fieldByName(const TTableField<U> &f) const
    {
        static_assert(KuvTableAmong<U, Tables...>, "the field belongs to a table this row does not read");
        return m_ds->fieldByName(f.Name());
    }
    template <class U>
    TField findField(const TTableField<U> &f) const
    {
        static_assert(KuvTableAmong<U, Tables...>, "the field belongs to a table this row does not read");
        return m_ds->findField(f.Name());
    }
    template <class U>
    QVariant value(const TTableField<U> &f) const
    {
        return fieldByName(f).value();
    }
    template <class U>
    void setValue(const TTableField<U> &f, const QVariant &v) const
    {
        fieldByName(f).setValue(v);
    }

    TDataSet &DataSet() const { return *m_ds; }

private:
    explicit TRowOf(TDataSet *ds) : m_ds(ds) { }
    TDataSet *m_ds;
};

// Whether T is a typed dataset or row view (the field helpers take nothing else).
template <class T>
concept KuvTypedRow = requires
{
    typename T::FieldTables;
};
