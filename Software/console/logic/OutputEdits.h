#pragma once
// What the outputs form and the switching form change in Local.db, Outputs.DB and Alarm.DB: the free
// interface number and a new interface, a new output's values, the fields of an interface and an
// output, the week grid's clicks, the deletes that must leave no alarm pointing at an output that
// is gone, and the switch of an output by hand. Every write names the row the form showed, by its
// key and what was read of it, and goes through cursors of its own: a row that another program
// deleted or changed meanwhile is refused, never one beside it written.

#include "KeyedRow.h"
#include "KuvTables.h"
#include "OutputsRow.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QString>
#include <QVariant>

#include <array>
#include <vector>

// The seven hour masks of a week-hours output, Monday first; bit h: the output may be on from hour h
// to hour h + 1.
using TWeekHours = std::array<quint32, 7>;

// The week grid's clicks on the grid's state. Only the 24 hour bits of a day are ever changed.
namespace WeekGrid {
constexpr int kDays = 7;
constexpr int kHours = 24;
constexpr quint32 kWholeDay = 0xFFFFFFu;
// day 0..6 (Monday first), hour 0..23.
TWeekHours ToggleCell(TWeekHours grid, int day, int hour);
// Clears the day when every hour of it is set, else sets every hour.
TWeekHours ToggleDay(TWeekHours grid, int day);
// Clears the hour on every day when every day has it, else sets it on every day.
TWeekHours ToggleHour(TWeekHours grid, int hour);
// Clears the week when every hour of it is set, else sets every hour.
TWeekHours ToggleAll(TWeekHours grid);
bool CellSet(const TWeekHours &grid, int day, int hour);
} // namespace WeekGrid

class TdmKuv;

// What the outputs form edits of an interface.
struct TInterfaceEdit {
    QString name;
    QString address;
    QString city;
    QString memo;
    bool operator==(const TInterfaceEdit &) const = default;
    static TInterfaceEdit Of(const TKeyedRow<Tbl::Local> &row);
};

// One line of the switching form: an output with its interface's name.
struct TSwitchLine {
    int localId = 0;
    QString localName;
    QString address;
    QString description;
    int type = 0;
    int state = 0;
};

class TOutputEdits {
public:
    // The kinds of output.
    static constexpr int kTypePulse = 1;
    static constexpr int kTypeOnOff = 2;
    static constexpr int kTypeWeekHours = 3;
    static constexpr int kNewPulseDelay = 5;
    // The interface number of the system, never deleted; numbers run 0..9998 besides it.
    static constexpr int kSystemLocalId = 9999;
    static constexpr int kLastLocalId = 9998;
    // The address as the mask "00-L-0" stores it: two digits, the letter, a digit.
    static constexpr int kAddressLength = 6;

    // The number a new interface gets: counting up from the first interface's number, past 9998 on
    // at 1, the first that no interface has; -1 when none is free. 1 in an empty table.
    static int FreeLocalId(TDatabase &db);
    // A new output of the interface: a pulse of five seconds, off, not yet served to the interface,
    // with every hour of the week set.
    static TOutputsRow NewOutput(int localId);

    // The interfaces by number, as the form shows and writes them.
    static std::vector<TKeyedRow<Tbl::Local>> Interfaces(TDatabase &db);
    // A new interface, stored whole (its number and name given): false, and nothing stored, when
    // another interface has the number.
    static bool AddInterface(TDatabase &db, int localId, const TInterfaceEdit &edit);
    // The shown interface's name, address, city and memo as edited, when it still holds what was
    // read (else ERowGone or ERowChanged, nothing written). The row as stored now.
    static TKeyedRow<Tbl::Local> WriteInterface(TDatabase &db, const TKeyedRow<Tbl::Local> &shown,
                                                const TInterfaceEdit &edit);

    // The outputs of the interface, in the order they were added.
    static std::vector<TOutputsRow> OutputsOf(TDatabase &db, int localId);
    // Whether an output of the interface has the address.
    static bool AddressTaken(TDatabase &db, int localId, const QString &address);
    // A new output, stored whole (its address complete): false, and nothing stored, when another
    // output of the interface has the address.
    static bool AddOutput(TDatabase &db, const TOutputsRow &row);
    // An output is told by its interface and address and by what the form edits of it: every field
    // but State and Synchonized, which the engine and the switching form change as they work.
    static bool SameSettings(const TOutputsRow &a, const TOutputsRow &b);
    // Writes what the form edits of `wanted` (address, description cleaned, kind, pulse time, week
    // hours, memo) into the output the form showed, when it still holds the settings shown; else
    // throws ERowGone or ERowChanged and writes nothing. The row as stored now.
    static TOutputsRow WriteOutput(TDatabase &db, const TOutputsRow &shown, const TOutputsRow &wanted);

    // A name or description as stored: every "/" becomes "-".
    static QString CleanName(QString text);
    // Whether a typed address fills the mask: two digits, "-", a letter, "-", a digit.
    static bool AddressComplete(const QString &address);

    // Whether an alarm definition switches the output.
    static bool OutputUsed(TDatabase &db, int localId, const QString &address);
    // Every alarm definition that switches the output lets it go: no local alarm, no interface, no
    // output address, no call delay. How many were changed.
    static int ReleaseOutput(TDatabase &db, int localId, const QString &address);
    // The interface with every output of it; the alarm definitions that switched one of them let it
    // go first, so none points at an output that no longer exists. All or nothing. How many alarm
    // definitions were changed; -1, and nothing changed, for the system's own interface.
    static int DeleteInterface(TDatabase &db, int localId);
    // The interface the form showed, when it still holds what was read (else ERowGone or
    // ERowChanged), as DeleteInterface.
    static int DeleteInterface(TDatabase &db, const TKeyedRow<Tbl::Local> &shown);
    // The output the form showed, when it still holds the settings shown (else ERowGone or
    // ERowChanged), with the operator's event; when `releaseAlarms` (the operator agreed to it), the
    // alarm definitions that switch it let it go first. All or nothing.
    static void DeleteOutput(TdmKuv &dm, const TOutputsRow &shown, bool releaseAlarms);

    // A click on the switch of an output: every row of that interface and address (there may be
    // more than one) switches: a pulse output gets state 1, any other goes off when it was 1 and on
    // otherwise; each is marked as not yet served to the interface. How many rows switched.
    static int Switch(TDatabase &db, int localId, const QString &address);
    // The click on a line the operator saw: refused (ERowGone, nothing switched) when no output has
    // the line's interface and address any more, or (ERowChanged) when none of them has the kind and
    // (for an on/off output) the state the line showed, since the click would then do other than the
    // picture said.
    static int Switch(TDatabase &db, const TSwitchLine &shown);
    // The switching form's lines: the outputs of the interfaces that exist, by interface number and
    // address.
    static std::vector<TSwitchLine> SwitchLines(TDatabase &db);
    // The picture of a switch: 0 off, 1 on (on/off outputs), 2 a pulse switch, 3 a pulse switch
    // while it is pressed.
    static int SwitchPicture(int type, int state, bool pressed);
};
