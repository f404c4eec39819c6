/*
 * Reads the live status lines that the status list and floor plans show, and carries out the
 * operator's resets on the rows that were read. ReadLines sorts the rows and looks up their names
 * in cursors of its own. The reset methods take the rows the operator saw, kept by key, rather
 * than reading the table again, so a row the engine writes later is not swept up. ResetAll and
 * DeleteRows each make their changes in a single write transaction.
 */
#include "StatusResets.h"

#include "OptionCatalogue.h"
#include "tablestore/TWriteTransaction.h"

#include <algorithm>
#include <tuple>

using St = Tbl::statalrm;

namespace {

// A name by its key in a cursor of its own; empty when there is none.
template <class Table>
QString NameOf(TTableOf<Table> &t, const QVariantList &key, TTableField<Table> field)
{
    // If the key is not found, the cursor's field is never read, so a missing alarm or location
    // gives an empty name and not a stale one.
    return t.findKey(key) ? t.value(field).toString() : QString();
}

} // namespace

std::vector<TStatusLine> TStatusResets::ReadLines(TDatabase &db)
{
    // The engine's writes since the last look count.
    db.checkForChanges();
    // The sort is stable, so rows with the same location, alarm and number keep the order in which
    // they were read.
    auto rows = TKeyedRow<St>::All(db, Tbl::Eq(St::StatRec, 1));
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return std::tuple(a.Int(St::Locatie), a.Int(St::Alarm), a.Int(St::AlarmVolgNr)) <
            std::tuple(b.Int(St::Locatie), b.Int(St::Alarm), b.Int(St::AlarmVolgNr));
    });
    TTableOf<Tbl::Alarm> alarms(&db);
    alarms.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    alarms.open();
    TTableOf<Tbl::Lokatie> locations(&db);
    locations.open();
    std::vector<TStatusLine> lines;
    lines.reserve(rows.size());
    for (auto &row : rows) {
        const QString alarm = NameOf(alarms, {row.Value(St::Locatie), row.Value(St::Alarm)}, Tbl::Alarm::Omschrijving);
        const QString location = NameOf(locations, {row.Value(St::Locatie)}, Tbl::Lokatie::Naam);
        const QString own = row.Text(St::OIText);
        // Own text that is only blanks counts as no text; for example, location "Hal" and alarm
        // "Brand" give "Hal.Brand".
        QString bericht = !own.trimmed().isEmpty() ? own : location.trimmed() + QLatin1Char('.') + alarm.trimmed();
        lines.push_back({std::move(row), alarm, std::move(bericht)});
    }
    return lines;
}

bool TStatusResets::ResetPanelsShown(TDatabase &db)
{
    using OC = OptionCatalogue;
    TTableOf<Tbl::Optie> optie(&db);
    optie.open();
    const auto flag = OC::FindNumeric(optie, OC::IdleLogout, OC::IdleResetPanels, OC::Console);
    // If the option row is missing, panels are shown; a value of 0 or below hides them.
    return !flag || *flag > 0;
}

void TStatusResets::ResetRow(TDatabase &db, const TKeyedRow<St> &shown) { shown.Write(db, {{St::StatRec, 0}}); }

int TStatusResets::ResetAll(TDatabase &db, const std::vector<TKeyedRow<St>> &shown)
{
    TWriteTransaction write(db);
    int deleted = 0;
    for (const auto &row : shown) {
        // A row for which Reread finds nothing is skipped. A row is also kept when its status is 2
        // or lower and its record status is not 0, so status 2 with record 1 stays. Status 3 goes,
        // and so does status 1 with record 0.
        const auto now = row.Reread(db);
        if (!now || (now->Int(St::StatMeld) <= kFirstFinished && now->Int(St::StatRec) != 0))
            continue;
        now->Delete(db);
        ++deleted;
    }
    // Only rows deleted before this commit count in the returned number.
    write.commit();
    return deleted;
}

void TStatusResets::DeleteRows(TDatabase &db, const std::vector<TKeyedRow<St>> &shown)
{
    TWriteTransaction write(db);
    for (const auto &row : shown)
        row.Delete(db);
    write.commit();
}
