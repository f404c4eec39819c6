#pragma once
// What the service groups form changes, without widgets: the groups (SERVGRP.DB) with their names and
// call order, the members' places (SERVKRS.DB), the servicemen (SERVMAN.DB) with their numbers,
// fields and reporter, and the values that reporter needs (SERVOPR.DB); each change with the checks
// that decide whether it may be made and its logbook event. It works on the data module's views
// where the form shows them, and on cursors of its own where a view may be filtered. The form reads
// its widgets, asks its questions and calls this for every change.

#include "ConsoleViews.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class TdmKuv;

// A member of a group and his place in its call order.
struct TGroupMember {
    int serviceman = 0;
    int place = 0;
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

    enum class TGroupName { Stored, Empty, Twice, Gone };
    enum class TGroupDelete { Deleted, InUse, Gone };

    // --- Groups: made and changed on the groups view, which the form shows.
    // One past the highest group number; 1 in an empty table.
    int NextGroupNumber();
    // A group without a name under the next number, logged. nullopt when the store refused it (the
    // console log says why); the view is then as it was.
    std::optional<int> NewGroup();
    // Whether an alarm calls out the group.
    bool GroupInUse(int group);
    // The group with its members, and its logbook event, in one write; refused while an alarm uses it.
    TGroupDelete DeleteGroup(int group);
    // A blank name is refused and not stored. Any other is stored; Twice says another group has the
    // same name (to the letter), which the operator must change.
    TGroupName RenameGroup(int group, const QString &name);
    // 0 first choice, 1 second choice.
    void SetCallOrder(int group, int order);

    // --- Members.
    // The group's members in call order.
    QList<TGroupMember> Members(int group);
    // The serviceman at the end of the group's call order, logged; nullopt when he is a member
    // already. Returns his place.
    std::optional<int> AddMember(int group, int serviceman);
    // The member changes place with his neighbour one place up (step -1) or down (step 1): he takes
    // his own place plus the step, the neighbour his place; one write, logged. nullopt when there is
    // no such neighbour. Returns his new place.
    std::optional<int> MoveMember(int group, int serviceman, int step);
    // The member leaves the group; everyone behind him moves up one place, so the places stay 1..n.
    // With its logbook event in one write. False when he was no member.
    bool RemoveMember(int group, int serviceman);

    // --- Servicemen: changed on the servicemen view, which the form shows.
    // A serviceman under the lowest free number, reached through the reporter (0: the new row's own),
    // logged. nullopt when the store refused him (the console log says why).
    std::optional<int> NewServiceman(int reporter);
    // Whether a line-interface channel calls the serviceman: he may not be deleted.
    bool OnChannel(int serviceman);
    // The serviceman with every row of him and his logbook event, in one write. Refused (false) for
    // one a channel calls or who does not exist.
    bool DeleteServiceman(int serviceman);
    // The serviceman takes a new number, 1..99 and free; everything that names him follows in one
    // write, so nothing is left under the old number. True also when the number stays; false when
    // refused or the write failed (the console log says why; nothing changed).
    bool Renumber(int from, int to);
    // A field of the serviceman, stored with every change pending on the views (as PostPending).
    std::optional<bool> StoreField(int serviceman, TTableField<Tbl::Servman> field, const QVariant &value);
    // A blank name is refused and not stored.
    static bool NameGiven(const QString &name);
    // The minutes he has to call back: 1..1440.
    static bool CallBackTimeValid(int minutes);
    // Stores what is pending in the groups and servicemen views: true when stored, false when the
    // store refused it (the change is dropped; the console log says why), nullopt while the
    // servicemen view makes a new row or is empty (nothing is stored then).
    std::optional<bool> PostPending();

    // --- The reporter and its values.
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
    // The serviceman's reporter, logged when it changes; false when it stays.
    bool SetReporter(int serviceman, int reporter);
    // The serviceman's screen rows become the reporter's values, `values` in the order of its fields,
    // in one write.
    void StoreScreenData(int serviceman, int reporter, const QStringList &values);

private:
    QString Text(int number) const;
    void Log(int event, const QString &memo);

    TdmKuv &m_dm;
    TTableOf<Tbl::Servgrp> &m_grp;
    TServkrsView &m_krs;
    TTableOf<Tbl::Servman> &m_man;
};
