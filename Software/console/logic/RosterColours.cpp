/*
 * Reads the roster chart colours from the options cursor the caller passes. Each colour is looked
 * up by an option and field number pair and converted from its stored blue-green-red number. When
 * the row is missing or its numeric field holds nothing, the built-in number is used instead. Each
 * lookup repositions the caller's cursor.
 */
#include "RosterColours.h"

#include "KuvTables.h"
#include "OptieRow.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <optional>

namespace {

struct TDefault {
    int option, field, colour;
};

// Colour numbers are stored blue-green-red, as the options form writes them.
QColor FromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// A row that is found but whose numeric field is empty falls back to the default, just as a
// missing row does.
QColor Read(TTableOf<Tbl::Optie> &options, const TDefault &d)
{
    const std::optional<int> stored =
        options.findKey({d.option, d.field}) ? TOptieRow::Read(options).dataVeldNummeriek : std::nullopt;
    return FromBgr(stored.value_or(d.colour));
}

} // namespace

TRosterColours TRosterColours::Load(TTableOf<Tbl::Optie> &options)
{
    // Row 0 feeds the first duty line and row 1 the second, and the column index is the TKind
    // value. Example: an option stored as 0x123456 becomes QColor(0x56, 0x34, 0x12).
    const TDefault lines[2][3] = {{{11, 1, 0x0000FF}, {12, 1, 0xBBBBFF}, {13, 1, 0x008000}},
                                  {{11, 2, 0x0079F2}, {12, 2, 0x9FCFFF}, {13, 2, 0xA00000}}};
    TRosterColours colours;
    for (int kind = 0; kind < 3; ++kind) {
        colours.first[kind] = Read(options, lines[0][kind]);
        colours.second[kind] = Read(options, lines[1][kind]);
    }
    colours.back = Read(options, {17, 1, 0xF4FFFE});
    colours.pyjamas = Read(options, {17, 2, 0xCCF9F7});
    return colours;
}

TRosterColours TRosterColours::Load(TDatabase &db)
{
    TTableOf<Tbl::Optie> options(&db);
    options.open();
    return Load(options);
}
