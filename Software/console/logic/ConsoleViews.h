#pragma once
// The types of the console's views that carry calculated fields beside their table's own, for the
// forms that hold such a view; a view of a table alone is TTableOf<Tbl::X>.

#include "KuvTables.h"
#include "TypedTables.h"

using TAlarmView = TTableOf<Tbl::Alarm, Tbl::Calc::Alarm>;
using TLogboekView = TTableOf<Tbl::Logboek, Tbl::Calc::Logboek>;
using TStatAlrmView = TTableOf<Tbl::statalrm, Tbl::Calc::statalrm>;
using TServkrsView = TTableOf<Tbl::Servkrs, Tbl::Calc::Servkrs>;
