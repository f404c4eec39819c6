#pragma once
// The logbook number counter in Instel.DB, which every program that writes the logbook shares:
// the first row holds the units (1..99), the second the hundreds (0..99), so the numbers run
// 1..9999 and none ends in 00. A number is advanced in one write transaction, so two programs
// never hand out the same number.

#include <functional>

#include "TypedTables.h"

class TInstel {
public:
    // Numbers in one round of the counter.
    static constexpr int kLogNumbersPerRound = 99 * 100;

    TInstel(TDatabase &db, TTableOf<Tbl::Instel> &instel) : m_db(db), m_instel(instel) { }

    // The next number. held(n) tells a number still in use elsewhere, which is passed over;
    // allHeld() tells that every number is in use, and then the first number is taken as it is.
    // A write that meets another program's write is tried again after a short pause, as long as
    // the transaction is this call's own; in a caller's transaction the store error goes to the
    // caller.
    int Next(const std::function<bool()> &allHeld = {}, const std::function<bool(int)> &held = {});

    // One step of the counter without a transaction of its own; makes the two rows when missing.
    int Advance();

private:
    // Drops what a failed attempt left: the row being written and this call's transaction.
    void Abandon();

    TDatabase &m_db;
    TTableOf<Tbl::Instel> &m_instel;
};
