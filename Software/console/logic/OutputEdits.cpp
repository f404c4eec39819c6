/*
 * Edits interfaces (Local.DB), their outputs (Outputs.DB), the alarm definitions that switch them
 * (Alarm.DB), and the week grid of hours on an output. The grid functions take a TWeekHours by
 * value, with one quint32 per day and one bit per hour, and return the changed copy. A change to a
 * row the form showed first finds that row again by its interface, address and settings (or
 * through TKeyedRow), and throws ERowGone or ERowChanged instead of writing. Writes run inside a
 * TWriteTransaction. Deleting an interface or an output can release the alarm definitions that
 * point at it, through ReleaseWhere.
 */
#include "OutputEdits.h"

#include "BedienTaal.h"
#include "Bitwise.h"
#include "KUV_DM.h"
#include "Log.h"
#include "RowEdits.h"
#include "tablestore/TWriteTransaction.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

using Out = Tbl::Outputs;
using RowEdits::PostOrCancel;

// --- The week grid ---------------------------------------------------------------------------------

TWeekHours WeekGrid::ToggleCell(TWeekHours grid, int day, int hour)
{
    // A day or hour out of range leaves the grid unchanged.
    if (day < 0 || day >= kDays || hour < 0 || hour >= kHours)
        return grid;
    const auto bit = quint8(hour);
    grid[day] = TestBit(grid[day], bit) ? ClearBit(grid[day], bit) : SetBit(grid[day], bit);
    return grid;
}

TWeekHours WeekGrid::ToggleDay(TWeekHours grid, int day)
{
    if (day < 0 || day >= kDays)
        return grid;
    // A day with every kWholeDay bit set is cleared of them; a day missing any of them gets all of
    // them. Bits outside kWholeDay are kept.
    const bool whole = (grid[day] & kWholeDay) == kWholeDay;
    grid[day] = whole ? grid[day] & ~kWholeDay : grid[day] | kWholeDay;
    return grid;
}

TWeekHours WeekGrid::ToggleHour(TWeekHours grid, int hour)
{
    if (hour < 0 || hour >= kHours)
        return grid;
    const auto bit = quint8(hour);
    // When the hour is set on every day it is cleared on all of them; otherwise it is set on all
    // of them.
    const bool everyDay = std::all_of(grid.begin(), grid.end(), [bit](quint32 day) { return TestBit(day, bit); });
    for (quint32 &day : grid)
        day = everyDay ? ClearBit(day, bit) : SetBit(day, bit);
    return grid;
}

TWeekHours WeekGrid::ToggleAll(TWeekHours grid)
{
    // The same rule as ToggleDay, applied to the whole week: it clears only when every day is
    // whole.
    const bool whole =
        std::all_of(grid.begin(), grid.end(), [](quint32 day) { return (day & kWholeDay) == kWholeDay; });
    for (quint32 &day : grid)
        day = whole ? day & ~kWholeDay : day | kWholeDay;
    return grid;
}

bool WeekGrid::CellSet(const TWeekHours &grid, int day, int hour)
{
    // The bounds are tested first, so an out-of-range day never indexes the grid.
    return day >= 0 && day < kDays && hour >= 0 && hour < kHours && TestBit(grid[day], quint8(hour));
}

// --- Interfaces and outputs ------------------------------------------------------------------------

namespace {

// Whether an alarm definition switches an output of the interface: the one at the address, or any
// when the address is empty. A definition without an interface number names none, so interface 0
// is not mistaken for every definition that never had one.
bool AlarmSwitches(TTableOf<Tbl::Alarm> &alarm, int localId, const QString &address)
{
    const TField id = alarm.fieldByName(Tbl::Alarm::LocalID);
    // A null LocalID never matches, not even for localId 0.
    if (id.isNull() || id.asInteger() != localId)
        return false;
    const QString used = alarm.fieldByName(Tbl::Alarm::OutputAddress).asString();
    // An empty address matches any definition of the interface that has an output address or uses
    // a local alarm.
    if (address.isEmpty())
        return !used.isEmpty() || alarm.fieldByName(Tbl::Alarm::UseLocalAlarm).asInteger() != 0;
    // The address is compared without regard to case.
    return used.compare(address, Qt::CaseInsensitive) == 0;
}

int ReleaseWhere(TDatabase &db, int localId, const QString &address)
{
    TTableOf<Tbl::Alarm> alarm(&db);
    alarm.open();
    int changed = 0;
    for (alarm.first(); !alarm.eof(); alarm.next()) {
        if (!AlarmSwitches(alarm, localId, address))
            continue;
        // All four columns are cleared, so the definition no longer switches anything on any
        // interface.
        alarm.edit();
        alarm.setValue(Tbl::Alarm::UseLocalAlarm, 0);
        alarm.setValue(Tbl::Alarm::LocalID, QVariant());
        alarm.setValue(Tbl::Alarm::OutputAddress, QVariant());
        alarm.setValue(Tbl::Alarm::UseCallDelay, 0);
        alarm.post();
        ++changed;
    }
    alarm.close();
    return changed;
}

// The number of the language text logged when an output is deleted.
constexpr int kOutputTextDeleted = 763;

} // namespace

int TOutputEdits::FreeLocalId(TDatabase &db)
{
    TTableOf<Tbl::Local> local(&db);
    local.open();
    local.first();
    // The search starts one past the LocalID of the first row. For example, a first row of 5 tries
    // 6 first; an empty table tries 1.
    int number = local.eof() ? 0 : local.fieldByName(Tbl::Local::LocalID).asInteger();
    int wraps = 0;
    for (;;) {
        ++number;
        // Past kLastLocalId the search wraps to 1. A second wrap means every number has been
        // tried, so -1 means none is free.
        if (number > kLastLocalId) {
            number = 1;
            if (++wraps >= 2)
                return -1;
        }
        if (!local.hasKey({number}))
            return number;
    }
}

TOutputsRow TOutputEdits::NewOutput(int localId)
{
    // A new output is a pulse with kNewPulseDelay, state 0, not synchronized, and every day fully
    // set in the grid.
    TOutputsRow row;
    row.localId = localId;
    row.type = kTypePulse;
    row.pulseDelay = kNewPulseDelay;
    row.state = 0;
    row.synchonized = 0;
    row.weekHours.fill(WeekGrid::kWholeDay);
    return row;
}

TInterfaceEdit TInterfaceEdit::Of(const TKeyedRow<Tbl::Local> &row)
{
    return {row.Text(Tbl::Local::Name), row.Text(Tbl::Local::Address), row.Text(Tbl::Local::City),
            row.Text(Tbl::Local::Memo)};
}

std::vector<TKeyedRow<Tbl::Local>> TOutputEdits::Interfaces(TDatabase &db) { return TKeyedRow<Tbl::Local>::All(db); }

bool TOutputEdits::AddInterface(TDatabase &db, int localId, const TInterfaceEdit &edit)
{
    TWriteTransaction transaction(db);
    TTableOf<Tbl::Local> local(&db);
    local.open();
    // An existing LocalID is refused with false; the transaction is left without a commit and
    // nothing is written.
    if (local.hasKey({localId}))
        return false;
    PostOrCancel(local, [&] {
        local.insert();
        local.setValue(Tbl::Local::LocalID, localId);
        // CleanName turns each '/' into '-'.
        local.setValue(Tbl::Local::Name, CleanName(edit.name));
        local.setValue(Tbl::Local::Address, edit.address);
        local.setValue(Tbl::Local::City, edit.city);
        local.setValue(Tbl::Local::Memo, edit.memo);
    });
    transaction.commit();
    return true;
}

TKeyedRow<Tbl::Local> TOutputEdits::WriteInterface(TDatabase &db, const TKeyedRow<Tbl::Local> &shown,
                                                   const TInterfaceEdit &edit)
{
    // The name is cleaned here the same way as in AddInterface.
    return shown.Write(db,
                       {{Tbl::Local::Name, CleanName(edit.name)},
                        {Tbl::Local::Address, edit.address},
                        {Tbl::Local::City, edit.city},
                        {Tbl::Local::Memo, edit.memo}});
}

std::vector<TOutputsRow> TOutputEdits::OutputsOf(TDatabase &db, int localId)
{
    TTableOf<Tbl::Outputs> outputs(&db);
    outputs.open();
    outputs.setFilter(Tbl::Eq(Out::LocalID, localId));
    outputs.setFiltered(true);
    std::vector<TOutputsRow> rows;
    for (outputs.first(); !outputs.eof(); outputs.next())
        rows.push_back(TOutputsRow::Read(outputs));
    return rows;
}

bool TOutputEdits::AddressTaken(TDatabase &db, int localId, const QString &address)
{
    const std::vector<TOutputsRow> rows = OutputsOf(db, localId);
    // This is an exact, case-sensitive compare, unlike the address match in AlarmSwitches.
    return std::any_of(rows.begin(), rows.end(), [&](const TOutputsRow &r) { return r.address == address; });
}

namespace {

// State and Synchonized are not set here, so an edit keeps whatever values they hold; AddOutput
// sets them separately.
void SetSettings(TTableOf<Tbl::Outputs> &outputs, const TOutputsRow &row)
{
    outputs.setValue(Out::LocalID, row.localId);
    outputs.setValue(Out::Address, row.address);
    outputs.setValue(Out::Description, TOutputEdits::CleanName(row.description));
    outputs.setValue(Out::Type, row.type);
    outputs.setValue(Out::PulseDelay, row.pulseDelay);
    for (int day = 0; day < WeekGrid::kDays; ++day)
        outputs.setValue(TTableField<Out>{TOutputsRow::kWeekHoursFields[day]}, qint64(row.weekHours[day]));
    outputs.setValue(Out::Memo, row.memo);
}

// Puts the cursor on the output the form showed: the first row under its interface and address that
// still has the settings shown. Throws ERowGone when no row has that interface and address, and
// ERowChanged when none of them has the settings.
void FindShown(TTableOf<Tbl::Outputs> &outputs, const TOutputsRow &shown)
{
    outputs.setFilter(Tbl::Eq(Out::LocalID, shown.localId));
    outputs.setFiltered(true);
    bool underKey = false;
    // Several rows can share an interface and an address; the first one with the shown settings is
    // chosen.
    for (outputs.first(); !outputs.eof(); outputs.next()) {
        const TOutputsRow row = TOutputsRow::Read(outputs);
        if (row.address != shown.address)
            continue;
        underKey = true;
        if (TOutputEdits::SameSettings(row, shown))
            return;
    }
    if (!underKey)
        throw ERowGone(Tbl::Outputs::Table.FileName());
    throw ERowChanged(Tbl::Outputs::Table.FileName());
}

} // namespace

bool TOutputEdits::AddOutput(TDatabase &db, const TOutputsRow &row)
{
    TWriteTransaction transaction(db);
    // The check runs after the transaction has started, so it and the insert happen under the same
    // write lock.
    if (AddressTaken(db, row.localId, row.address))
        return false;
    TTableOf<Tbl::Outputs> outputs(&db);
    outputs.open();
    PostOrCancel(outputs, [&] {
        outputs.insert();
        SetSettings(outputs, row);
        outputs.setValue(Out::State, row.state);
        outputs.setValue(Out::Synchonized, row.synchonized);
    });
    transaction.commit();
    return true;
}

bool TOutputEdits::SameSettings(const TOutputsRow &a, const TOutputsRow &b)
{
    // State and Synchonized are not compared, so switching an output does not count as a change to
    // its settings.
    return a.localId == b.localId && a.address == b.address && a.description == b.description && a.type == b.type &&
        a.pulseDelay == b.pulseDelay && a.weekHours == b.weekHours && a.memo == b.memo;
}

TOutputsRow TOutputEdits::WriteOutput(TDatabase &db, const TOutputsRow &shown, const TOutputsRow &wanted)
{
    TWriteTransaction transaction(db);
    TTableOf<Tbl::Outputs> outputs(&db);
    outputs.open();
    FindShown(outputs, shown);
    PostOrCancel(outputs, [&] {
        outputs.edit();
        SetSettings(outputs, wanted);
    });
    // Read back after posting, so the caller gets what was stored.
    const TOutputsRow written = TOutputsRow::Read(outputs);
    transaction.commit();
    return written;
}

QString TOutputEdits::CleanName(QString text) { return text.replace(QLatin1Char('/'), QLatin1Char('-')); }

bool TOutputEdits::AddressComplete(const QString &address)
{
    // For example, "01-A-1" matches, while "1-A-1" and "01-a-1" do not.
    static const QRegularExpression kMask(QStringLiteral("^[0-9]{2}-[A-Z]-[0-9]$"));
    return kMask.match(address).hasMatch();
}

bool TOutputEdits::OutputUsed(TDatabase &db, int localId, const QString &address)
{
    // An empty address is never counted as used.
    if (address.isEmpty())
        return false;
    TTableOf<Tbl::Alarm> alarm(&db);
    alarm.open();
    for (alarm.first(); !alarm.eof(); alarm.next()) {
        if (AlarmSwitches(alarm, localId, address))
            return true;
    }
    return false;
}

int TOutputEdits::ReleaseOutput(TDatabase &db, int localId, const QString &address)
{
    if (address.isEmpty())
        return 0;
    TWriteTransaction transaction(db);
    const int changed = ReleaseWhere(db, localId, address);
    transaction.commit();
    return changed;
}

int TOutputEdits::DeleteInterface(TDatabase &db, int localId)
{
    // The system interface is refused with -1 and nothing changes.
    if (localId == kSystemLocalId)
        return -1;
    TWriteTransaction transaction(db);
    // Every definition that names the interface with an output or a local alarm: the interface and
    // all its outputs go, whichever address the definition holds.
    const int released = ReleaseWhere(db, localId, QString());
    TTableOf<Tbl::Outputs> outputs(&db);
    outputs.open();
    outputs.setFilter(Tbl::Eq(Out::LocalID, localId));
    outputs.setFiltered(true);
    outputs.first();
    while (!outputs.eof())
        outputs.deleteRecord();
    outputs.close();
    TTableOf<Tbl::Local> local(&db);
    local.open();
    if (local.findKey({localId}))
        local.deleteRecord();
    local.close();
    transaction.commit();
    // The result is the number of alarm definitions released.
    return released;
}

int TOutputEdits::DeleteInterface(TDatabase &db, const TKeyedRow<Tbl::Local> &shown)
{
    TWriteTransaction transaction(db);
    // Throws when the interface differs from what was shown, before anything is released or
    // deleted.
    shown.Verify(db);
    const int released = DeleteInterface(db, shown.Int(Tbl::Local::LocalID));
    transaction.commit();
    return released;
}

void TOutputEdits::DeleteOutput(TdmKuv &dm, const TOutputsRow &shown, bool releaseAlarms)
{
    TWriteTransaction transaction(dm.Database());
    TTableOf<Tbl::Outputs> outputs(&dm.Database());
    outputs.open();
    FindShown(outputs, shown);
    // Definitions are released only when the caller asks for it and the output has an address.
    if (releaseAlarms && !shown.address.isEmpty())
        ReleaseWhere(dm.Database(), shown.localId, shown.address);
    TTaal &taal = dm.Taal();
    // Logged before the delete, within the same transaction.
    dm.Log().SchrijfLogboek(taal.TaalTekst(kOutputTextDeleted),
                            taal.TaalTekst(kOutputTextDeleted) + QStringLiteral(" - ") +
                                QString::number(shown.localId) + u' ' + shown.address);
    outputs.deleteRecord();
    transaction.commit();
}

// --- Switching by hand -----------------------------------------------------------------------------

int TOutputEdits::Switch(TDatabase &db, int localId, const QString &address)
{
    TTableOf<Tbl::Outputs> outputs(&db);
    outputs.open();
    TWriteTransaction transaction(db);
    int switched = 0;
    // Every row with the interface and address is switched, not only the first.
    for (outputs.first(); !outputs.eof(); outputs.next()) {
        const TOutputsRow row = TOutputsRow::Read(outputs);
        if (row.localId != localId || row.address != address)
            continue;
        outputs.edit();
        // A pulse is always set to 1. Any other type flips between 0 and 1, where any state other
        // than 1 becomes 1. Synchonized is cleared on each row switched.
        if (row.type == kTypePulse)
            outputs.setValue(Out::State, 1);
        else
            outputs.setValue(Out::State, row.state == 1 ? 0 : 1);
        outputs.setValue(Out::Synchonized, 0);
        outputs.post();
        ++switched;
    }
    transaction.commit();
    return switched;
}

int TOutputEdits::Switch(TDatabase &db, const TSwitchLine &shown)
{
    TWriteTransaction transaction(db);
    bool underKey = false;
    bool asShown = false;
    for (const TOutputsRow &row : OutputsOf(db, shown.localId)) {
        if (row.address != shown.address)
            continue;
        underKey = true;
        // A pulse is given whatever state the engine left; an on/off switch goes by the state shown.
        asShown = asShown || (row.type == shown.type && (row.type == kTypePulse || row.state == shown.state));
    }
    // No row has the interface and address shown.
    if (!underKey)
        throw ERowGone(Tbl::Outputs::Table.FileName());
    // Rows exist under the key, but none of them matches the type and state that were shown.
    if (!asShown)
        throw ERowChanged(Tbl::Outputs::Table.FileName());
    const int switched = Switch(db, shown.localId, shown.address);
    transaction.commit();
    return switched;
}

std::vector<TSwitchLine> TOutputEdits::SwitchLines(TDatabase &db)
{
    QMap<int, QString> names;
    TTableOf<Tbl::Local> local(&db);
    local.open();
    for (local.first(); !local.eof(); local.next())
        names.insert(local.fieldByName(Tbl::Local::LocalID).asInteger(),
                     local.fieldByName(Tbl::Local::Name).asString());
    local.close();
    std::vector<TSwitchLine> lines;
    TTableOf<Tbl::Outputs> outputs(&db);
    outputs.open();
    for (outputs.first(); !outputs.eof(); outputs.next()) {
        const TOutputsRow row = TOutputsRow::Read(outputs);
        const auto name = names.constFind(row.localId);
        // Outputs whose interface is not in Local.DB are not listed.
        if (name == names.constEnd())
            continue;
        lines.push_back({row.localId, *name, row.address, row.description, row.type, row.state});
    }
    outputs.close();
    // The sort is stable, so rows with the same interface and address keep the table's order.
    std::stable_sort(lines.begin(), lines.end(), [](const TSwitchLine &a, const TSwitchLine &b) {
        return a.localId != b.localId ? a.localId < b.localId : a.address < b.address;
    });
    return lines;
}

int TOutputEdits::SwitchPicture(int type, int state, bool pressed)
{
    // On/off and week-hour outputs show picture 0 or 1 by their state; any other type shows 2, or
    // 3 while pressed.
    if (type == kTypeOnOff || type == kTypeWeekHours)
        return state > 0 ? 1 : 0;
    return pressed ? 3 : 2;
}
