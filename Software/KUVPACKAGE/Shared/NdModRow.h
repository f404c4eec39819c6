#pragma once
// A module of the field network (a row of ND_Mod.DB) as typed values: the one way the field
// interface's module grid and input updates and the console's module status read a module. A field
// the row leaves empty reads as no value, so a module never read yet stays apart from one that
// read zero.

#include <QString>

#include <optional>

#include "TypedTables.h"

struct TNdModRow {
    int locationcode = 0;
    int address = 0;
    std::optional<int> model;
    std::optional<int> error; // failed polls in a row
    std::optional<qint64> data; // the inputs as last read
    std::optional<qint64> lastData; // the inputs as last reported
    std::optional<qint64> nd;
    std::optional<qint64> lnd;
    std::optional<qint64> c; // the steady count of an unchanged reading
    std::optional<int> dmmAddress;
    std::optional<qint64> portNr;
    std::optional<qint64> dd;
    std::optional<qint64> ldd; // the inputs in alarm, a bit per input
    QString values; // an analog module's readings
    QString matrix;
    std::optional<qint64> repeat; // the inputs whose alarm repeats, a bit per input

    bool operator==(const TNdModRow &) const = default;

    // The current row of a dataset over ND_Mod.DB.
    static TNdModRow Read(TRowOf<Tbl::ND_Mod> module);
};
