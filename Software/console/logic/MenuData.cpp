/*
 * Small reads of the tables for the main window, each through a cursor made for that call only.
 * The one exception is ShowImportedRows, which refreshes the data module's own location and alarm
 * views.
 */
#include "MenuData.h"

#include "KUV_DM.h"
#include "KuvTables.h"
#include "OptionCatalogue.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <initializer_list>

namespace MenuData {

std::optional<int> SpeechOnFlag(TDatabase &db)
{
    TTableOf<Tbl::Optie> optie(&db);
    using OC = OptionCatalogue;
    return OC::FindNumeric(optie, OC::SpeechOn, OC::SpeechOnFlag, OC::Console);
}

bool HasMemberships(TDatabase &db)
{
    TTableOf<Tbl::Servkrs> members(&db);
    members.open();
    return !members.isEmpty();
}

bool HasNudamModules(TDatabase &db)
{
    TTableOf<Tbl::ND_Mod> modules(&db);
    modules.open();
    return !modules.isEmpty();
}

int FirstServiceGroup(TDatabase &db)
{
    TTableOf<Tbl::Servgrp> groups(&db);
    groups.open();
    groups.first();
    // Takes the first row in the cursor's order, or 0 when there is no row.
    return groups.eof() ? 0 : groups.value(Tbl::Servgrp::ServiceGroepNummer).toInt();
}

void ShowImportedRows(TdmKuv &dm)
{
    // Only views that are open are refreshed; a closed view is left as it is.
    for (TTable *view : std::initializer_list<TTable *>{dm.tblLokatie, dm.tblAlarm})
        if (view->active())
            view->refresh();
}

} // namespace MenuData
