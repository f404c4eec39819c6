// A line-interface channel's rows of Optie.DB as the channel dialog reads and writes them: every
// row by its full key, whatever other rows the table holds and whichever are missing.
#include "ComSettings.h"
#include "ConsoleSite.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"
#include "OptionCatalogue.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>

namespace {

// A missing rings row reads as the engine reads it: the option catalogue's default.
const int kCatalogueRings =
    OptionCatalogue::Find(2, OptionCatalogue::ChannelRings).reading[OptionCatalogue::Engine].numeric;

using Rows = std::map<std::pair<int, int>, std::pair<int, QString>>; // (option, field) -> (N, A)

class ComSettingsTest : public ::testing::Test {
protected:
    // Inserts one Optie row: the option number is the channel, the field number picks the setting,
    // and the row carries a numeric and a text value.
    void Put(int option, int field, int number, const QString &text = {})
    {
        site.Insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, option},
                                 {Tbl::Optie::VeldNummer, field},
                                 {Tbl::Optie::DataVeldNummeriek, number},
                                 {Tbl::Optie::DataVeldAlpha, text}});
    }
    // Snapshots the whole Optie table keyed by (option, field), other channels included, so a test
    // can compare every row before and after a write.
    Rows All()
    {
        TTableOf<Tbl::Optie> t(&site.Db());
        t.open();
        Rows rows;
        for (t.first(); !t.eof(); t.next())
            rows[{t.fieldByName(Tbl::Optie::OptieNummer).asInteger(),
                  t.fieldByName(Tbl::Optie::VeldNummer).asInteger()}] = {
                t.fieldByName(Tbl::Optie::DataVeldNummeriek).asInteger(),
                t.fieldByName(Tbl::Optie::DataVeldAlpha).asString()};
        return rows;
    }
    // Read and Write go through the static TComSettings calls on a fresh table, without the change
    // check that TComChannel adds further down.
    TComSettings Read(int channel)
    {
        TTableOf<Tbl::Optie> t(&site.Db());
        return TComSettings::Read(t, channel);
    }
    void Write(int channel, const TComSettings &s)
    {
        TTableOf<Tbl::Optie> t(&site.Db());
        TComSettings::Write(t, channel, s);
    }

    ConsoleSite site;
};

TEST_F(ComSettingsTest, EachFieldIsReadFromItsOwnRowEvenWhenRowsBetweenAreMissing)
{
    // Channel 2 has no field 2 row; a reader that took "the row after field 1" would take field 3's
    // value for the rings and field 4's for the device flags.
    Put(1, 1, 4);
    // Field 1 holds the mode: 3 reads as connected with call out and call in. Field 3 holds the
    // device flags: 11 reads as acceptance, alarm and tdk, without modem or horn.
    Put(2, 1, 3);
    Put(2, 3, 11);
    Put(2, 4, 7);
    // Field 5 is not a serviceman row; the servicemen come from fields 4, 6, 7 and 8, so 99 is
    // never read, and the missing fields 7 and 8 read as kNoServiceman.
    Put(2, 5, 99);
    Put(2, 6, 8);
    Put(2, 9, 0, "0031");
    Put(2, 10, 2);
    Put(3, 1, 1);
    Put(3, 2, 5);
    const TComSettings s = Read(2);
    EXPECT_TRUE(s.connected);
    EXPECT_TRUE(s.callOut);
    EXPECT_TRUE(s.callIn);
    EXPECT_EQ(s.rings, kCatalogueRings);
    EXPECT_TRUE(s.acceptance);
    EXPECT_TRUE(s.alarm);
    EXPECT_FALSE(s.modem);
    EXPECT_TRUE(s.tdk);
    EXPECT_FALSE(s.horn);
    EXPECT_EQ(s.servicemen[0], 7);
    EXPECT_EQ(s.servicemen[1], 8);
    EXPECT_EQ(s.servicemen[2], TComSettings::kNoServiceman);
    EXPECT_EQ(s.servicemen[3], TComSettings::kNoServiceman);
    EXPECT_EQ(s.prefix, QStringLiteral("0031"));
    EXPECT_EQ(s.lineType, 2);
}

// One read case. Each optional is a stored row of channel 5 (mode in field 1, rings in field 2,
// device flags in field 3, line type in field 10) and is left out when empty; the remaining
// members are what Read must report.
struct ReadCase {
    const char *name;
    std::optional<int> mode, rings, device, line;
    bool connected, callOut, callIn;
    int expectRings;
    bool modem, tdk, horn;
    int expectLine;
};

class ComSettingsRead : public ComSettingsTest, public ::testing::WithParamInterface<ReadCase> { };

TEST_P(ComSettingsRead, ReadsTheChannelsRows)
{
    const ReadCase c = GetParam();
    if (c.mode)
        Put(5, 1, *c.mode);
    if (c.rings)
        Put(5, 2, *c.rings);
    if (c.device)
        Put(5, 3, *c.device);
    if (c.line)
        Put(5, 10, *c.line);
    const TComSettings s = Read(5);
    EXPECT_EQ(s.connected, c.connected);
    EXPECT_EQ(s.callOut, c.callOut);
    EXPECT_EQ(s.callIn, c.callIn);
    EXPECT_EQ(s.rings, c.expectRings);
    EXPECT_EQ(s.modem, c.modem);
    EXPECT_EQ(s.tdk, c.tdk);
    EXPECT_EQ(s.horn, c.horn);
    EXPECT_EQ(s.lineType, c.expectLine);
}

// A missing mode, or mode 4, reads as not connected; then rings read 1, the flags read as tdk
// alone and the line type as 1, whatever is stored. Modes 0 to 3 are connected, with 1 for call
// out, 2 for call in and 3 for both. Rings of 40 read as 18. Line type 7, or a missing one, reads
// as 1. Device 4 is modem, 8 is tdk, 24 is tdk and horn.
INSTANTIATE_TEST_SUITE_P(
    Rows, ComSettingsRead,
    ::testing::Values(ReadCase{"missing", {}, {}, {}, {}, false, false, false, 1, false, true, false, 1},
                      ReadCase{"notConnected", 4, 6, 31, 2, false, false, false, 1, false, true, false, 1},
                      ReadCase{"outOnly", 1, 6, 4, {}, true, true, false, 6, true, false, false, 1},
                      ReadCase{"inOnlyGsm", 2, 18, 24, 2, true, false, true, 18, false, true, true, 2},
                      ReadCase{"neither", 0, 3, 8, 7, true, false, false, 3, false, true, false, 1},
                      ReadCase{"ringsClamped", 3, 40, 0, 1, true, true, true, 18, false, false, false, 1},
                      ReadCase{"ringsMissing", 3, {}, 8, {}, true, true, true, 0, false, true, false, 1}),
    [](const ::testing::TestParamInfo<ReadCase> &i) { return std::string(i.param.name); });

// Disconnecting stores mode 4 with empty text in field 1 and leaves fields 2 and 3 as they were,
// though the settings hold 9 rings.
TEST_F(ComSettingsTest, NotConnectedWritesOnlyFieldOne)
{
    Put(4, 1, 3);
    Put(4, 2, 5);
    Put(4, 3, 11);
    Rows before = All();
    TComSettings s;
    s.connected = false;
    s.rings = 9;
    Write(4, s);
    before[{4, 1}] = {4, QString()};
    EXPECT_EQ(All(), before);
}

TEST_F(ComSettingsTest, CallOutAndInWithAcceptanceAlarmAndTdkStoreThreeAndEleven)
{
    // Field 2 is missing and another channel's rows lie around: every value lands in its own row,
    // the missing ones are added, field 5 and the other channel stay as they were.
    Put(6, 1, 4);
    Put(6, 3, 0);
    Put(6, 4, 2);
    Put(6, 5, 77, "keep");
    Put(7, 1, 1);
    Put(7, 2, 12);
    TComSettings s;
    s.connected = s.callOut = s.callIn = true;
    s.rings = 4;
    s.acceptance = s.alarm = s.tdk = true;
    s.servicemen = {TComSettings::kNoServiceman, 3, TComSettings::kNoServiceman, 5};
    s.prefix = QStringLiteral("9");
    s.lineType = 2;
    Write(6, s);
    const Rows rows = All();
    // Mode 3: connected with call out and call in.
    EXPECT_EQ(rows.at({6, 1}).first, 3);
    EXPECT_EQ(rows.at({6, 2}).first, 4);
    // 11 is 8 for tdk plus 3 for acceptance and alarm.
    EXPECT_EQ(rows.at({6, 3}).first, 11);
    EXPECT_EQ(rows.at({6, 4}).first, 2); // nobody chosen: the serviceman stays
    EXPECT_EQ(rows.at({6, 5}), std::make_pair(77, QStringLiteral("keep")));
    EXPECT_EQ(rows.at({6, 6}).first, 3);
    // kNoServiceman in the third slot writes 0 to field 7, while in the first slot it kept field
    // 4's value.
    EXPECT_EQ(rows.at({6, 7}).first, 0); // "--"
    EXPECT_EQ(rows.at({6, 8}).first, 5);
    EXPECT_EQ(rows.at({6, 9}).second, QStringLiteral("9"));
    EXPECT_EQ(rows.at({6, 10}).first, 2);
    EXPECT_EQ(rows.at({7, 1}).first, 1);
    EXPECT_EQ(rows.at({7, 2}).first, 12);
    // Ten rows of channel 6 (fields 1 to 10, six of them added) plus the two of channel 7.
    EXPECT_EQ(rows.size(), 12u);
    // What was written reads back the same.
    const TComSettings back = Read(6);
    EXPECT_EQ(back.ModeValue(), 3);
    EXPECT_EQ(back.DeviceValue(), 11);
    EXPECT_EQ(back.rings, 4);
    EXPECT_EQ(back.servicemen[1], 3);
    EXPECT_EQ(back.servicemen[2], 0);
}

// A channel with only its mode row reads line type 1, and writing it creates its field 10 row with
// 1.
TEST_F(ComSettingsTest, AMissingLineTypeReadsPstnAndIsWrittenAsOne)
{
    Put(8, 1, 1);
    TComSettings s = Read(8);
    EXPECT_EQ(s.lineType, 1);
    Write(8, s);
    EXPECT_EQ(All().at({8, 10}).first, 1);
}

// OK on a channel that another program changed since the dialog read it, or while it holds the
// database, stores nothing: no row of the channel is half written, and no other channel is touched.
TEST_F(ComSettingsTest, AChannelAnotherProgramChangedOrHoldsIsNotWrittenAtAll)
{
    enum class Other { None, RowDeleted, RowChanged, RowAdded, Locked, FailsHalfway };
    struct Case {
        const char *what;
        Other other;
    } cases[] = {{"as read", Other::None},
                 {"a row deleted", Other::RowDeleted},
                 {"a row changed", Other::RowChanged},
                 {"a row added", Other::RowAdded},
                 {"held", Other::Locked},
                 {"failing at its last row", Other::FailsHalfway}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The site outlives each case, so the table is emptied and refilled first.
        QSqlQuery(site.Db().connection()).exec(QStringLiteral("delete from Optie"));
        Put(3, 1, 1);
        Put(3, 2, 5);
        Put(3, 3, 8);
        Put(3, 9, 0, QStringLiteral("0"));
        Put(4, 1, 3);
        // The channel reads and writes through its own connection, while site.Db() plays the other
        // program that changes or holds the database.
        TDatabase db(site.DataDir());
        db.open();
        // No busy wait, so a held database makes the write fail at once.
        db.setBusyTimeout(0);
        TComChannel channel(3);
        // TComChannel keeps what it read, and Write compares the stored rows with that before
        // storing.
        const TComSettings read = channel.Read(db);
        EXPECT_EQ(read.rings, 5);
        TComSettings wanted = read;
        wanted.callIn = true;
        wanted.alarm = true;
        wanted.rings = 7;
        // These changes make the write touch several rows, among them field 4, and it must also
        // add rows the read found missing, such as field 10.
        wanted.servicemen = {12, 13, 0, 0};
        std::unique_ptr<HeldWriteLock> lock;
        std::unique_ptr<InjectedFault> fault;
        const auto other = [&](const QString &sql) { ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(sql)); };
        switch (c.other) {
        case Other::None: break;
        case Other::RowDeleted:
            other(QStringLiteral("delete from Optie where OptieNummer = 3 and VeldNummer = 2"));
            break;
        case Other::RowChanged:
            other(QStringLiteral("update Optie set DataVeldNummeriek = 9 where OptieNummer = 3 and VeldNummer = 2"));
            break;
        // A row the read found missing but that now exists counts as a change, like an altered
        // value.
        case Other::RowAdded: Put(3, 4, 44); break;
        case Other::Locked:
            lock = std::make_unique<HeldWriteLock>(site.DataDir());
            ASSERT_TRUE(lock->Held());
            break;
        case Other::FailsHalfway:
            // Makes inserting channel 3's field 10 row fail; that row has to be added, so the
            // write fails partway, and the check below shows that none of its rows stayed.
            fault = std::make_unique<InjectedFault>(db, QStringLiteral("Optie"), QStringLiteral("INSERT"),
                                                    QStringLiteral("NEW.VeldNummer = 10"));
            ASSERT_TRUE(fault->Armed());
            break;
        }
        // Taken after the other program's change, so equality afterwards shows that the write
        // itself stored nothing.
        const Rows before = All();
        switch (c.other) {
        case Other::None: channel.Write(db, wanted); break;
        case Other::RowDeleted: EXPECT_THROW(channel.Write(db, wanted), ERowGone); break;
        case Other::RowChanged:
        case Other::RowAdded: EXPECT_THROW(channel.Write(db, wanted), ERowChanged); break;
        case Other::Locked:
        case Other::FailsHalfway: EXPECT_THROW(channel.Write(db, wanted), EDBEngineError); break;
        }
        // The lock and the fault are dropped before the checks and the retry, so the retry can
        // write.
        lock.reset();
        fault.reset();
        if (c.other == Other::None) {
            EXPECT_EQ(All().at({3, 2}).first, 7);
            EXPECT_EQ(All().at({3, 4}).first, 12);
            EXPECT_EQ(All().at({4, 1}).first, 3);
            // What it stored is now what the dialog read: a second OK goes through.
            wanted.rings = 8;
            // No new read is needed: after a successful write the channel holds what it stored.
            channel.Write(db, wanted);
            EXPECT_EQ(All().at({3, 2}).first, 8);
        } else {
            EXPECT_EQ(All(), before);
            // Read again, the dialog shows what is there now and its OK goes through.
            channel.Read(db);
            channel.Write(db, wanted);
            EXPECT_EQ(All().at({3, 2}).first, 7);
        }
    }
}

// Mode 1 is connected with call out only, and disconnecting gives 4 whatever else is set. Device
// 20 is modem (4) plus horn (16); tdk adds nothing when it is off.
TEST(ComSettingsValues, FlagsAddUp)
{
    TComSettings s;
    s.connected = true;
    s.callOut = true;
    s.tdk = false;
    s.modem = s.horn = true;
    EXPECT_EQ(s.ModeValue(), 1);
    EXPECT_EQ(s.DeviceValue(), 20);
    s.connected = false;
    EXPECT_EQ(s.ModeValue(), 4);
}

} // namespace
