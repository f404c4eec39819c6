#pragma once
// What the service groups form changes, without widgets: the groups (SERVGRP.DB) with their names and
// call order, the members' places (SERVKRS.DB), the servicemen (SERVMAN.DB) with their numbers,
// fields and reporter, and the values that reporter needs (SERVOPR.DB); each change with the checks
// that decide whether it may be made and its logbook event. Every row is read into values with its
// key, and every change names the rows the form showed: a row another program deleted or changed
// since is refused (ERowGone, ERowChanged) and nothing of the change is written. A change of several
// rows is one write. The form reads its widgets, asks its questions and calls this for every change.

#include "KeyedRow.h"
#include "KuvTables.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class TdmKuv;

using TGroupRow = TKeyedRow<Tbl::Servgrp>;
using TManRow = TKeyedRow<Tbl::Servman>;
using TMemberRow = TKeyedRow<Tbl::Servkrs>;

// A member of a group, his place in its call order and his name, with the row as read.
struct TGroupMember {
    int serviceman = 0;
    int place = 0;
    QString name;
    std::optional<TMemberRow> row;
};

// A value a reporter needs of the serviceman: the screen it goes to and its caption.
struct TReporterField {
    int screen = 0;
    QString caption;
};

class TServiceGroupEdits {
public:
    explicit TServiceGroupEdits(TdmKuv &dm);

    // The values a reporter asks for at most.
    static constexpr int kReporterFields = 5;
    // The reporter type that speaks its call, with its acceptance code in the second value.
    static constexpr int kSpeechReporterType = 1;
    static constexpr int kMaxServiceman = 99;
    static constexpr int kMaxCallBackMinutes = 1440;

    enum class TGroupName { Stored, Empty, Twice };
    enum class TGroupDelete { Deleted, InUse };

    // A group's name stored (or refused), and the group as it is now.
    struct TNamedGroup {
        TGroupName result = TGroupName::Empty;
        std::optional<TGroupRow> row;
    };

    // --- Groups.
    // Every group, by name.
    std::vector<TGroupRow> Groups();
    std::optional<TGroupRow> Group(int group);
    // One past the highest group number; 1 in an empty table.
    int NextGroupNumber();
    // A new group is stored only whole: with its name, under the next number, logged, in one write.
    // A blank name stores nothing (Empty). Twice says another group has the same name (to the
    // letter): the group is stored, and the operator must change the name.
    TNamedGroup NewGroup(const QString &name, int order);
    // Whether an alarm calls out the group.
    bool GroupInUse(int group);
    // The group with its members, and its logbook event, in one write; refused while an alarm uses it.
    TGroupDelete DeleteGroup(const TGroupRow &group);
    // A blank name is refused and not stored. Any other is stored; Twice as for a new group.
    TNamedGroup RenameGroup(const TGroupRow &group, const QString &name);
    // 0 first choice, 1 second choice. The group as written.
    TGroupRow SetCallOrder(const TGroupRow &group, int order);

    // --- Members.
    // The group's members in call order.
    std::vector<TGroupMember> Members(int group);
    // The serviceman at the end of the group's call order, logged, in one write; nullopt when he is
    // a member already. The group must be as read, the serviceman still there. Returns his place.
    std::optional<int> AddMember(const TGroupRow &group, const TManRow &man);
    // The member changes place with his neighbour one place up (step -1) or down (step 1), as the
    // form showed them (`members`): he takes his own place plus the step, the neighbour his place;
    // one write, logged. nullopt when there is no such neighbour. Returns his new place.
    std::optional<int> MoveMember(const std::vector<TGroupMember> &members, int serviceman, int step);
    // The member leaves the group; everyone behind him moves up one place, so the places stay 1..n.
    // With its logbook event in one write. False when he was no member.
    bool RemoveMember(const std::vector<TGroupMember> &members, int serviceman);

    // --- Servicemen.
    // Every serviceman, by number.
    std::vector<TManRow> Servicemen();
    std::optional<TManRow> Serviceman(int serviceman);
    // A serviceman under the lowest free number with the usual settings, reached through the
    // reporter (0: the usual one), logged, in one write. He has no name yet: the form removes him
    // (Abandon) unless he gets one.
    TManRow NewServiceman(int reporter);
    // A new serviceman left without a name: he goes with every row of him, as a delete does. One
    // who is gone already or has a name (another console named him) stays as he is.
    void Abandon(int serviceman);
    // Whether a line-interface channel calls the serviceman: he may not be deleted.
    bool OnChannel(int serviceman);
    // The serviceman with every row of him and his logbook event, in one write. Refused (false) for
    // one a channel calls.
    bool DeleteServiceman(const TManRow &man);
    // The serviceman takes a new number, 1..99 and free; everything that names him follows in one
    // write, so nothing is left under the old number. The row under the new number; the same row
    // when the number stays; nullopt when the number is refused.
    std::optional<TManRow> Renumber(const TManRow &man, int to);
    // A field of the serviceman. The row as written.
    TManRow StoreField(const TManRow &man, TTableField<Tbl::Servman> field, const QVariant &value);
    // A blank name is refused and not stored.
    static bool NameGiven(const QString &name);
    // The minutes he has to call back: 1..1440.
    static bool CallBackTimeValid(int minutes);

    // --- The reporter and its values.
    // The reporters, by id: id and name.
    QList<std::pair<int, QString>> Reporters();
    // The reporter's type, -1 for an unknown reporter.
    int ReporterType(int reporter);
    QString ReporterName(int reporter);
    // The values the reporter asks for, in their order, at most kReporterFields; a caption that is a
    // number is that text.
    QList<TReporterField> EntryFields(int reporter);
    // The serviceman's screen values in screen order.
    QStringList ScreenData(int serviceman);
    // The values others have for the screen, sorted, each once, none blank.
    QStringList ScreenChoices(int screen);
    // Whether a speech reporter takes the acceptance: only when its calls are retried.
    bool SpeechAcceptOffered();
    // The serviceman's reporter, logged; nullopt when it stays. The row as written.
    std::optional<TManRow> SetReporter(const TManRow &man, int reporter);
    // The serviceman's screen rows become the reporter's values, `values` in the order of its fields,
    // in one write; refused when the serviceman is no longer as read.
    void StoreScreenData(const TManRow &man, int reporter, const QStringList &values);

private:
    QString Text(int number) const;
    void Log(int event, const QString &memo);
    // Another group with the name, to the letter.
    bool NameTwice(int group, const QString &name);

    TdmKuv &m_dm;
};
