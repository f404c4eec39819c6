/*
 * Keeps, for each full key of Optie.DB, the row a form read (or the fact that it was missing) and
 * checks writes against it. Stored finds a row by both key fields, Read fills the map with it, and
 * Verify and Write compare the row as it is now with the one kept. Put edits or inserts inside
 * PostOrCancel. Write and Ensure then store the row as written in the map, so the next write is
 * checked against that.
 */
#include "OptieRows.h"

#include "RowEdits.h"
#include "tablestore/TWriteTransaction.h"

namespace {

using O = Tbl::Optie;

// Both key fields must match; a missing row gives nothing, and that compares unequal to any row
// that was read.
std::optional<TOptieRow> Stored(TTableOf<Tbl::Optie> &optie, TOptieRows::TKey key)
{
    if (!optie.findKey({key.option, key.field}))
        return std::nullopt;
    return TOptieRow::Read(optie);
}

// A column without a value asks nothing of the row: {1, none} is held by any row whose numeric
// column is 1, whatever its text.
bool Holds(const TOptieRow &row, const TOptieRows::TValue &value)
{
    return (!value.numeric || row.dataVeldNummeriek == value.numeric) &&
        (!value.alpha || row.dataVeldAlpha == *value.alpha);
}

// exists chooses between editing the row under the cursor and inserting a new one; an insert sets
// both key fields itself, so the value cannot end up in another option's row.
void Put(TTableOf<Tbl::Optie> &optie, TOptieRows::TKey key, bool exists, const TOptieRows::TValue &value)
{
    RowEdits::PostOrCancel(optie, [&] {
        if (exists) {
            optie.edit();
        } else {
            optie.insert();
            optie.setValue(O::OptieNummer, key.option);
            optie.setValue(O::VeldNummer, key.field);
        }
        if (value.numeric)
            optie.setValue(O::DataVeldNummeriek, *value.numeric);
        if (value.alpha)
            optie.setValue(O::DataVeldAlpha, *value.alpha);
    });
}

} // namespace

// A key listed again is overwritten with its row as it is now.
void TOptieRows::Read(TDatabase &db, const std::vector<TKey> &keys)
{
    TTableOf<Tbl::Optie> optie(&db);
    optie.open();
    for (const TKey &key : keys)
        m_read[key] = Stored(optie, key);
}

std::optional<TOptieRow> TOptieRows::Shown(TKey key) const
{
    const auto read = m_read.find(key);
    // Gives nothing both for a key never read and for a row that was missing when read.
    return read == m_read.end() ? std::nullopt : read->second;
}

void TOptieRows::Verify(TDatabase &db, TKey key) const
{
    const auto read = m_read.find(key);
    if (read == m_read.end())
        return;
    TTableOf<Tbl::Optie> optie(&db);
    optie.open();
    const std::optional<TOptieRow> now = Stored(optie, key);
    // A row that was read and is now missing is gone; any other difference, including a row added
    // since a missing read, is a change.
    if (read->second && !now)
        throw ERowGone(Tbl::Optie::Table.FileName());
    if (read->second != now)
        throw ERowChanged(Tbl::Optie::Table.FileName());
}

void TOptieRows::Write(TDatabase &db, TKey key, const TValue &value)
{
    {
        // A row that holds the value already asks for no write, nor for the database's write lock.
        TTableOf<Tbl::Optie> optie(&db);
        optie.open();
        const std::optional<TOptieRow> now = Stored(optie, key);
        const auto read = m_read.find(key);
        // Taken when the row is as read (or the key was never read) and already holds the value.
        // The map is brought up to the row as it is now.
        if ((read == m_read.end() || read->second == now) && now && Holds(*now, value)) {
            m_read[key] = now;
            return;
        }
    }
    TWriteTransaction transaction(db);
    TTableOf<Tbl::Optie> optie(&db);
    optie.open();
    // Read again under the write lock, because the row may have changed after the unlocked look
    // above.
    const std::optional<TOptieRow> now = Stored(optie, key);
    const auto read = m_read.find(key);
    if (read != m_read.end() && read->second != now) {
        // A missing row that another program added with this very value asks for nothing more.
        const bool sameAdded = !read->second && now && Holds(*now, value);
        if (!sameAdded) {
            if (read->second && !now)
                throw ERowGone(Tbl::Optie::Table.FileName());
            throw ERowChanged(Tbl::Optie::Table.FileName());
        }
    }
    // A row that is as read and already holds the value is not posted again.
    if (!now || !Holds(*now, value))
        Put(optie, key, now.has_value(), value);
    // Read back after posting, so that the map holds exactly what is stored.
    const std::optional<TOptieRow> written = Stored(optie, key);
    transaction.commit();
    m_read[key] = written;
}

void TOptieRows::Ensure(TDatabase &db, TKey key, const TValue &value)
{
    TWriteTransaction transaction(db);
    TTableOf<Tbl::Optie> optie(&db);
    optie.open();
    // No comparison with what was read: any existing row, changed since the read or not, is left
    // alone.
    if (!Stored(optie, key))
        Put(optie, key, false, value);
    const std::optional<TOptieRow> written = Stored(optie, key);
    transaction.commit();
    m_read[key] = written;
}
