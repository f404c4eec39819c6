#pragma once
// What the service group, serviceman and roster forms change in more than one table at once, on
// cursors of their own: the forms' views may be filtered, and a filtered view would let rows slip.

#include "DaySchedules.h"
#include "DnstKalRow.h"
#include "KuvTables.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <vector>

// A row of the roster chart: a member of a group, in the group's call order.
struct TRosterMember {
    int group = 0;
    QString groupName;
    int serviceman = 0;
    bool present = false; // his own row is there (a membership may outlive it)
    QString name;
    bool sick = false;
};

// One line of the printed group list.
struct TGroupListLine {
    QString servGroep;
    int oproepVolgorde = 0;
    int servNr = 0;
    QString servNaam, adres, plaats, telnummer, oproepNummer;
    bool ziek = false;
    int terugBelTijd = 0;
    int terugbellen = 0;
    QString schermdata, schermdata1;
    int plaatsInGroep = 0;
    QString reporterNaam;
};

class TServiceEdits {
public:
    // A serviceman with everything that names him: his screen data, his memberships in every group
    // and his roster entries, then his own row; all or nothing.
    static void DeleteServiceman(TDatabase &db, int number);
    // Inverts the sick flag of each serviceman once, however often he is selected (a serviceman in
    // two groups has two rows in the roster), from what the roster showed (`shown`, by serviceman):
    // one whose flag another program changed since is refused (ERowChanged), one gone too
    // (ERowGone), and then nobody changes. Returns how many changed.
    static int ToggleSick(TDatabase &db, const QList<int> &selected, const QMap<int, bool> &shown);
    // The acceptance code of a speech reporter: exactly four characters after trimming.
    static bool AcceptanceCodeValid(const QString &code);
    // Every membership ordered by group name and place, the serviceman's screen rows in pairs (lower
    // screen number first); a serviceman with fewer than two screen rows still has one line, with the
    // values he lacks left empty.
    static std::vector<TGroupListLine> GroupList(TDatabase &db);

    // Each selected serviceman gets the schedule on every day first..last (a day without duty gets
    // its entry too); `logged` writes his logbook event once his days are written. All or nothing,
    // in one write; refused (ERowGone) when a serviceman is gone. Returns how many days were written.
    static int AssignSchedule(TDatabase &db, const QList<int> &servicemen, QDate first, QDate last, int schedule,
                              const std::function<void(int serviceman)> &logged = {});
    // As AssignSchedule, for the schedule as the roster offered it: refused (ERowGone, ERowChanged)
    // when another program deleted or changed it since, and nothing is written.
    static int AssignShownSchedule(TDatabase &db, const QList<int> &servicemen, QDate first, QDate last,
                                   const TScheduleRow &schedule,
                                   const std::function<void(int serviceman)> &logged = {});
    // The roster copy: each selected serviceman's days first..last repeated `count` times, every
    // `interval` days further on; a day without duty empties the day it is copied to. All or
    // nothing, in one write; refused (ERowGone) when a serviceman is gone. Returns how many days were
    // written or emptied.
    static int CopyRoster(TDatabase &db, const QList<int> &servicemen, QDate first, QDate last, int count,
                          int interval);
    // Deletes every roster entry before `kept`, in one write; `deleted` hears of each one gone
    // (a gauge). Returns how many went.
    static int PurgeRosterBefore(TDatabase &db, QDate kept, const std::function<void(int deleted)> &deleted = {});
    // The schedule number a roster entry without duty has, and a day without an entry counts as.
    static constexpr int kNoDuty = 1;

    // --- What the roster shows, read on cursors of its own.
    // Every membership in group number and call order, with the group's name and the serviceman.
    static std::vector<TRosterMember> RosterMembers(TDatabase &db);
    // A group's members in call order.
    static QList<int> GroupMembers(TDatabase &db, int group);
    // The serviceman's roster entries.
    static std::vector<TDnstKalRow> RosterOf(TDatabase &db, int serviceman);
    // The schedule the serviceman has on the day; kNoDuty without an entry.
    static int ScheduleOn(TDatabase &db, int serviceman, QDate day);
    // The oldest day of the roster (not valid when it is empty), and how many entries lie before a day.
    static QDate OldestRosterDay(TDatabase &db);
    static int RosterEntriesBefore(TDatabase &db, QDate day);

private:
    // Throws ERowGone unless every serviceman has his row.
    static void RequireServicemen(TDatabase &db, const QList<int> &servicemen);
    template <class Table>
    static void DeleteWhere(TDatabase &db, TTableField<Table> field, int number);
    static TGroupListLine MemberLine(TTableOf<Tbl::Servman> &servman, const QString &group, int order, int place,
                                     const QString &reporter);
};
