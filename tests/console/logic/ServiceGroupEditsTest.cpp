// The service groups form's changes without the form: groups, members' places, servicemen, their
// numbers, fields, reporter and screen values, the changes refused, and the writes that fail half way.
#include "ServiceGroupEdits.h"
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"
#include "KUV_DM.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Grp = Tbl::Servgrp;
using Krs = Tbl::Servkrs;
using Man = Tbl::Servman;
using Opr = Tbl::Servopr;

// Reporter ids used in SetUp and by the tests: a pager with entry fields, and a speech reporter of
// kSpeechReporterType.
constexpr int kPager = 1, kSpeech = 2;

class ServiceGroupEditsTest : public ::testing::Test {
protected:
    // Builds one shared state for every test. It has groups 1, 2 and 7, with group 2 used by an
    // alarm, and servicemen 1, 2, 4 and 5, with number 3 free. Each man has screen rows 2 and 9.
    // Group 1 holds all four men at places 1 to 4, group 7 holds man 2, man 5 is on channel 1, and
    // man 2 has one roster day.
    void SetUp() override
    {
        site.Insert<Tbl::REPORTER>({{Tbl::REPORTER::ReporterID, kPager},
                                    {Tbl::REPORTER::ReporterNaam, QStringLiteral("Semafoon")},
                                    {Tbl::REPORTER::ReporterType, 0}});
        site.Insert<Tbl::REPORTER>({{Tbl::REPORTER::ReporterID, kSpeech},
                                    {Tbl::REPORTER::ReporterNaam, QStringLiteral("Spraak")},
                                    {Tbl::REPORTER::ReporterType, TServiceGroupEdits::kSpeechReporterType}});
        // The pager asks for two values on screens 2 and 9; a field of type 4 and one on screen 99
        // are no values the serviceman gives.
        AddField(kPager, 1, 4, 1, "500");
        AddField(kPager, 2, 2, 2, "Nummer");
        AddField(kPager, 3, 2, 99, "502");
        AddField(kPager, 4, 2, 9, "503");
        for (const auto &[number, name] : {std::pair{1, "Storing"}, {2, "Brand"}, {7, "Water"}})
            site.Insert<Grp>(
                {{Grp::ServiceGroepNummer, number}, {Grp::Naam, QString::fromLatin1(name)}, {Grp::OproepVolgorde, 0}});
        for (int man : {1, 2, 4, 5}) {
            site.Insert<Man>({{Man::ServicemanNummer, man},
                              {Man::Naam, QStringLiteral("Man %1").arg(man)},
                              {Man::Ziek, false},
                              {Man::ReporterID, kPager},
                              {Man::TerugBelTijd, 5}});
            AddScreen(man, 2, QStringLiteral("06%1").arg(man));
            AddScreen(man, 9, QStringLiteral("77"));
        }
        int place = 0;
        for (int man : {1, 2, 4, 5})
            AddMember(1, man, ++place);
        AddMember(7, 2, 1);
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 3}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::ServicegroepNummer, 2}});
        site.SetOption(1, 4, 5); // serviceman 5 answers channel 1
        site.Insert<Tbl::DNSTKAL>({{Tbl::DNSTKAL::Datum, QDate(2026, 3, 1)},
                                   {Tbl::DNSTKAL::ServicemanNummer, 2},
                                   {Tbl::DNSTKAL::DagindelingNummer, 2}});
        // The data module is opened after all rows are inserted, and TServiceGroupEdits works
        // through it with operator 2 set.
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen()) << dm->OpenError().toStdString();
        dm->Operator().number = 2;
        edits = std::make_unique<TServiceGroupEdits>(*dm);
    }
    void AddField(int reporter, int order, int type, int screen, const char *caption)
    {
        site.Insert<Tbl::REPVELD>({{Tbl::REPVELD::ReporterID, reporter},
                                   {Tbl::REPVELD::VolgNummer, order},
                                   {Tbl::REPVELD::VeldNaam, QString::fromLatin1(caption)},
                                   {Tbl::REPVELD::SchermNummer, screen},
                                   {Tbl::REPVELD::VeldType, type}});
    }
    void AddScreen(int man, int screen, const QString &data)
    {
        site.Insert<Opr>({{Opr::ServicemanNummer, man}, {Opr::Schermnummer, screen}, {Opr::Schermdata, data}});
    }
    void AddMember(int group, int man, int place)
    {
        site.Insert<Krs>(
            {{Krs::ServicegroepNummer, group}, {Krs::ServicermanNummer, man}, {Krs::PlaatsInGroep, place}});
    }
    // Every row of a table as "value:value ..." of the fields asked, in key order, as another
    // program reads it.
    template <class Table>
    QStringList Rows(std::initializer_list<TTableField<Table>> fields)
    {
        site.Db().checkForChanges();
        TTableOf<Table> t(&site.Db());
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next()) {
            QStringList values;
            for (const TTableField<Table> &f : fields)
                values << t.fieldByName(f).asString();
            rows << values.join(u':');
        }
        return rows;
    }
    // The group's members as "serviceman:place" in place order.
    QStringList Members(int group)
    {
        QStringList members;
        for (const TGroupMember &m : edits->Members(group))
            members << QStringLiteral("%1:%2").arg(m.serviceman).arg(m.place);
        return members;
    }
    // Everything the form's changes touch, to see that a failed change left it all as it was.
    QStringList Everything()
    {
        // Snapshot of groups, memberships, servicemen, screen rows, roster and log. Equal
        // snapshots before and after show that a refused or failed change wrote nothing, log
        // included.
        return Rows({Grp::ServiceGroepNummer, Grp::Naam, Grp::OproepVolgorde}) +
            Rows({Krs::ServicegroepNummer, Krs::ServicermanNummer, Krs::PlaatsInGroep}) +
            Rows({Man::ServicemanNummer, Man::Naam, Man::ReporterID}) +
            Rows({Opr::ServicemanNummer, Opr::Schermnummer, Opr::Schermdata}) +
            Rows({Tbl::DNSTKAL::Datum, Tbl::DNSTKAL::ServicemanNummer}) + Logged();
    }
    QStringList Logged() { return Rows({Tbl::Logboek::Gebeurtenis, Tbl::Logboek::Memo}); }
    // Language text by number, used to build the log lines the edits are expected to write.
    QString T(int n) { return dm->Taal().TaalTekst(n); }
    // Both helpers dereference the returned row, so they may only be used for a group or man that
    // exists.
    TGroupRow GroupRow(int group) { return *edits->Group(group); }
    TManRow ManRow(int man) { return *edits->Serviceman(man); }

    ConsoleSite site;
    std::unique_ptr<TdmKuv> dm;
    std::unique_ptr<TServiceGroupEdits> edits;
};

TEST_F(ServiceGroupEditsTest, ANewGroupIsStoredOnlyWithItsNameOnePastTheHighestNumberAndLogged)
{
    using N = TServiceGroupEdits::TGroupName;
    const QStringList before = Everything();
    // A name that is empty or only spaces is refused with Empty and no row.
    for (const char *blank : {"", "  "}) {
        const auto named = edits->NewGroup(QString::fromLatin1(blank), 0);
        EXPECT_EQ(named.result, N::Empty);
        EXPECT_FALSE(named.row);
    }
    EXPECT_EQ(Everything(), before); // no row, no event
    const auto lek = edits->NewGroup(QStringLiteral("Lek"), 1);
    EXPECT_EQ(lek.result, N::Stored);
    ASSERT_TRUE(lek.row);
    // Groups 1, 2 and 7 exist, so the new number is 8, one past the highest and not the free
    // number 3.
    EXPECT_EQ(lek.row->Int(Grp::ServiceGroepNummer), 8);
    const auto twice = edits->NewGroup(QStringLiteral("Brand"), 0);
    // A name that another group already has still gets stored (here as 9) but is reported as
    // Twice.
    EXPECT_EQ(twice.result, N::Twice); // stored, for the operator to mend
    ASSERT_TRUE(twice.row);
    EXPECT_EQ(twice.row->Int(Grp::ServiceGroepNummer), 9);
    const QStringList groups = Rows({Grp::ServiceGroepNummer, Grp::Naam, Grp::OproepVolgorde});
    EXPECT_TRUE(groups.contains(QStringLiteral("8:Lek:1")));
    EXPECT_TRUE(groups.contains(QStringLiteral("9:Brand:0")));
    // The log row has text 716 as event, and text 718 followed by the new number as memo.
    EXPECT_TRUE(Logged().contains(T(716) + u':' + T(718) + QStringLiteral("8")));
}

TEST_F(ServiceGroupEditsTest, AGroupNameMustBeFilledAndIsToldWhenAnotherHasIt)
{
    using N = TServiceGroupEdits::TGroupName;
    struct Case {
        const char *name;
        N result;
        const char *stored; // group 1's name afterwards
    } cases[] = {
        {"", N::Empty, "Storing"},     {"  ", N::Empty, "Storing"},
        {"Brand", N::Twice, "Brand"}, // stored, for the operator to mend
        {"brand", N::Stored, "brand"}, {"Storing Noord", N::Stored, "Storing Noord"},
    };
    TGroupRow group = GroupRow(1);
    for (const Case &c : cases) {
        const auto named = edits->RenameGroup(group, QString::fromLatin1(c.name));
        EXPECT_EQ(named.result, c.result) << c.name;
        ASSERT_TRUE(named.row) << c.name;
        // Each rename starts from the stored row. An empty name keeps "Storing" but still returns
        // a row, and "brand" counts as Stored beside group 2's "Brand", so the name comparison is
        // case-sensitive.
        group = *named.row; // the next name starts from what is stored now
        EXPECT_TRUE(Rows({Grp::ServiceGroepNummer, Grp::Naam}).contains(QStringLiteral("1:") + QLatin1String(c.stored)))
            << c.name;
    }
    edits->SetCallOrder(GroupRow(7), 1);
    EXPECT_TRUE(Rows({Grp::ServiceGroepNummer, Grp::OproepVolgorde}).contains(QStringLiteral("7:1")));
}

TEST_F(ServiceGroupEditsTest, AGroupAnAlarmUsesIsKeptAndAnotherGoesWithItsMembers)
{
    using D = TServiceGroupEdits::TGroupDelete;
    const QStringList before = Everything();
    // Group 2 is used by the alarm, so it is refused with InUse and nothing changes. Group(3)
    // gives no row because no group 3 exists.
    EXPECT_TRUE(edits->GroupInUse(2));
    EXPECT_EQ(edits->DeleteGroup(GroupRow(2)), D::InUse);
    EXPECT_FALSE(edits->Group(3));
    EXPECT_EQ(Everything(), before);

    // Deleting group 1 removes its four memberships but leaves group 7's membership of man 2. The
    // log holds text 719 followed by the group's name.
    EXPECT_EQ(edits->DeleteGroup(GroupRow(1)), D::Deleted);
    EXPECT_EQ(Rows({Grp::ServiceGroepNummer}), (QStringList{"2", "7"}));
    EXPECT_TRUE(Members(1).isEmpty());
    EXPECT_EQ(Members(7), QStringList{"2:1"});
    EXPECT_EQ(Logged(), QStringList{T(717) + u':' + T(719) + QStringLiteral("Storing")});
}

TEST_F(ServiceGroupEditsTest, MembersJoinAtTheEndOnceMoveByOneAndLeaveNoGap)
{
    // The new member joins after the highest place, 2 in group 7. A second add of the same man
    // returns nullopt and writes nothing.
    EXPECT_EQ(edits->AddMember(GroupRow(7), ManRow(4)), 2);
    EXPECT_EQ(edits->AddMember(GroupRow(7), ManRow(4)), std::nullopt);
    EXPECT_EQ(Members(7), (QStringList{"2:1", "4:2"}));

    // MoveMember takes the member list, a serviceman and a direction, and returns his new place.
    // Man 2 at place 2 moving up swaps with man 1 and ends at place 1.
    EXPECT_EQ(edits->MoveMember(edits->Members(1), 2, -1), 1);
    EXPECT_EQ(Members(1), (QStringList{"2:1", "1:2", "4:3", "5:4"}));
    // Man 4 at place 3 moves down and swaps with man 5, ending at 4.
    EXPECT_EQ(edits->MoveMember(edits->Members(1), 4, 1), 4);
    EXPECT_EQ(Members(1), (QStringList{"2:1", "1:2", "5:3", "4:4"}));
    EXPECT_EQ(edits->MoveMember(edits->Members(1), 2, -1), std::nullopt); // the first has nobody above him
    EXPECT_EQ(edits->MoveMember(edits->Members(1), 4, 1), std::nullopt); // the last nobody below
    EXPECT_EQ(edits->MoveMember(edits->Members(7), 5, 1), std::nullopt); // no member of the group

    // Removing man 1 from place 2 closes the gap: man 5 moves from 3 to 2, and man 4 moves from 4
    // to 3.
    EXPECT_TRUE(edits->RemoveMember(edits->Members(1), 1));
    EXPECT_EQ(Members(1), (QStringList{"2:1", "5:2", "4:3"}));
    EXPECT_FALSE(edits->RemoveMember(edits->Members(1), 1));
    EXPECT_EQ(Members(1), (QStringList{"2:1", "5:2", "4:3"}));

    // Only the changes that took effect are logged: the add, the two moves and the removal. The
    // three refused moves and the second removal leave no row.
    EXPECT_EQ(Logged(),
              (QStringList{
                  T(724) + u':' + T(725) + QStringLiteral(" 4 ") + T(726) + QStringLiteral(" 7 ") + T(727) +
                      QStringLiteral(" 2"),
                  T(731) + u':' + T(728) + QStringLiteral(" Man 2. ") + T(732) + QStringLiteral(" 2 ") + T(733) +
                      QStringLiteral(" 1"),
                  T(731) + u':' + T(728) + QStringLiteral(" Man 4. ") + T(732) + QStringLiteral(" 3 ") + T(733) +
                      QStringLiteral(" 4"),
                  T(730) + u':' + T(728) + QStringLiteral(" 1 ") + T(729) + QStringLiteral(" 1"),
              }));
}

TEST_F(ServiceGroupEditsTest, ANewServicemanTakesTheLowestFreeNumberAndTheReporterGiven)
{
    // Numbers 1, 2, 4 and 5 are taken, so the first new man gets 3 and the next gets 6, the lowest
    // free number each time. Both get callback time 10.
    EXPECT_EQ(edits->NewServiceman(kSpeech).Int(Man::ServicemanNummer), 3);
    EXPECT_EQ(edits->NewServiceman(0).Int(Man::ServicemanNummer), 6);
    const QStringList men = Rows({Man::ServicemanNummer, Man::ReporterID, Man::TerugBelTijd});
    EXPECT_TRUE(men.contains(QStringLiteral("3:%1:10").arg(kSpeech)));
    // Passing reporter 0 leaves the new row with reporter 1.
    EXPECT_TRUE(men.contains(QStringLiteral("6:1:10"))); // the new row's own reporter
    EXPECT_TRUE(Logged().contains(T(720) + u':' + T(721) + QStringLiteral("3")));
}

TEST_F(ServiceGroupEditsTest, ANewServicemanLeftWithoutANameGoesAgainAndOneWithANameStays)
{
    const QStringList men = Rows({Man::ServicemanNummer, Man::Naam});
    // Man 3 gets screen values but no name. Abandon(3) then removes his row and his screen rows,
    // so the servicemen are back to what they were.
    const TManRow unnamed = edits->NewServiceman(kPager);
    edits->StoreScreenData(unnamed, kPager, {QStringLiteral("0611"), QStringLiteral("1")});
    ASSERT_FALSE(edits->ScreenData(3).isEmpty());
    edits->Abandon(3);
    EXPECT_EQ(Rows({Man::ServicemanNummer, Man::Naam}), men);
    EXPECT_TRUE(edits->ScreenData(3).isEmpty());

    const TManRow made = edits->NewServiceman(kPager);
    edits->StoreField(made, Man::Naam, QStringLiteral("Kees"));
    // Once a name is stored, Abandon keeps the man.
    edits->Abandon(3);
    EXPECT_TRUE(Rows({Man::ServicemanNummer, Man::Naam}).contains(QStringLiteral("3:Kees")));
    edits->Abandon(42); // gone already: nothing to do
}

TEST_F(ServiceGroupEditsTest, AServicemanOnAChannelIsKeptAndAnotherGoesWithEveryRowOfHim)
{
    const QStringList before = Everything();
    // Man 5 answers channel 1, so deleting him is refused and nothing changes.
    EXPECT_TRUE(edits->OnChannel(5));
    EXPECT_FALSE(edits->OnChannel(2));
    EXPECT_FALSE(edits->DeleteServiceman(ManRow(5)));
    EXPECT_EQ(Everything(), before);

    EXPECT_TRUE(edits->DeleteServiceman(ManRow(2)));
    EXPECT_EQ(Rows({Man::ServicemanNummer}), (QStringList{"1", "4", "5"}));
    // Man 2's rows go from every table: memberships, screen rows and roster. Group 1's remaining
    // places stay 1, 3 and 4 and are not closed up.
    EXPECT_EQ(Members(1), (QStringList{"1:1", "4:3", "5:4"}));
    EXPECT_TRUE(Members(7).isEmpty());
    EXPECT_EQ(edits->ScreenData(2), QStringList());
    EXPECT_TRUE(Rows({Tbl::DNSTKAL::ServicemanNummer}).isEmpty());
    EXPECT_EQ(Logged(), QStringList{T(722) + u':' + T(723) + QStringLiteral(" Man 2")});
}

TEST_F(ServiceGroupEditsTest, ANewNumberMustBeFreeAndTakesEveryRowOfHimAlong)
{
    const QStringList before = Everything();
    // 0, -1 and 100 are refused, and so is 4, which another man has. The man's own number 2 is
    // accepted but writes nothing, as the snapshot shows.
    for (int taken : {0, -1, 100, 4})
        EXPECT_FALSE(edits->Renumber(ManRow(2), taken)) << taken;
    EXPECT_TRUE(edits->Renumber(ManRow(2), 2));
    EXPECT_EQ(Everything(), before);

    // Moving to 99 keeps his name and carries his memberships at their places, his screen values
    // and his roster day to the new number.
    const auto renumbered = edits->Renumber(ManRow(2), 99);
    ASSERT_TRUE(renumbered);
    EXPECT_EQ(renumbered->Text(Man::Naam), QStringLiteral("Man 2"));
    EXPECT_EQ(Rows({Man::ServicemanNummer}), (QStringList{"1", "4", "5", "99"}));
    EXPECT_EQ(Members(1), (QStringList{"1:1", "99:2", "4:3", "5:4"}));
    EXPECT_EQ(Members(7), QStringList{"99:1"});
    EXPECT_EQ(edits->ScreenData(99), (QStringList{"062", "77"}));
    EXPECT_EQ(Rows({Tbl::DNSTKAL::ServicemanNummer}), QStringList{"99"});
}

TEST_F(ServiceGroupEditsTest, FieldsAreStoredAndTheirRulesHold)
{
    // StoreField returns the row as stored, which the next call uses.
    const TManRow named = edits->StoreField(ManRow(4), Man::Naam, QStringLiteral("Jansen"));
    EXPECT_EQ(named.Text(Man::Naam), QStringLiteral("Jansen"));
    edits->StoreField(named, Man::TerugBelTijd, 30);
    EXPECT_TRUE(Rows({Man::ServicemanNummer, Man::Naam, Man::TerugBelTijd}).contains(QStringLiteral("4:Jansen:30")));
    for (const char *name : {"", " ", "\t"})
        EXPECT_FALSE(TServiceGroupEdits::NameGiven(QString::fromLatin1(name))) << '"' << name << '"';
    EXPECT_TRUE(TServiceGroupEdits::NameGiven(QStringLiteral(" J ")));
    // Callback times from 1 to 1440 minutes are valid, and 0 or negative values are not.
    const std::pair<int, bool> times[] = {{0, false}, {1, true}, {1440, true}, {1441, false}, {-5, false}};
    for (const auto &[minutes, valid] : times)
        EXPECT_EQ(TServiceGroupEdits::CallBackTimeValid(minutes), valid) << minutes;
}

TEST_F(ServiceGroupEditsTest, TheReporterIsLoggedOnlyWhenItChangesAndItsValuesBecomeTheScreenRows)
{
    EXPECT_EQ(edits->ReporterType(kSpeech), TServiceGroupEdits::kSpeechReporterType);
    // An unknown reporter id gives -1.
    EXPECT_EQ(edits->ReporterType(42), -1);
    // Of the pager's four fields, the type 4 field and the screen 99 field are left out. A caption
    // of digits is looked up as a language text, so "503" shows as T(503), while "Nummer" stays as
    // it is.
    const QList<TReporterField> fields = edits->EntryFields(kPager);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields.at(0).screen, 2);
    EXPECT_EQ(fields.at(0).caption, QStringLiteral("Nummer"));
    EXPECT_EQ(fields.at(1).screen, 9);
    EXPECT_EQ(fields.at(1).caption, T(503));

    // Setting the reporter the man already has returns false and logs nothing. A real change is
    // stored and logged once, naming reporter and man as number-name pairs.
    EXPECT_FALSE(edits->SetReporter(ManRow(4), kPager));
    EXPECT_TRUE(Logged().isEmpty());
    EXPECT_TRUE(edits->SetReporter(ManRow(4), kSpeech));
    EXPECT_TRUE(Rows({Man::ServicemanNummer, Man::ReporterID}).contains(QStringLiteral("4:%1").arg(kSpeech)));
    EXPECT_EQ(Logged(),
              QStringList{T(734) + u':' + T(734) + QStringLiteral(" 2-Spraak ") + T(735) + QStringLiteral(" 4-Man 4")});

    // Values are matched to the reporter's entry fields in order, so the third value has no field
    // and is dropped.
    edits->StoreScreenData(ManRow(4), kPager,
                           {QStringLiteral("0699"), QStringLiteral("12"), QStringLiteral("not asked")});
    EXPECT_EQ(edits->ScreenData(4), (QStringList{"0699", "12"}));
    // The choices for screen 9 are its distinct stored values: "12" from man 4 and "77" from the
    // others.
    EXPECT_EQ(edits->ScreenChoices(9), (QStringList{"12", "77"}));
    edits->StoreScreenData(ManRow(4), kSpeech, {});
    EXPECT_TRUE(edits->ScreenData(4).isEmpty()); // a reporter that asks nothing leaves no rows
}

TEST_F(ServiceGroupEditsTest, AChangeThatFailsHalfWayLeavesEveryTableAsItWas)
{
    // Each case makes one write fail part way, on the table, operation and row condition given. A
    // condition of "1" makes the first write of that kind fail.
    struct Case {
        const char *name;
        QString table;
        const char *operation;
        QString when;
        std::function<void()> change;
    } cases[] = {
        {"group delete", Krs::Table.FileName(), "DELETE",
         QStringLiteral("OLD.%1 = 5").arg(Krs::ServicermanNummer.Name()), [&] { edits->DeleteGroup(GroupRow(1)); }},
        {"member removal", Krs::Table.FileName(), "UPDATE",
         QStringLiteral("OLD.%1 = 5").arg(Krs::ServicermanNummer.Name()),
         [&] { edits->RemoveMember(edits->Members(1), 1); }},
        {"member move", Krs::Table.FileName(), "UPDATE",
         QStringLiteral("OLD.%1 = 2").arg(Krs::ServicermanNummer.Name()),
         [&] { edits->MoveMember(edits->Members(1), 2, -1); }},
        {"serviceman delete", Man::Table.FileName(), "DELETE",
         QStringLiteral("OLD.%1 = 2").arg(Man::ServicemanNummer.Name()), [&] { edits->DeleteServiceman(ManRow(2)); }},
        {"renumber", Man::Table.FileName(), "UPDATE", QStringLiteral("OLD.%1 = 2").arg(Man::ServicemanNummer.Name()),
         [&] { edits->Renumber(ManRow(2), 3); }},
        {"screen values", Opr::Table.FileName(), "INSERT", QStringLiteral("NEW.%1 = 9").arg(Opr::Schermnummer.Name()),
         [&] {
             edits->StoreScreenData(ManRow(2), kPager, {QStringLiteral("0600"), QStringLiteral("11")});
         }},
        {"new group", Grp::Table.FileName(), "INSERT", QStringLiteral("1"),
         [&] { edits->NewGroup(QStringLiteral("Lek"), 0); }},
        {"new serviceman", Man::Table.FileName(), "INSERT", QStringLiteral("1"), [&] { edits->NewServiceman(0); }},
    };
    const QStringList before = Everything();
    for (const Case &c : cases) {
        InjectedFault fault(dm->Database(), c.table, QString::fromLatin1(c.operation), c.when);
        ASSERT_TRUE(fault.Armed()) << c.name;
        EXPECT_THROW(c.change(), EDBEngineError) << c.name;
        // At least one hit, because a refused write may be tried again before the error reaches
        // the test.
        EXPECT_GE(fault.Hits(), 1) << c.name; // a refused write may be tried once more
        EXPECT_FALSE(dm->Database().inTransaction()) << c.name;
        // After each failure no transaction is left open and every table, log included, is as it
        // was, so the next case starts from the same state.
        EXPECT_EQ(Everything(), before) << c.name;
    }
}

} // namespace
