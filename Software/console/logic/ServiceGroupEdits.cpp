/*
 * Carries out the edits of the service group and serviceman forms: groups and their call order,
 * memberships with their places, servicemen with their numbers, and the reporter and screen data.
 * Every logbook event here is written inside the same transaction as its change, before commit, so
 * a change that is not committed leaves no event. Rows the forms hand back are verified or reread
 * inside the write before anything depends on them. Deleting a serviceman with every row that
 * names him is left to TServiceEdits::DeleteServiceman.
 */
#include "ServiceGroupEdits.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "Log.h"
#include "ServiceEdits.h"
#include "TypedTables.h"
#include "tablestore/TWriteTransaction.h"

#include <algorithm>
#include <utility>

namespace {

using Grp = Tbl::Servgrp;
using Krs = Tbl::Servkrs;
using Man = Tbl::Servman;
using Opr = Tbl::Servopr;
using Veld = Tbl::REPVELD;
using Rep = Tbl::REPORTER;

constexpr int kEventNewGroup = 716, kMemoNewGroup = 718;
constexpr int kEventDeleteGroup = 717, kMemoDeleteGroup = 719;
constexpr int kEventNewMan = 720, kMemoNewMan = 721;
constexpr int kEventDeleteMan = 722, kMemoDeleteMan = 723;
constexpr int kEventAddMember = 724, kMemoServiceman = 725, kMemoGroup = 726, kMemoPlace = 727;
constexpr int kMemoMember = 728, kMemoFromGroup = 729, kEventRemoveMember = 730;
constexpr int kEventMoveMember = 731, kMemoFromPlace = 732, kMemoToPlace = 733;
constexpr int kEventReporter = 734, kMemoForServiceman = 735;

constexpr int kNoEntryType = 4;
constexpr int kNoEntryScreen = 99;
constexpr int kSpeechRetryOption = 21;
constexpr int kChannelOptions = 11; // options 1..10: the line-interface channels
const int kChannelServicemanFields[] = {4, 6, 7, 8};

// A new serviceman's settings until the operator changes them.
constexpr int kUsualReporter = 1;
constexpr int kUsualCallBackMinutes = 10;

// Gives every row of the field's table that names the serviceman `from` the number `to`.
template <class Table>
void Renumber(TDatabase &db, TTableField<Table> field, int from, int to)
{
    TTableOf<Table> t(&db);
    t.open();
    t.setFilter(Tbl::Eq(field, from));
    t.setFiltered(true);
    // Each posted row no longer matches the filter, so first() lands on the next row still under
    // `from`. The loop depends on that, and so on from != to, which the member Renumber checks
    // before calling.
    for (t.first(); !t.eof(); t.first()) {
        t.edit();
        t.setValue(field, to);
        t.post();
    }
}

} // namespace

TServiceGroupEdits::TServiceGroupEdits(TdmKuv &dm) : m_dm(dm) { }

// Looks up a text number in the operator language; the event and memo numbers above all go through
// it.
QString TServiceGroupEdits::Text(int number) const { return m_dm.Taal().TaalTekst(number); }

// The event is written as its text and the memo as given; callers run it inside their own
// transaction.
void TServiceGroupEdits::Log(int event, const QString &memo) { m_dm.Log().SchrijfLogboek(Text(event), memo); }

// --- Groups --------------------------------------------------------------------------------------

std::vector<TGroupRow> TServiceGroupEdits::Groups()
{
    std::vector<TGroupRow> groups = TGroupRow::All(m_dm.Database());
    // Stable and case-insensitive: "Alpha" and "alpha" keep the order All returned them in.
    std::stable_sort(groups.begin(), groups.end(), [](const TGroupRow &a, const TGroupRow &b) {
        return a.Text(Grp::Naam).compare(b.Text(Grp::Naam), Qt::CaseInsensitive) < 0;
    });
    return groups;
}

std::optional<TGroupRow> TServiceGroupEdits::Group(int group)
{
    // Group number 0 means none and is not looked up.
    return group == 0 ? std::nullopt : TGroupRow::Find(m_dm.Database(), {group});
}

int TServiceGroupEdits::NextGroupNumber()
{
    TTableOf<Grp> groups(&m_dm.Database());
    groups.open();
    groups.last();
    // An empty table gives 1. Otherwise it is the number on the row last() reaches, plus one, with
    // a negative number counted as 0: a last number of 7 gives 8, and -3 gives 1.
    return groups.eof() && groups.bof() ? 1 : std::max(0, groups.fieldByName(Grp::ServiceGroepNummer).asInteger()) + 1;
}

bool TServiceGroupEdits::NameTwice(int group, const QString &name)
{
    // The comparison is exact, unlike the case-insensitive sort in Groups, so "North" and "north"
    // are not twice. The group itself is skipped by its number.
    for (const TGroupRow &other : TGroupRow::All(m_dm.Database()))
        if (other.Int(Grp::ServiceGroepNummer) != group && other.Text(Grp::Naam) == name)
            return true;
    return false;
}

TServiceGroupEdits::TNamedGroup TServiceGroupEdits::NewGroup(const QString &name, int order)
{
    // An empty or blank name writes nothing.
    if (!NameGiven(name))
        return {TGroupName::Empty, std::nullopt};
    TDatabase &db = m_dm.Database();
    int number = 0;
    {
        // The number is counted inside the write: another console's new group cannot take it between.
        TWriteTransaction transaction(db);
        number = NextGroupNumber();
        TTableOf<Grp> groups(&db);
        groups.open();
        // A failed insert is cancelled and rethrown, so commit is never reached.
        try {
            groups.insert();
            groups.setValue(Grp::ServiceGroepNummer, number);
            groups.setValue(Grp::Naam, name);
            groups.setValue(Grp::OproepVolgorde, order);
            groups.post();
        } catch (...) {
            groups.cancel();
            throw;
        }
        Log(kEventNewGroup, Text(kMemoNewGroup) + QString::number(number));
        transaction.commit();
    }
    // A name already in use is still stored; Twice only tells the form. The row returned is the
    // one read back after the commit.
    return {NameTwice(number, name) ? TGroupName::Twice : TGroupName::Stored, Group(number)};
}

bool TServiceGroupEdits::GroupInUse(int group)
{
    TTableOf<Tbl::Alarm> alarms(&m_dm.Database());
    alarms.open();
    alarms.setFilter(Tbl::Eq(Tbl::Alarm::ServicegroepNummer, group));
    alarms.setFiltered(true);
    // Any alarm naming the group keeps it from being deleted.
    return !alarms.isEmpty();
}

TServiceGroupEdits::TGroupDelete TServiceGroupEdits::DeleteGroup(const TGroupRow &group)
{
    const int number = group.Int(Grp::ServiceGroepNummer);
    // Checked before the write starts, so an in-use group returns InUse with nothing written.
    if (GroupInUse(number))
        return TGroupDelete::InUse;
    TDatabase &db = m_dm.Database();
    TWriteTransaction transaction(db);
    group.Delete(db);
    // The event is part of the change: no logbook row for a group that stays.
    Log(kEventDeleteGroup, Text(kMemoDeleteGroup) + group.Text(Grp::Naam));
    TTableOf<Krs> members(&db);
    members.open();
    members.setFilter(Tbl::Eq(Krs::ServicegroepNummer, number));
    members.setFiltered(true);
    // The loop relies on deleteRecord leaving the cursor on the next filtered row. Roster entries
    // are not touched here.
    for (members.first(); !members.eof();)
        members.deleteRecord();
    transaction.commit();
    return TGroupDelete::Deleted;
}

TServiceGroupEdits::TNamedGroup TServiceGroupEdits::RenameGroup(const TGroupRow &group, const QString &name)
{
    if (!NameGiven(name))
        return {TGroupName::Empty, group};
    // An unchanged name writes nothing, but the row is still verified against the database.
    if (group.Text(Grp::Naam) == name) {
        group.Verify(m_dm.Database());
        return {NameTwice(group.Int(Grp::ServiceGroepNummer), name) ? TGroupName::Twice : TGroupName::Stored, group};
    }
    // Twice is judged after the write. The row returned is the one Write gave back, so the form
    // holds what was stored.
    const TGroupRow written = group.Write(m_dm.Database(), {{Grp::Naam, name}});
    return {NameTwice(group.Int(Grp::ServiceGroepNummer), name) ? TGroupName::Twice : TGroupName::Stored, written};
}

TGroupRow TServiceGroupEdits::SetCallOrder(const TGroupRow &group, int order)
{
    return group.Write(m_dm.Database(), {{Grp::OproepVolgorde, order}});
}

// --- Members -------------------------------------------------------------------------------------

std::vector<TGroupMember> TServiceGroupEdits::Members(int group)
{
    TDatabase &db = m_dm.Database();
    std::vector<TGroupMember> members;
    // A membership whose serviceman row is gone still appears, with an empty name.
    for (const TMemberRow &row : TMemberRow::All(db, Tbl::Eq(Krs::ServicegroepNummer, group))) {
        const int man = row.Int(Krs::ServicermanNummer);
        const std::optional<TManRow> serviceman = Serviceman(man);
        members.push_back(
            {man, row.Int(Krs::PlaatsInGroep), serviceman ? serviceman->Text(Man::Naam) : QString(), row});
    }
    // Sorted by place only; equal places keep the order in which the memberships were read.
    std::stable_sort(members.begin(), members.end(),
                     [](const TGroupMember &a, const TGroupMember &b) { return a.place < b.place; });
    return members;
}

std::optional<int> TServiceGroupEdits::AddMember(const TGroupRow &group, const TManRow &man)
{
    TDatabase &db = m_dm.Database();
    const int number = group.Int(Grp::ServiceGroepNummer);
    const int serviceman = man.Int(Man::ServicemanNummer);
    TWriteTransaction transaction(db);
    // The group as the form shows it, and no member who is gone.
    group.Verify(db);
    // A serviceman deleted since the form read him throws ERowGone, and nothing is written.
    if (!man.Reread(db))
        throw ERowGone(Man::Table.FileName());
    int place = 0;
    // If he is already a member, the method returns nullopt without commit. Otherwise he goes
    // behind the highest place, not behind the count: places 1, 2 and 5 give 6, and an empty group
    // gives 1.
    for (const TGroupMember &m : Members(number)) {
        if (m.serviceman == serviceman)
            return std::nullopt;
        place = std::max(place, m.place);
    }
    ++place;
    TTableOf<Krs> krs(&db);
    krs.open();
    try {
        krs.insert();
        krs.setValue(Krs::ServicegroepNummer, number);
        krs.setValue(Krs::ServicermanNummer, serviceman);
        krs.setValue(Krs::PlaatsInGroep, place);
        krs.post();
    } catch (...) {
        krs.cancel();
        throw;
    }
    Log(kEventAddMember,
        QStringList{Text(kMemoServiceman), QString::number(serviceman), Text(kMemoGroup), QString::number(number),
                    Text(kMemoPlace), QString::number(place)}
            .join(u' '));
    transaction.commit();
    return place;
}

std::optional<int> TServiceGroupEdits::MoveMember(const std::vector<TGroupMember> &members, int serviceman, int step)
{
    // There is no break, so the last row naming him is taken.
    int row = -1;
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].serviceman == serviceman)
            row = int(i);
    const int neighbour = row + step;
    // Only a step of -1 or 1 to a neighbour inside the list is done. The first member moving up,
    // or the last moving down, gets nullopt.
    if (row < 0 || (step != -1 && step != 1) || neighbour < 0 || neighbour >= int(members.size()))
        return std::nullopt;
    const TGroupMember &moved = members[size_t(row)], &other = members[size_t(neighbour)];
    if (!moved.row || !other.row)
        return std::nullopt;
    // The two swap places: moved at 3 with step -1 goes to 2, and the neighbour gets 3. This
    // relies on the neighbour's place being moved.place + step, as in a 1..n list sorted by place.
    const int place = moved.place + step;
    TDatabase &db = m_dm.Database();
    TWriteTransaction transaction(db);
    // Both writes and the event share one transaction, so either both places change or neither
    // does.
    other.row->Write(db, {{Krs::PlaatsInGroep, moved.place}});
    moved.row->Write(db, {{Krs::PlaatsInGroep, place}});
    Log(kEventMoveMember,
        Text(kMemoMember) + u' ' + moved.name + QStringLiteral(". ") + Text(kMemoFromPlace) + u' ' +
            QString::number(moved.place) + u' ' + Text(kMemoToPlace) + u' ' + QString::number(place));
    transaction.commit();
    return place;
}

bool TServiceGroupEdits::RemoveMember(const std::vector<TGroupMember> &members, int serviceman)
{
    const auto gone = std::find_if(members.cbegin(), members.cend(),
                                   [serviceman](const TGroupMember &m) { return m.serviceman == serviceman; });
    // If he is not in the list, or is listed without a membership row, the result is false and
    // nothing is written.
    if (gone == members.cend() || !gone->row)
        return false;
    TDatabase &db = m_dm.Database();
    TWriteTransaction transaction(db);
    // The group is read before its row is deleted, for the memo. The renumbering below works from
    // the list's places: with places 1..4, removing 2 writes 3 as 2 and 4 as 3.
    const int group = gone->row->Int(Krs::ServicegroepNummer);
    gone->row->Delete(db);
    // The places stay 1..n: everyone behind moves up one.
    for (auto behind = gone + 1; behind != members.cend(); ++behind)
        if (behind->row)
            behind->row->Write(db, {{Krs::PlaatsInGroep, behind->place - 1}});
    Log(kEventRemoveMember,
        QStringList{Text(kMemoMember), QString::number(serviceman), Text(kMemoFromGroup), QString::number(group)}.join(
            u' '));
    transaction.commit();
    return true;
}

// --- Servicemen ----------------------------------------------------------------------------------

std::vector<TManRow> TServiceGroupEdits::Servicemen() { return TManRow::All(m_dm.Database()); }

std::optional<TManRow> TServiceGroupEdits::Serviceman(int serviceman)
{
    // Number 0 means none and is not looked up.
    return serviceman == 0 ? std::nullopt : TManRow::Find(m_dm.Database(), {serviceman});
}

TManRow TServiceGroupEdits::NewServiceman(int reporter)
{
    TDatabase &db = m_dm.Database();
    int number = 0;
    {
        TWriteTransaction transaction(db);
        TTableOf<Man> men(&db);
        men.open();
        // NextServicemanNumber is handed the cursor ordered by serviceman number, and counts
        // inside the write as NewGroup does.
        men.setIndexFieldNames(Man::ServicemanNummer);
        number = TdmKuv::NextServicemanNumber(men);
        try {
            men.insert();
            men.setValue(Man::ServicemanNummer, number);
            men.setValue(Man::Naam, QString());
            men.setValue(Man::Ziek, false);
            men.setValue(Man::TerugBelTijd, kUsualCallBackMinutes);
            // Reporter 0 means none was chosen and takes kUsualReporter.
            men.setValue(Man::ReporterID, reporter != 0 ? reporter : kUsualReporter);
            men.setValue(Man::Terugbellen, 1);
            men.setValue(Man::InternNummer, 0);
            men.post();
        } catch (...) {
            men.cancel();
            throw;
        }
        Log(kEventNewMan, Text(kMemoNewMan) + QString::number(number));
        transaction.commit();
    }
    // Read back after the commit; if the row is gone by then, ERowGone is thrown.
    if (std::optional<TManRow> made = Serviceman(number))
        return *made;
    throw ERowGone(Man::Table.FileName());
}

void TServiceGroupEdits::Abandon(int number)
{
    // A serviceman who is gone, or who has a name, counts as not unnamed, and there is nothing to
    // abandon.
    const auto unnamed = [&] {
        const std::optional<TManRow> now = Serviceman(number);
        return now && !NameGiven(now->Text(Man::Naam));
    };
    // Most often he got his name: then nothing is written at all.
    if (!unnamed())
        return;
    TDatabase &db = m_dm.Database();
    TWriteTransaction transaction(db);
    // Asked again inside the write, because he may have been named or deleted between the two
    // reads.
    if (!unnamed())
        return;
    // The memo gives his number, since he has no name.
    Log(kEventDeleteMan, Text(kMemoDeleteMan) + u' ' + QString::number(number));
    TServiceEdits::DeleteServiceman(db, number);
    transaction.commit();
}

bool TServiceGroupEdits::OnChannel(int serviceman)
{
    TTableOf<Tbl::Optie> options(&m_dm.Database());
    options.open();
    // Only options below kChannelOptions can put a serviceman on a channel, and only in the fields
    // of kChannelServicemanFields; a null numeric value names nobody.
    options.setFilter(Tbl::Lt(Tbl::Optie::OptieNummer, kChannelOptions));
    options.setFiltered(true);
    for (options.first(); !options.eof(); options.next()) {
        const int field = options.fieldByName(Tbl::Optie::VeldNummer).asInteger();
        const TField value = options.fieldByName(Tbl::Optie::DataVeldNummeriek);
        if (std::find(std::begin(kChannelServicemanFields), std::end(kChannelServicemanFields), field) !=
                std::end(kChannelServicemanFields) &&
            !value.isNull() && value.asInteger() == serviceman)
            return true;
    }
    return false;
}

bool TServiceGroupEdits::DeleteServiceman(const TManRow &man)
{
    const int number = man.Int(Man::ServicemanNummer);
    // A serviceman on a channel is refused with false before anything is written.
    if (OnChannel(number))
        return false;
    TDatabase &db = m_dm.Database();
    // The event goes with the serviceman and every row of him, or nothing goes.
    TWriteTransaction transaction(db);
    man.Verify(db);
    // Logged with his name as the form read it, before his rows go.
    Log(kEventDeleteMan, Text(kMemoDeleteMan) + u' ' + man.Text(Man::Naam));
    TServiceEdits::DeleteServiceman(db, number);
    transaction.commit();
    return true;
}

std::optional<TManRow> TServiceGroupEdits::Renumber(const TManRow &man, int to)
{
    const int from = man.Int(Man::ServicemanNummer);
    // A number outside 1..kMaxServiceman returns nullopt with nothing written.
    if (to < 1 || to > kMaxServiceman)
        return std::nullopt;
    TDatabase &db = m_dm.Database();
    // The same number is verified and returned as is, with nothing written; this also keeps
    // ::Renumber from being called with equal numbers.
    if (to == from) {
        man.Verify(db);
        return man;
    }
    {
        // Everything that names him follows, so that nothing is left under the old number.
        TWriteTransaction transaction(db);
        man.Verify(db);
        // If the target number is taken, the method returns before commit, so no row is
        // renumbered.
        if (Serviceman(to))
            return std::nullopt;
        ::Renumber(db, Opr::ServicemanNummer, from, to);
        ::Renumber(db, Krs::ServicermanNummer, from, to);
        ::Renumber(db, Tbl::DNSTKAL::ServicemanNummer, from, to);
        // His own row changes last, after screen data, memberships and roster, all in the same
        // write.
        man.Write(db, {{Man::ServicemanNummer, to}});
        transaction.commit();
    }
    // Read again under the new number after the commit.
    return Serviceman(to);
}

TManRow TServiceGroupEdits::StoreField(const TManRow &man, TTableField<Tbl::Servman> field, const QVariant &value)
{
    return man.Write(m_dm.Database(), {{field, value}});
}

// Blank after trimming counts as no name, so "   " is not given.
bool TServiceGroupEdits::NameGiven(const QString &name) { return !name.trimmed().isEmpty(); }

// The range is inclusive at both ends, so 0 is refused.
bool TServiceGroupEdits::CallBackTimeValid(int minutes) { return minutes >= 1 && minutes <= kMaxCallBackMinutes; }

// --- The reporter and its values -----------------------------------------------------------------

QList<std::pair<int, QString>> TServiceGroupEdits::Reporters()
{
    QList<std::pair<int, QString>> reporters;
    for (const auto &row : TKeyedRow<Rep>::All(m_dm.Database()))
        reporters.append({row.Int(Rep::ReporterID), row.Text(Rep::ReporterNaam)});
    return reporters;
}

int TServiceGroupEdits::ReporterType(int reporter)
{
    const auto row = TKeyedRow<Rep>::Find(m_dm.Database(), {reporter});
    // -1 when the reporter row is missing.
    return row ? row->Int(Rep::ReporterType) : -1;
}

QString TServiceGroupEdits::ReporterName(int reporter)
{
    const auto row = TKeyedRow<Rep>::Find(m_dm.Database(), {reporter});
    return row ? row->Text(Rep::ReporterNaam) : QString();
}

QList<TReporterField> TServiceGroupEdits::EntryFields(int reporter)
{
    QList<TReporterField> fields;
    TTableOf<Veld> veld(&m_dm.Database());
    veld.open();
    veld.setFilter(Tbl::Eq(Veld::ReporterID, reporter));
    veld.setFiltered(true);
    // At most kReporterFields fields are taken, and only fields that are kept count toward that
    // limit.
    for (veld.first(); !veld.eof() && fields.size() < kReporterFields; veld.next()) {
        const int screen = veld.fieldByName(Veld::SchermNummer).asInteger();
        // A field of type kNoEntryType, or one on screen kNoEntryScreen, takes no entry and is
        // left out.
        if (veld.fieldByName(Veld::VeldType).asInteger() == kNoEntryType || screen == kNoEntryScreen)
            continue;
        // The caption is a text number; a site that wrote the caption itself keeps it.
        const QString name = veld.fieldByName(Veld::VeldNaam).asString().trimmed();
        bool isNumber = false;
        const int text = name.toInt(&isNumber);
        // A caption "  12 " trims to "12" and shows Text(12); a caption that is not a whole number
        // shows as trimmed.
        fields.append({screen, isNumber ? Text(text) : name});
    }
    return fields;
}

QStringList TServiceGroupEdits::ScreenData(int serviceman)
{
    QStringList data;
    TTableOf<Opr> screens(&m_dm.Database());
    screens.open();
    screens.setFilter(Tbl::Eq(Opr::ServicemanNummer, serviceman));
    screens.setFiltered(true);
    // In cursor order, untrimmed, one string per screen row; empty values are included.
    for (screens.first(); !screens.eof(); screens.next())
        data << screens.fieldByName(Opr::Schermdata).asString();
    return data;
}

QStringList TServiceGroupEdits::ScreenChoices(int screen)
{
    QStringList values;
    TTableOf<Opr> screens(&m_dm.Database());
    screens.open();
    screens.setFilter(Tbl::Eq(Opr::Schermnummer, screen));
    screens.setFiltered(true);
    for (screens.first(); !screens.eof(); screens.next()) {
        // Every serviceman's value for this screen, trimmed, with blanks dropped; the list is then
        // sorted and its duplicates removed, so " x" and "x" give one choice.
        const QString value = screens.fieldByName(Opr::Schermdata).asString().trimmed();
        if (!value.isEmpty())
            values << value;
    }
    values.sort();
    values.removeDuplicates();
    return values;
}

bool TServiceGroupEdits::SpeechAcceptOffered()
{
    TTableOf<Tbl::Optie> options(&m_dm.Database());
    options.open();
    // True only if the option row keyed {kSpeechRetryOption, 1} exists and holds a positive
    // number; a missing row gives false.
    return options.findKey({kSpeechRetryOption, 1}) &&
        options.fieldByName(Tbl::Optie::DataVeldNummeriek).asInteger() > 0;
}

std::optional<TManRow> TServiceGroupEdits::SetReporter(const TManRow &man, int reporter)
{
    // An unchanged reporter returns nullopt, with no write and no logbook event.
    if (man.Int(Man::ReporterID) == reporter)
        return std::nullopt;
    TDatabase &db = m_dm.Database();
    TWriteTransaction transaction(db);
    const TManRow written = man.Write(db, {{Man::ReporterID, reporter}});
    // The event's own text also opens the memo, followed by number-name for the reporter and for
    // the serviceman.
    Log(kEventReporter,
        Text(kEventReporter) + u' ' + QString::number(reporter) + u'-' + ReporterName(reporter) + u' ' +
            Text(kMemoForServiceman) + u' ' + QString::number(man.Int(Man::ServicemanNummer)) + u'-' +
            man.Text(Man::Naam));
    transaction.commit();
    return written;
}

void TServiceGroupEdits::StoreScreenData(const TManRow &man, int reporter, const QStringList &values)
{
    const int serviceman = man.Int(Man::ServicemanNummer);
    // The fields are read before the write. Value i is stored on field i's screen, so `values`
    // must be in EntryFields order.
    const QList<TReporterField> fields = EntryFields(reporter);
    TDatabase &db = m_dm.Database();
    TWriteTransaction transaction(db);
    man.Verify(db);
    TTableOf<Opr> screens(&db);
    screens.open();
    screens.setFilter(Tbl::Eq(Opr::ServicemanNummer, serviceman));
    screens.setFiltered(true);
    // All his screen rows go first, including rows for screens the reporter no longer has; then
    // one row is written per field.
    for (screens.first(); !screens.eof();)
        screens.deleteRecord();
    for (int i = 0; i < fields.size(); ++i) {
        screens.insert();
        screens.setValue(Opr::ServicemanNummer, serviceman);
        screens.setValue(Opr::Schermnummer, fields.at(i).screen);
        // When there are fewer values than fields, the remaining fields get empty strings; extra
        // values are dropped.
        screens.setValue(Opr::Schermdata, values.value(i));
        screens.post();
    }
    transaction.commit();
}
