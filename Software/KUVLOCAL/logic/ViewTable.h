#pragma once
// What the views of the field interface's windows (the module grid's, the window Inputs') do alike
// with their tables: a work table kept open under its view's name, read afresh, its rows taken only
// when they changed, and a row found by its key for a write.

#include "tablestore/TableStore.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

#include "TypedTables.h"

// The view's work table: made on first use (named and given its order by arrange), opened when it
// is not open.
template <class T>
TTableOf<T> &ViewTable(std::unique_ptr<TTableOf<T>> &table, TDatabase &db, const QString &name,
                       const std::function<void(TTableOf<T> &)> &arrange)
{
    if (!table) {
        table = std::make_unique<TTableOf<T>>(&db);
        table->setName(name);
        arrange(*table);
    }
    if (!table->active())
        table->open();
    return *table;
}

// The table as it stands now: a row left in edit is given up first.
template <class T>
void ReadAfresh(TTableOf<T> &t)
{
    if (t.state() != DataSetState::Browse)
        t.cancel();
    t.refresh();
}

// Ends the read of the table; the rows read take the place of those held when they differ:
// whether they did.
template <class T, class TRow>
bool TakeRows(TTableOf<T> &t, std::vector<TRow> &held, std::vector<TRow> &&read)
{
    t.endRead();
    if (read == held)
        return false;
    held = std::move(read);
    return true;
}

// The row of the key, in edit, in a table opened for the write under the view's name; a row that
// is gone raises the store's "record deleted" with the text.
template <class T>
void EditRowOf(TTableOf<T> &t, const QString &name, const QVariantList &key, const QString &gone)
{
    t.setName(name);
    t.open();
    if (!t.findKey(key))
        throw EDBEngineError(DbErr::recordDeleted, gone, T::Table.FileName());
    t.edit();
}
