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

} // namespace
