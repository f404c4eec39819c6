// The e-mail report profiles: a new profile named by its number with every flag off, the delete
// that refuses a profile an alarm names, the table that never stands empty, and the store and delete
// of a shown profile that another program deleted or changed, or whose database it holds.
#include "MailProfiles.h"
#include "ConsoleSite.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using M = Tbl::mail;

// Tests the e-mail report profiles in the mail table: creating, deleting and storing them, and the
// refusals when the shown profile changed underneath or the database is locked. The calls under
// test use the site's database, while other is a second TDatabase on the same data folder, opened
// in SetUp. Names reads the profile names through other after checkForChanges, so each check sees
// what was committed. Shown reads a profile row by its number, and the store and delete calls take
// that row to tell whether the profile still matches it.
class MailProfilesTest : public ::testing::Test {
protected:
    void SetUp() override { other.open(); }
    int AddProfile(const QString &name)
    {
        site.Insert<M>({{M::Naam, name}, {M::Rep_ontv, true}});
        TMailProfiles t(&site.Db());
        t.open();
        // The new row is taken as the last one in table order, and its ID is returned.
        t.last();
        return t.value(M::ID).toInt();
    }
    void AddAlarm(int code, int mailId)
    {
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, code}, {Tbl::Alarm::mail_id, mailId}});
    }
    QStringList Names()
    {
        other.checkForChanges();
        TMailProfiles t(&other);
        t.open();
        QStringList names;
        for (t.first(); !t.eof(); t.next())
            names << t.value(M::Naam).toString();
        return names;
    }
    // The profile must exist, because Find's result is dereferenced directly.
    TMailRow Shown(int id) { return *TMailRow::Find(db(), {id}); }
    TDatabase &db() { return site.Db(); }
    // Another program on the same data folder.
    void OtherExec(const QString &sql) { ASSERT_TRUE(QSqlQuery(other.connection()).exec(sql)) << sql.toStdString(); }

    ConsoleSite site;
    TDatabase other{site.DataDir()};
};

TEST_F(MailProfilesTest, ANewProfileIsNamedByItsNumberWithEveryFlagOff)
{
    AddProfile(QStringLiteral("Eerste"));
    const TMailRow added = MailProfiles::NewProfile(db(), QStringLiteral("Profiel"));
    const int id = added.Int(M::ID);
    // The existing profile holds an earlier number, so the new one is higher. Its name is the
    // given prefix, a space and that number.
    EXPECT_GT(id, 1);
    EXPECT_EQ(added.Text(M::Naam), QStringLiteral("Profiel %1").arg(id));
    for (const auto &flag : MailProfiles::kFlags) {
        // Each flag is stored as false, not left NULL.
        EXPECT_FALSE(added.Value(flag).isNull()) << flag.Name().toStdString();
        EXPECT_FALSE(added.Value(flag).toBool()) << flag.Name().toStdString();
    }
    EXPECT_TRUE(added.Text(M::Adressen).isEmpty());
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Eerste"), QStringLiteral("Profiel %1").arg(id)}));
}

TEST_F(MailProfilesTest, ANewProfileThatCannotBeNamedLeavesNoNamelessRow)
{
    {
        // The fault makes an UPDATE on the mail table fail. NewProfile must then throw and leave
        // no row behind, named or not.
        InjectedFault fault(db(), M::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(MailProfiles::NewProfile(db(), QStringLiteral("Profiel")), EDBEngineError);
    }
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(MailProfilesTest, AProfileAnAlarmNamesIsNotDeleted)
{
    const int used = AddProfile(QStringLiteral("Gebruikt"));
    const int free = AddProfile(QStringLiteral("Vrij"));
    AddAlarm(1, used);
    // An alarm naming -1 puts no profile in use.
    AddAlarm(2, -1);
    EXPECT_TRUE(MailProfiles::InUse(db(), used));
    EXPECT_FALSE(MailProfiles::InUse(db(), free));
    EXPECT_EQ(MailProfiles::DeleteProfile(db(), Shown(used), QStringLiteral("Profiel")), MailProfiles::TDelete::InUse);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Gebruikt"), QStringLiteral("Vrij")}));
    EXPECT_EQ(MailProfiles::DeleteProfile(db(), Shown(free), QStringLiteral("Profiel")),
              MailProfiles::TDelete::Deleted);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Gebruikt")});
    // First then gives the remaining profile.
    ASSERT_TRUE(MailProfiles::First(db()));
    EXPECT_EQ(MailProfiles::First(db())->Int(M::ID), used);
}

TEST_F(MailProfilesTest, DeletingTheLastProfileMakesAFreshOne)
{
    const int only = AddProfile(QStringLiteral("Enige"));
    // Deleting the only profile leaves a new one in its place, named with the prefix passed here.
    EXPECT_EQ(MailProfiles::DeleteProfile(db(), Shown(only), QStringLiteral("Profile")),
              MailProfiles::TDelete::Deleted);
    const std::optional<TMailRow> fresh = MailProfiles::First(db());
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->Int(M::ID), only); // numbers are never reused
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Profile %1").arg(fresh->Int(M::ID))});
}

TEST_F(MailProfilesTest, AProfileIsStoredWithEveryFieldAndFlag)
{
    const int id = AddProfile(QStringLiteral("Eerste"));
    MailProfiles::TMailProfile profile;
    profile.naam = QStringLiteral("Storingen");
    profile.adressen = QStringLiteral("a@b.nl\nc@d.nl");
    profile.onderwerp = QStringLiteral("Alarm");
    profile.koptekst = QStringLiteral("Kop");
    for (size_t i = 0; i < profile.flags.size(); ++i)
        profile.flags[i] = i % 2 == 1; // the first (on before) goes off, every other one on
    const std::optional<TMailRow> written = MailProfiles::StoreProfile(db(), Shown(id), profile);
    ASSERT_TRUE(written);
    other.checkForChanges();
    const std::optional<TMailRow> stored = TMailRow::Find(other, {id});
    ASSERT_TRUE(stored);
    // ProfileOf on the row read back gives every field and flag as typed, and the row StoreProfile
    // returned equals that stored row.
    EXPECT_EQ(MailProfiles::ProfileOf(*stored), profile);
    EXPECT_EQ(*written, *stored);
}

TEST_F(MailProfilesTest, AProfileWithoutANameIsNotStored)
{
    const int id = AddProfile(QStringLiteral("Eerste"));
    MailProfiles::TMailProfile profile;
    // An empty name and a name of only spaces alike give no result and change nothing.
    for (const QString &blank : {QString(), QStringLiteral("  ")}) {
        profile.naam = blank;
        EXPECT_FALSE(MailProfiles::StoreProfile(db(), Shown(id), profile));
    }
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Eerste")});
}

TEST_F(MailProfilesTest, ARefusedStoreLeavesTheProfileAsItWas)
{
    const int id = AddProfile(QStringLiteral("Eerste"));
    MailProfiles::TMailProfile profile;
    profile.naam = QStringLiteral("Tweede");
    {
        InjectedFault fault(db(), M::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        // The fault fails the store's UPDATE, the exception reaches the caller, and the name stays
        // as before.
        EXPECT_THROW(MailProfiles::StoreProfile(db(), Shown(id), profile), EDBEngineError);
    }
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Eerste")});
}

// What another program did to the shown profile, and what the store and the delete then do: refuse,
// and leave every profile as it was.
struct TMailOtherProgram {
    // Case name, also used as the test's name.
    const char *what;
    const char *sql; // %1: the shown profile's number
    // True when the profile is deleted, so ERowGone is expected. A changed row gives ERowChanged.
    bool gone;
};

class MailProfilesOtherProgramTest : public MailProfilesTest, public ::testing::WithParamInterface<TMailOtherProgram> {
protected:
    // Runs the case's SQL through the other connection, with the shown profile's number put in.
    void ActOnShown(int id) { OtherExec(QString::fromLatin1(GetParam().sql).arg(id)); }
    template <class Step>
    void ExpectRefused(Step &&step)
    {
        if (GetParam().gone)
            EXPECT_THROW(step(), ERowGone);
        else
            EXPECT_THROW(step(), ERowChanged);
    }
};

TEST_P(MailProfilesOtherProgramTest, TheShownProfileIsRefusedAndNoOtherIsTouched)
{
    const int before = AddProfile(QStringLiteral("Voor"));
    const int shownId = AddProfile(QStringLiteral("Getoond"));
    const int after = AddProfile(QStringLiteral("Na"));
    // The row is read before the other program acts, so it holds the values the console showed.
    const TMailRow shown = Shown(shownId);
    ActOnShown(shownId);
    const QStringList left = Names();

    MailProfiles::TMailProfile typed = MailProfiles::ProfileOf(shown);
    typed.naam = QStringLiteral("Getypt");
    ExpectRefused([&] { MailProfiles::StoreProfile(db(), shown, typed); });
    ExpectRefused([&] { MailProfiles::DeleteProfile(db(), shown, QStringLiteral("Profiel")); });
    // With both calls refused, the table stays as the other program left it, and the profiles on
    // either side keep their names.
    EXPECT_EQ(Names(), left);
    EXPECT_EQ(Shown(before).Text(M::Naam), QStringLiteral("Voor"));
    EXPECT_EQ(Shown(after).Text(M::Naam), QStringLiteral("Na"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailProfilesOtherProgramTest,
    ::testing::Values(TMailOtherProgram{"deleted", "DELETE FROM mail WHERE ID = %1", true},
                      TMailOtherProgram{"renamed", "UPDATE mail SET Naam = 'Ander' WHERE ID = %1", false},
                      TMailOtherProgram{"flagged", "UPDATE mail SET Rep_herst = 1 WHERE ID = %1", false}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(MailProfilesTest, UnderAnotherProgramsWriteLockNothingIsStoredUntilItEnds)
{
    const int id = AddProfile(QStringLiteral("Eerste"));
    // With a busy timeout of 0, the console gives up at once on the held lock and throws
    // EDBEngineError instead of waiting.
    db().setBusyTimeout(0);
    MailProfiles::TMailProfile typed = MailProfiles::ProfileOf(Shown(id));
    typed.naam = QStringLiteral("Tweede");
    {
        HeldWriteLock lock(site.DataDir());
        ASSERT_TRUE(lock.Held());
        EXPECT_THROW(MailProfiles::StoreProfile(db(), Shown(id), typed), EDBEngineError);
        EXPECT_THROW(MailProfiles::NewProfile(db(), QStringLiteral("Profiel")), EDBEngineError);
        EXPECT_THROW(MailProfiles::DeleteProfile(db(), Shown(id), QStringLiteral("Profiel")), EDBEngineError);
    }
    // Nothing reached the table while the lock was held. Once the lock is released, the same store
    // succeeds.
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Eerste")});
    ASSERT_TRUE(MailProfiles::StoreProfile(db(), Shown(id), typed));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Tweede")});
}

} // namespace
