#pragma once
// Rows of Optie.DB as a form read them, kept by their full key (option number, field number). A
// setting is written back only while its row holds what the form read, so a value that another
// program (the engine, a second console) stored meanwhile is never overwritten unseen: the write is
// refused (ERowGone, ERowChanged) and the form shows what is there now. A row that was missing when
// read is kept as missing, and a write adds it.
//
//     TOptieRows rows;
//     rows.Read(db, {{OC::Printer, OC::PrinterOn}});
//     rows.Write(db, {OC::Printer, OC::PrinterOn}, {1, QStringLiteral("lpt1:")});

#include "KeyedRow.h"
#include "OptieRow.h"

#include <QString>

#include <compare>
#include <map>
#include <optional>
#include <vector>

class TOptieRows {
public:
    struct TKey {
        int option = 0;
        int field = 0;
        auto operator<=>(const TKey &) const = default;
    };
    // What a write puts in a row: a column without a value keeps what it holds.
    struct TValue {
        std::optional<int> numeric;
        std::optional<QString> alpha;
        bool operator==(const TValue &) const = default;
    };

    // Reads the rows under the keys as they are now; what was read of other keys stays.
    void Read(TDatabase &db, const std::vector<TKey> &keys);
    // The row as read; nothing when it was missing.
    std::optional<TOptieRow> Shown(TKey key) const;
    // Throws ERowGone or ERowChanged unless the row under the key is as read (a missing one still
    // missing). A key never read is taken as it is.
    void Verify(TDatabase &db, TKey key) const;
    // Writes the value into the row under the key, adding the row when it is missing, when the row
    // is as read (else throws as Verify, and writes nothing); a row that already holds the value is
    // left as it is. In the caller's transaction when one is open. What is stored is then what was
    // read.
    void Write(TDatabase &db, TKey key, const TValue &value);
    // Adds the row with the value only when no row has the key; a row that exists is left alone.
    void Ensure(TDatabase &db, TKey key, const TValue &value);

private:
    std::map<TKey, std::optional<TOptieRow>> m_read;
};
