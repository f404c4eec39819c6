#pragma once
// A small site to show the engine at work and to run it end to end: one pumping station with a few
// alarms, one service group of two servicemen on first-line duty all day, each with a number pager, and
// line-interface channel 1 calling out on a PSTN line.

#include <QDate>
#include <QString>

class TDatabase;

struct DemoSite {
    static constexpr int Location = 1;
    static constexpr int UrgentAlarm = 1; // call-out type 2: urgent
    static constexpr int NormalAlarm = 2; // call-out type 7: one serviceman after the other
    static constexpr int NoCallAlarm = 3; // call-out type 1: the operator only
    static constexpr int Group = 1;
    static constexpr int FirstServiceman = 1;
    static constexpr int SecondServiceman = 2;
    static constexpr int Reporter = 1; // the shipped number pager "SemaDigit"
    static constexpr int Channel = 1;
    static constexpr int AllDaySchedule = 2; // schedules 0 and 1 never give duty
    static constexpr int RosterDays = 7;
    // A NuDam module of 16 digital inputs in the pumping station: its inputs are the site's alarm
    // codes (input 1 the urgent one), so a field input into alarm is called out.
    static constexpr int FieldModuleAddress = 2;
    static constexpr int FieldModuleModel = 6053;

    // Writes the site into an existing database unless its location is there already, then the
    // roster rows from `today` for RosterDays days that are missing. True when the site was new.
    static bool Seed(TDatabase &db, const QDate &today, int acceptMinutes = 5);
    // The shipped reporters unless the database has reporters, and channel 1, for a site made
    // elsewhere (a benchmark's large site).
    static void WriteReporter(TDatabase &db);
    static void WriteChannel(TDatabase &db);
    // The open interface's settings row, unless the table has one: alarms that come in are
    // processed here, none forwarded.
    static void WriteOpenInterface(TDatabase &db);
    // The field module's row for the field interface, unless a module has that address already.
    static void WriteFieldModule(TDatabase &db);
    // Only the roster rows, so that a site seeded on an earlier day still has people on duty.
    static void WriteRoster(TDatabase &db, const QDate &today);
};
