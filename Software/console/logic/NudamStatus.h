#pragma once
// What the NuDam module status shows of a location, without widgets: the layout of its module's
// model, the descriptions of the location's alarms beside the inputs, and which inputs LDD reports
// active.

#include "KuvTables.h"
#include "TypedTables.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace NudamStatus {

// The LEDs the form has, one more than the widest module shows.
constexpr int kLeds = 17;

// How a model is shown: its inputs and the form's heights for them.
struct TLayout {
    int inputs = 0;
    int formHeight = 0;
    int panelHeight = 0;
    int gridHeight = 0;
    int gridRows = 0;
    int fixedRows = 0;
};
// Models 6052 and 3420 show 8 inputs, model 6053 shows 16; another model has no layout.
std::optional<TLayout> LayoutFor(int model);

// Whether LED `led` (1 to 17) is lit: bit led - 1 of LDD.
bool LedOn(quint32 ldd, int led);

// The module of a location as ND_Mod.DB holds it now.
struct TModule {
    int model = 0;
    quint32 ldd = 0;
};
std::optional<TModule> FindModule(TDatabase &db, int location);

// The locations by name, as the form's chooser lists them.
struct TLocation {
    int code = 0;
    QString naam;
};
std::vector<TLocation> Locations(TDatabase &db);
// The name of the location with this code; nothing when no location has it (any more).
std::optional<QString> LocationName(TDatabase &db, int code);

// The descriptions of the location's alarms 1 to `inputs`, empty where no alarm has that code.
QStringList Descriptions(TDatabase &db, int location, int inputs);

} // namespace NudamStatus
