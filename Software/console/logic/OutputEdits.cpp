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
    const bool whole = (grid[day] & kWholeDay) == kWholeDay;
    grid[day] = whole ? grid[day] & ~kWholeDay : grid[day] | kWholeDay;
    return grid;
}

TWeekHours WeekGrid::ToggleHour(TWeekHours grid, int hour)
{
    if (hour < 0 || hour >= kHours)
        return grid;
    const auto bit = quint8(hour);
    const bool everyDay = std::all_of(grid.begin(), grid.end(), [bit](quint32 day) { return TestBit(day, bit); });
    for (quint32 &day : grid)
        day = everyDay ? ClearBit(day, bit) : SetBit(day, bit);
    return grid;
}

TWeekHours WeekGrid::ToggleAll(TWeekHours grid)
{
    const bool whole =
        std::all_of(grid.begin(), grid.end(), [](quint32 day) { return (day & kWholeDay) == kWholeDay; });
    for (quint32 &day : grid)
        day = whole ? day & ~kWholeDay : day | kWholeDay;
    return grid;
}

bool WeekGrid::CellSet(const TWeekHours &grid, int day, int hour)
{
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
    if (id.isNull() || id.asInteger() != localId)
        return false;
    const QString used = alarm.fieldByName(Tbl::Alarm::OutputAddress).asString();
    if (address.isEmpty())
        return !used.isEmpty() || alarm.fieldByName(Tbl::Alarm::UseLocalAlarm).asInteger() != 0;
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

constexpr int kOutputTextDeleted = 763;

} // namespace

int TOutputEdits::FreeLocalId(TDatabase &db)
{
    TTableOf<Tbl::Local> local(&db);
    local.open();
    local.first();
    int number = local.eof() ? 0 : local.fieldByName(Tbl::Local::LocalID).asInteger();
    int wraps = 0;
    for (;;) {
        ++number;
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
    TOutputsRow row;
    row.localId = localId;
    row.type = kTypePulse;
    row.pulseDelay = kNewPulseDelay;
    row.state = 0;
    row.synchonized = 0;
    row.weekHours.fill(WeekGrid::kWholeDay);
    return row;
}

int TOutputEdits::NewInterface(TDatabase &db, TTableOf<Tbl::Local> &local)
{
    const int number = FreeLocalId(db);
    if (number < 0)
        return number;
    PostOrCancel(local, [&] {
        local.insert();
        local.setValue(Tbl::Local::LocalID, number);
    });
    return number;
}

void TOutputEdits::InsertOutput(TTableOf<Tbl::Outputs> &outputs, const TOutputsRow &row)
{
    PostOrCancel(outputs, [&] {
        outputs.insert();
        outputs.setValue(Out::LocalID, row.localId);
        outputs.setValue(Out::Address, row.address);
        outputs.setValue(Out::Description, row.description);
        outputs.setValue(Out::Type, row.type);
        outputs.setValue(Out::PulseDelay, row.pulseDelay);
        outputs.setValue(Out::State, row.state);
        outputs.setValue(Out::Synchonized, row.synchonized);
        for (int day = 0; day < WeekGrid::kDays; ++day)
            outputs.setValue(TTableField<Out>{TOutputsRow::kWeekHoursFields[day]}, qint64(row.weekHours[day]));
        outputs.setValue(Out::Memo, row.memo);
    });
}

void TOutputEdits::WriteWeekHours(TTableOf<Tbl::Outputs> &outputs, const TWeekHours &grid)
{
    PostOrCancel(outputs, [&] {
        outputs.edit();
        for (int day = 0; day < WeekGrid::kDays; ++day)
            outputs.setValue(TTableField<Out>{TOutputsRow::kWeekHoursFields[day]}, qint64(grid[day]));
    });
}

void TOutputEdits::StoreInterface(TTableOf<Tbl::Local> &local, TTableField<Tbl::Local> field, const QVariant &value)
{
    PostOrCancel(local, [&] {
        local.edit();
        local.setValue(field, value);
    });
}

void TOutputEdits::StoreOutput(TTableOf<Tbl::Outputs> &outputs, TTableField<Tbl::Outputs> field, const QVariant &value)
{
    PostOrCancel(outputs, [&] {
        outputs.edit();
        outputs.setValue(field, value);
    });
}

void TOutputEdits::SaveOutput(TTableOf<Tbl::Outputs> &outputs, const QString &description, int type, int pulseDelay,
                              const QString &memo)
{
    PostOrCancel(outputs, [&] {
        outputs.edit();
        outputs.setValue(Out::Description, CleanName(description));
        if (type > 0)
            outputs.setValue(Out::Type, type);
        outputs.setValue(Out::PulseDelay, pulseDelay);
        outputs.setValue(Out::Memo, memo);
    });
}

void TOutputEdits::SaveInterface(TTableOf<Tbl::Local> &local, const QString &address, const QString &city,
                                 const QString &memo)
{
    PostOrCancel(local, [&] {
        local.edit();
        local.setValue(Tbl::Local::Address, address);
        local.setValue(Tbl::Local::City, city);
        local.setValue(Tbl::Local::Memo, memo);
    });
}

QString TOutputEdits::CleanName(QString text) { return text.replace(QLatin1Char('/'), QLatin1Char('-')); }

bool TOutputEdits::AddressComplete(const QString &address)
{
    static const QRegularExpression kMask(QStringLiteral("^[0-9]{2}-[A-Z]-[0-9]$"));
    return kMask.match(address).hasMatch();
}

bool TOutputEdits::OutputUsed(TDatabase &db, int localId, const QString &address)
{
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
    return released;
}

void TOutputEdits::DeleteOutput(TdmKuv &dm, TTableOf<Tbl::Outputs> &outputs, bool releaseAlarms)
{
    const TOutputsRow output = TOutputsRow::Read(outputs);
    TWriteTransaction transaction(dm.Database());
    if (releaseAlarms && !output.address.isEmpty())
        ReleaseWhere(dm.Database(), output.localId, output.address);
    TTaal &taal = dm.Taal();
    dm.Log().SchrijfLogboek(taal.TaalTekst(kOutputTextDeleted),
                            taal.TaalTekst(kOutputTextDeleted) + QStringLiteral(" - ") +
                                QString::number(output.localId) + u' ' + output.address);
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
    for (outputs.first(); !outputs.eof(); outputs.next()) {
        const TOutputsRow row = TOutputsRow::Read(outputs);
        if (row.localId != localId || row.address != address)
            continue;
        outputs.edit();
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
        if (name == names.constEnd())
            continue;
        lines.push_back({row.localId, *name, row.address, row.description, row.type, row.state});
    }
    outputs.close();
    std::stable_sort(lines.begin(), lines.end(), [](const TSwitchLine &a, const TSwitchLine &b) {
        return a.localId != b.localId ? a.localId < b.localId : a.address < b.address;
    });
    return lines;
}

int TOutputEdits::SwitchPicture(int type, int state, bool pressed)
{
    if (type == kTypeOnOff || type == kTypeWeekHours)
        return state > 0 ? 1 : 0;
    return pressed ? 3 : 2;
}
