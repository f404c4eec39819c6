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

#include <initializer_list>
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

// A record filter over the fields of Table, built from the schema's fields: Tbl::Eq(field, value)
// and its kin, joined with &&. A table takes only a filter over its own fields.
template <class Table>
class TFilterOf {
public:
    TFilterOf(const TTableField<Table> &field, const char *op, const QVariant &value)
        : m_text(KuvFilterTerm(field, op, value))
    { }
    QString Text() const { return m_text; }
    friend TFilterOf operator&&(TFilterOf a, const TFilterOf &b)
    {
        a.m_text += QLatin1String(" and ") + b.m_text;
        return a;
    }

private:
    // The store's filter text for one term: the name quoted, a text constant in single quotes (a
    // quote in it doubled), any other constant as its own text.
    static QString KuvFilterTerm(const TSchemaField &field, const char *op, const QVariant &value)
    {
        QString name = field.Name();
        QString constant;
        if (value.typeId() == QMetaType::QString)
            constant = QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QLatin1String("''")) +
                QLatin1Char('\'');
        else if (value.typeId() == QMetaType::Bool)
            constant = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else
            constant = value.toString();
        return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1String("\" ") +
            QLatin1String(op) + QLatin1Char(' ') + constant;
    }
    QString m_text;
};

namespace Tbl {
template <class T>
TFilterOf<T> Eq(const TTableField<T> &f, const QVariant &v)
{
    return {f, "=", v};
}
template <class T>
TFilterOf<T> Ne(const TTableField<T> &f, const QVariant &v)
{
    return {f, "<>", v};
}
template <class T>
TFilterOf<T> Lt(const TTableField<T> &f, const QVariant &v)
{
    return {f, "<", v};
}
template <class T>
TFilterOf<T> Le(const TTableField<T> &f, const QVariant &v)
{
    return {f, "<=", v};
}
template <class T>
TFilterOf<T> Gt(const TTableField<T> &f, const QVariant &v)
{
    return {f, ">", v};
}
template <class T>
TFilterOf<T> Ge(const TTableField<T> &f, const QVariant &v)
{
    return {f, ">=", v};
}
} // namespace Tbl

// A table of the schema, with the calculated fields of Calc (Tbl::Calc::X) when its view has them.
// Its locate, index order and filter take fields of Table itself; a field of another table, or a
// name given as text, stops the build. Code that puts back a view's order or filter as it found
// them keeps them with keptView() and puts them back with restoreView(): no name passes through
// its hands.
template <class Table, class... Calc>
class TTableOf : public TTypedFields<TTable, Table, Calc...> {
public:
    using Fields = std::initializer_list<TTableField<Table>>;

    explicit TTableOf(TDatabase *db = nullptr) : TTypedFields<TTable, Table, Calc...>(db, Table::Table) { }

    template <class U>
    void setIndexName(const TTableIndex<U> &index)
    {
        static_assert(std::is_same_v<U, Table>, "the index belongs to a table this dataset does not read");
        TTable::setIndexName(index.Name());
    }

    template <class U>
    bool locate(const TTableField<U> &field, const QVariantList &values, LocateOptions options = {})
    {
        static_assert(std::is_same_v<U, Table>, "the field belongs to a table this dataset does not read");
        return TTable::locate(field.Name(), values, options);
    }
    bool locate(Fields fields, const QVariantList &values, LocateOptions options = {})
    {
        return TTable::locate(KeysOf(fields), values, options);
    }
    template <class U>
    void setIndexFieldNames(const TTableField<U> &field)
    {
        static_assert(std::is_same_v<U, Table>, "the field belongs to a table this dataset does not read");
        TTable::setIndexFieldNames(field.Name());
    }
    // No fields: the primary index.
    void setIndexFieldNames(Fields fields) { TTable::setIndexFieldNames(KeysOf(fields)); }
    template <class U>
    void setFilter(const TFilterOf<U> &filter)
    {
        static_assert(std::is_same_v<U, Table>, "the field belongs to a table this dataset does not read");
        TTable::setFilter(filter.Text());
    }

    // The ";"-separated names the store takes for fields of Table.
    static QString KeysOf(Fields fields)
    {
        QString out;
        for (const TTableField<Table> &f : fields) {
            if (!out.isEmpty())
                out += QLatin1Char(';');
            out += f.Name();
        }
        return out;
    }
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
