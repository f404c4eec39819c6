// The e-mail report profiles: a new profile named by its number with every flag off, the delete
// that refuses a profile an alarm names, and the table that never stands empty.
#include "MailProfiles.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"

#include <gtest/gtest.h>

namespace {

class MailProfilesTest : public ::testing::Test {
protected:
    int AddProfile(const QString &name)
    {
        site.Insert<Tbl::mail>({{Tbl::mail::Naam, name}, {Tbl::mail::Rep_ontv, true}});
        TMailProfiles t(&site.Db());
        t.open();
        t.last();
        return t.value(Tbl::mail::ID).toInt();
    }
    void AddAlarm(int code, int mailId)
    {
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, code}, {Tbl::Alarm::mail_id, mailId}});
    }
    QStringList Names()
    {
        site.Db().checkForChanges();
        TMailProfiles t(&site.Db());
        t.open();
        QStringList names;
        for (t.first(); !t.eof(); t.next())
            names << t.value(Tbl::mail::Naam).toString();
        return names;
    }

    ConsoleSite site;
};

TEST_F(MailProfilesTest, ANewProfileIsNamedByItsNumberWithEveryFlagOff)
{
    AddProfile(QStringLiteral("Eerste"));
    TMailProfiles mail(&site.Db());
    mail.open();
    const int id = MailProfiles::NewProfile(mail, QStringLiteral("Profiel"));
    EXPECT_GT(id, 1);
    EXPECT_EQ(mail.value(Tbl::mail::ID).toInt(), id);
    EXPECT_EQ(mail.value(Tbl::mail::Naam).toString(), QStringLiteral("Profiel %1").arg(id));
    for (const auto &flag : MailProfiles::kFlags) {
        EXPECT_FALSE(mail.value(flag).isNull()) << flag.Name().toStdString();
        EXPECT_FALSE(mail.value(flag).toBool()) << flag.Name().toStdString();
    }
    EXPECT_TRUE(mail.value(Tbl::mail::Adressen).toString().isEmpty());
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Eerste"), QStringLiteral("Profiel %1").arg(id)}));
}

TEST_F(MailProfilesTest, ANewProfileThatCannotBeNamedLeavesNoNamelessRow)
{
    TMailProfiles mail(&site.Db());
    mail.open();
    {
        InjectedFault fault(site.Db(), Tbl::mail::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(MailProfiles::NewProfile(mail, QStringLiteral("Profiel")), EDBEngineError);
    }
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(MailProfilesTest, AProfileAnAlarmNamesIsNotDeleted)
{
    const int used = AddProfile(QStringLiteral("Gebruikt"));
    const int free = AddProfile(QStringLiteral("Vrij"));
    AddAlarm(1, used);
    AddAlarm(2, -1);
    EXPECT_TRUE(MailProfiles::InUse(site.Db(), used));
    EXPECT_FALSE(MailProfiles::InUse(site.Db(), free));
    TMailProfiles mail(&site.Db());
    mail.open();
    ASSERT_TRUE(mail.findKey({used}));
    EXPECT_EQ(MailProfiles::DeleteProfile(mail, QStringLiteral("Profiel")), MailProfiles::TDelete::InUse);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Gebruikt"), QStringLiteral("Vrij")}));
    ASSERT_TRUE(mail.findKey({free}));
    EXPECT_EQ(MailProfiles::DeleteProfile(mail, QStringLiteral("Profiel")), MailProfiles::TDelete::Deleted);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Gebruikt")});
    EXPECT_EQ(mail.value(Tbl::mail::ID).toInt(), used); // the first is current
}

TEST_F(MailProfilesTest, DeletingTheLastProfileMakesAFreshOne)
{
    const int only = AddProfile(QStringLiteral("Enige"));
    TMailProfiles mail(&site.Db());
    mail.open();
    ASSERT_TRUE(mail.findKey({only}));
    EXPECT_EQ(MailProfiles::DeleteProfile(mail, QStringLiteral("Profile")), MailProfiles::TDelete::Deleted);
    const int fresh = mail.value(Tbl::mail::ID).toInt();
    EXPECT_NE(fresh, only); // numbers are never reused
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Profile %1").arg(fresh)});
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
    TMailProfiles mail(&site.Db());
    EXPECT_EQ(MailProfiles::StoreProfile(mail, id, profile), MailProfiles::TStore::Stored);
    site.Db().checkForChanges();
    TMailProfiles t(&site.Db());
    t.open();
    ASSERT_TRUE(t.findKey({id}));
    EXPECT_EQ(t.value(Tbl::mail::Naam).toString(), profile.naam);
    EXPECT_EQ(t.value(Tbl::mail::Adressen).toString(), profile.adressen);
    EXPECT_EQ(t.value(Tbl::mail::Onderwerp).toString(), profile.onderwerp);
    EXPECT_EQ(t.value(Tbl::mail::Koptekst).toString(), profile.koptekst);
    for (size_t i = 0; i < profile.flags.size(); ++i)
        EXPECT_EQ(t.value(MailProfiles::kFlags[i]).toBool(), profile.flags[i]) << i;
}

TEST_F(MailProfilesTest, AProfileWithoutANameOrGoneIsNotStored)
{
    const int id = AddProfile(QStringLiteral("Eerste"));
    TMailProfiles mail(&site.Db());
    MailProfiles::TMailProfile profile;
    for (const QString &blank : {QString(), QStringLiteral("  ")}) {
        profile.naam = blank;
        EXPECT_EQ(MailProfiles::StoreProfile(mail, id, profile), MailProfiles::TStore::Refused);
    }
    profile.naam = QStringLiteral("Nergens");
    EXPECT_EQ(MailProfiles::StoreProfile(mail, id + 1, profile), MailProfiles::TStore::Gone);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Eerste")});
}

TEST_F(MailProfilesTest, ARefusedStoreLeavesTheProfileAsItWas)
{
    const int id = AddProfile(QStringLiteral("Eerste"));
    TMailProfiles mail(&site.Db());
    MailProfiles::TMailProfile profile;
    profile.naam = QStringLiteral("Tweede");
    {
        InjectedFault fault(site.Db(), Tbl::mail::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(MailProfiles::StoreProfile(mail, id, profile), EDBEngineError);
    }
    EXPECT_EQ(mail.state(), DataSetState::Browse);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Eerste")});
}

} // namespace
