#include "NudamStatus.h"

#include "FieldAccess.h"
#include "NdModRow.h"

using namespace FieldAccess;

std::optional<NudamStatus::TLayout> NudamStatus::LayoutFor(int model)
{
    switch (model) {
    case 6052:
    case 3420: return TLayout{8, 325, 145, 129, 10, 9};
    case 6053: return TLayout{16, 470, 290, 258, 18, 17};
    default: return std::nullopt;
    }
}

bool NudamStatus::LedOn(quint32 ldd, int led) { return led >= 1 && led <= 32 && (ldd >> (led - 1)) & 1U; }

std::optional<NudamStatus::TModule> NudamStatus::FindModule(TTableOf<Tbl::ND_Mod> &modules, int location)
{
    if (!modules.active())
        modules.open();
    if (!modules.findKey({location}))
        return std::nullopt;
    const TNdModRow m = TNdModRow::Read(modules);
    return TModule{m.model.value_or(0), quint32(m.ldd.value_or(0))};
}

QStringList NudamStatus::Descriptions(TDatabase &db, int location, int inputs)
{
    TTableOf<Tbl::Alarm> alarms(&db);
    alarms.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    alarms.open();
    QStringList texts;
    for (int code = 1; code <= inputs; ++code)
        texts << (alarms.findKey({location, code}) ? Str(alarms, Tbl::Alarm::Omschrijving) : QString());
    return texts;
}
