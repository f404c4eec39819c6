/*
 * Reads a location's NuDam module from ND_Mod, its alarm descriptions and the location names for
 * the status form. It also decodes the module's model into a layout and its LDD bits into lit
 * LEDs. Each table read opens a cursor of its own and leaves nothing open.
 */
#include "NudamStatus.h"

#include "FieldAccess.h"
#include "NdModRow.h"

using namespace FieldAccess;

std::optional<NudamStatus::TLayout> NudamStatus::LayoutFor(int model)
{
    switch (model) {
    case 6052:
    // Models 6052 and 3420 share one layout.
    case 3420: return TLayout{8, 325, 145, 129, 10, 9};
    case 6053: return TLayout{16, 470, 290, 258, 18, 17};
    default: return std::nullopt;
    }
}

// The range check comes before the shift, so no shift is ever 32 or more. With ldd 5 (binary 101),
// LED 3 tests bit 2 and is lit, and LED 2 tests bit 1 and is dark.
bool NudamStatus::LedOn(quint32 ldd, int led) { return led >= 1 && led <= 32 && (ldd >> (led - 1)) & 1U; }

std::optional<NudamStatus::TModule> NudamStatus::FindModule(TDatabase &db, int location)
{
    TTableOf<Tbl::ND_Mod> modules(&db);
    modules.open();
    if (!modules.findKey({location}))
        return std::nullopt;
    const TNdModRow m = TNdModRow::Read(modules);
    // A model or LDD missing from the row is read as 0.
    return TModule{m.model.value_or(0), quint32(m.ldd.value_or(0))};
}

QStringList NudamStatus::Descriptions(TDatabase &db, int location, int inputs)
{
    TTableOf<Tbl::Alarm> alarms(&db);
    // The index on location and alarm code lets findKey take both values at once.
    alarms.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    alarms.open();
    QStringList texts;
    for (int code = 1; code <= inputs; ++code)
        texts << (alarms.findKey({location, code}) ? Str(alarms, Tbl::Alarm::Omschrijving) : QString());
    return texts;
}

std::vector<NudamStatus::TLocation> NudamStatus::Locations(TDatabase &db)
{
    TTableOf<Tbl::Lokatie> locations(&db);
    // The index on Naam makes the list come out in name order.
    locations.setIndexFieldNames(Tbl::Lokatie::Naam);
    locations.open();
    std::vector<TLocation> list;
    for (locations.first(); !locations.eof(); locations.next())
        list.push_back({Int(locations, Tbl::Lokatie::Lokatiecode), Str(locations, Tbl::Lokatie::Naam)});
    return list;
}

std::optional<QString> NudamStatus::LocationName(TDatabase &db, int code)
{
    TTableOf<Tbl::Lokatie> locations(&db);
    locations.open();
    if (!locations.findKey({code}))
        return std::nullopt;
    return Str(locations, Tbl::Lokatie::Naam);
}
