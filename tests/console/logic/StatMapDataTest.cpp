// The floor plans' rules without a window: the grid, the pictures of the statuses, the screens and
// the placed alarms in the tables, the live status and its resets, and the picture import.
#include "StatMapData.h"
#include "ConsoleSite.h"
#include "KUV_DM.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace StatMap;

// The cases fit a grid of 24: 35 lies nearer 24 than 48, 11 nearer 0, and the halfway values go to
// the even multiple, so 12 goes to 0, 36 and 60 to 48, and 84 to 96; any negative value ends at 0.
TEST(StatMapGrid, SnapsToTheNearestGridLineAHalfToTheEvenOneNeverBelowZero)
{
    const struct {
        int value, snapped;
    } cases[] = {{35, 24}, {13, 24}, {11, 0}, {0, 0},   {12, 0},  {36, 48},    {60, 48},
                 {84, 96}, {47, 48}, {-5, 0}, {-13, 0}, {-40, 0}, {1000, 1008}};
    for (const auto &c : cases)
        EXPECT_EQ(Snap(c.value), c.snapped) << c.value;
    // A point snaps each coordinate on its own: (35, 13) becomes (24, 24).
    EXPECT_EQ(Snap(QPoint(35, 13)), QPoint(24, 24));
    EXPECT_EQ(Snap(QPoint(11, 11)), QPoint(0, 0));
}

TEST(StatMapGrid, ATakenSpotMovesDownARowAtATimeUntilFree)
{
    EXPECT_EQ(FreeSpot(QPoint(24, 24), {}), QPoint(24, 24));
    EXPECT_EQ(FreeSpot(QPoint(24, 24), {QPoint(24, 24)}), QPoint(24, 48));
    // (24, 24) and (24, 48) are taken, so the spot moves two rows down to (24, 72); the taken (48,
    // 72) is in another column and does not block it.
    EXPECT_EQ(FreeSpot(QPoint(24, 24), {QPoint(24, 24), QPoint(24, 48), QPoint(48, 72)}), QPoint(24, 72));
    // A button beside the spot does not push it.
    EXPECT_EQ(FreeSpot(QPoint(24, 24), {QPoint(48, 24), QPoint(24, 0)}), QPoint(24, 24));
}

TEST(StatMapPictures, TheLowestStatusChoosesThePictureAndStatusOneBlinks)
{
    // Status 1 alternates between kBlinkOn and kBlinkOff with the phase, 2 and 3 have fixed
    // pictures, and every other value, including 0, -1 and 9, is kQuiet.
    const struct {
        int status;
        bool phase;
        TPicture picture;
    } cases[] = {{1, true, kBlinkOn}, {1, false, kBlinkOff}, {2, true, kStatus2}, {2, false, kStatus2},
                 {3, true, kStatus3}, {3, false, kStatus3},  {4, true, kQuiet},   {0, true, kQuiet},
                 {9, false, kQuiet},  {-1, true, kQuiet}};
    for (const auto &c : cases)
        EXPECT_EQ(PictureFor(c.status, c.phase), c.picture) << c.status << " " << c.phase;
}

// Fixture: locations 12 "Gemaal" and 30 "Bunker" exist from the start; the data module and the map
// data are made only when a test calls Open, so a test chooses which rows are already in the
// tables by then.
class StatMapDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 30}, {Tbl::Lokatie::Naam, "Bunker"}});
    }
    void Open()
    {
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        data = std::make_unique<TStatMapData>(*dm);
    }
    // An alarm defaults to shown, on screen -1 at (-1, -1), which is also what an unplaced alarm
    // holds afterwards; the returned system number is read from the table's last row after the
    // insert.
    int AddAlarm(int location, int code, const QString &text, int shown = 1, int screen = -1, QPoint at = {-1, -1})
    {
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, location},
                                 {Tbl::Alarm::Alarmcode, code},
                                 {Tbl::Alarm::Omschrijving, text},
                                 {Tbl::Alarm::status_tonen, shown},
                                 {Tbl::Alarm::mapSherm, screen},
                                 {Tbl::Alarm::mapX, at.x()},
                                 {Tbl::Alarm::mapY, at.y()}});
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.open();
        t.last();
        return t.value(Tbl::Alarm::AlarmSysNr).toInt();
    }
    // Every status row points at location 12, alarm 1, which is the "Gemaal.Pomp" message; a
    // statRec of 0 marks a row that is no longer shown.
    void AddStatus(int sysNr, int statMeld, int statRec = 1)
    {
        site.Insert<Tbl::statalrm>({{Tbl::statalrm::AlarmSysNr, sysNr},
                                    {Tbl::statalrm::StatMeld, statMeld},
                                    {Tbl::statalrm::StatRec, statRec},
                                    {Tbl::statalrm::Locatie, 12},
                                    {Tbl::statalrm::Alarm, 1}});
    }
    // "sysnr/statmeld/statrec" of every status row.
    QStringList Status()
    {
        // The site connection checks for changes first, so rows deleted through the data module's
        // own database are seen.
        site.Db().checkForChanges();
        TTableOf<Tbl::statalrm> t(&site.Db());
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next())
            rows << QStringLiteral("%1/%2/%3")
                        .arg(t.value(Tbl::statalrm::AlarmSysNr).toInt())
                        .arg(t.value(Tbl::statalrm::StatMeld).toInt())
                        .arg(t.value(Tbl::statalrm::StatRec).toInt());
        return rows;
    }
    // Screen, x and y of one alarm as text, or an empty list when no alarm has that system number.
    QStringList AlarmPlace(int sysNr)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.setIndexFieldNames(Tbl::Alarm::AlarmSysNr);
        t.open();
        if (!t.findKey({sysNr}))
            return {};
        return {t.value(Tbl::Alarm::mapSherm).toString(), t.value(Tbl::Alarm::mapX).toString(),
                t.value(Tbl::Alarm::mapY).toString()};
    }
    QString ConsoleLog()
    {
        QFile f(dm->ConsoleLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString ImgDir() { return dm->ImgFolder(); }
    static void Write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    ConsoleSite site;
    std::unique_ptr<TdmKuv> dm;
    std::unique_ptr<TStatMapData> data;
};

TEST_F(StatMapDataTest, AnEmptyTableGetsOneUnplacedScreenAndOtherLevelsAreLeftOut)
{
    Open();
    std::vector<TMapScreen> screens = data->Screens();
    ASSERT_EQ(screens.size(), 1U);
    // The empty maps table makes Screens add a screen named "nieuw" with no position.
    EXPECT_EQ(screens[0].naam, QStringLiteral("nieuw"));
    EXPECT_FALSE(screens[0].Placed());
    // A second look finds the same screen, not a second "nieuw".
    EXPECT_EQ(data->Screens().size(), 1U);

    site.Insert<Tbl::maps>({{Tbl::maps::naam, "Kelder"}, {Tbl::maps::nivo, 1}, {Tbl::maps::x, 48}, {Tbl::maps::y, 0}});
    site.Insert<Tbl::maps>({{Tbl::maps::naam, "Oud"}, {Tbl::maps::nivo, 2}, {Tbl::maps::x, 0}, {Tbl::maps::y, 0}});
    // Kelder is level 1 and stays; Oud is level 2 and is left out, while "nieuw" keeps first
    // place.
    site.Db().checkForChanges();
    screens = data->Screens();
    ASSERT_EQ(screens.size(), 2U);
    EXPECT_EQ(screens[1].naam, QStringLiteral("Kelder"));
    EXPECT_EQ(screens[1].pos, QPoint(48, 0));
    EXPECT_TRUE(screens[1].Placed());
}

TEST_F(StatMapDataTest, ScreensAreAddedRenamedPlacedAndDeletedWhileTheirAlarmsKeepTheirPlaces)
{
    Open();
    // Makes the default "nieuw" screen first, which is why the list then holds two.
    data->Screens();
    const int id = data->AddScreen();
    data->RenameScreen(id, QStringLiteral("Hal"));
    data->PlaceScreen(id, QPoint(72, 24));
    const int alarm = AddAlarm(12, 1, QStringLiteral("Pomp"), 1, id, QPoint(24, 48));
    std::vector<TMapScreen> screens = data->Screens();
    ASSERT_EQ(screens.size(), 2U);
    EXPECT_EQ(screens[1].id, id);
    EXPECT_EQ(screens[1].naam, QStringLiteral("Hal"));
    EXPECT_EQ(screens[1].pos, QPoint(72, 24));

    data->DeleteScreen(id);
    screens = data->Screens();
    ASSERT_EQ(screens.size(), 1U);
    EXPECT_NE(screens[0].id, id);
    // The alarm still names the deleted screen's id and keeps its place at (24, 48).
    EXPECT_EQ(AlarmPlace(alarm), (QStringList{QString::number(id), QStringLiteral("24"), QStringLiteral("48")}));
}

TEST_F(StatMapDataTest, AlarmsArePlacedOnAScreenWithTheirHintsAndTakenOffAgain)
{
    const int pomp = AddAlarm(12, 1, QStringLiteral("Pomp"));
    const int water = AddAlarm(30, 2, QStringLiteral("Water"), 0);
    Open();
    data->PlaceAlarm(pomp, 5, QPoint(24, 0));
    data->PlaceAlarm(water, 5, QPoint(48, 24));
    // System number 999 has no row, so no placement is written and it doesn't appear below.
    data->PlaceAlarm(999, 5, QPoint(0, 0)); // no such alarm: nothing happens
    const std::vector<TMapAlarm> on = data->AlarmsOn(5);
    ASSERT_EQ(on.size(), 2U);
    EXPECT_EQ(on[0].sysNr, pomp);
    EXPECT_EQ(on[0].pos, QPoint(24, 0));
    // The hint is the location name, " - ", then the alarm text; Water is placed even though its
    // status_tonen is 0.
    EXPECT_EQ(on[0].hint, QStringLiteral("Gemaal - Pomp"));
    EXPECT_EQ(on[1].hint, QStringLiteral("Bunker - Water"));
    EXPECT_TRUE(data->AlarmsOn(6).empty());
    EXPECT_EQ(data->AlarmScreens(), (std::map<int, int>{{pomp, 5}, {water, 5}}));

    data->UnplaceAlarm(pomp);
    // Unplacing writes -1 to the screen and to both coordinates.
    EXPECT_EQ(AlarmPlace(pomp), (QStringList{QStringLiteral("-1"), QStringLiteral("-1"), QStringLiteral("-1")}));
    EXPECT_EQ(data->AlarmsOn(5).size(), 1U);
    EXPECT_EQ(data->AlarmScreens(), (std::map<int, int>{{water, 5}}));
}

TEST_F(StatMapDataTest, TheAlarmTreeHoldsTheShownAlarmsByLocationNameAndCode)
{
    const int b2 = AddAlarm(30, 2, QStringLiteral("Deur"));
    const int g3 = AddAlarm(12, 3, QStringLiteral("Niveau"));
    AddAlarm(12, 2, QStringLiteral("Verborgen"), 0);
    const int g1 = AddAlarm(12, 1, QStringLiteral("Pomp"));
    const int b1 = AddAlarm(30, 1, QStringLiteral("Water"));
    AddAlarm(77, 1, QStringLiteral("Zonder lokatie"));
    Open();
    // Only shown alarms whose location exists make it in, so "Verborgen" (not shown) and location
    // 77 (no such row) are dropped; locations come by name, Bunker before Gemaal even though its
    // code is higher, and alarms within a location by code, written as "code: text".
    const std::vector<TMapTreeLocation> tree = data->AlarmTree();
    ASSERT_EQ(tree.size(), 2U);
    EXPECT_EQ(tree[0].naam, QStringLiteral("Bunker"));
    ASSERT_EQ(tree[0].alarms.size(), 2U);
    EXPECT_EQ(tree[0].alarms[0].sysNr, b1);
    EXPECT_EQ(tree[0].alarms[0].text, QStringLiteral("1: Water"));
    EXPECT_EQ(tree[0].alarms[1].sysNr, b2);
    EXPECT_EQ(tree[1].naam, QStringLiteral("Gemaal"));
    ASSERT_EQ(tree[1].alarms.size(), 2U);
    EXPECT_EQ(tree[1].alarms[0].sysNr, g1);
    EXPECT_EQ(tree[1].alarms[1].sysNr, g3);
    EXPECT_EQ(tree[1].alarms[1].text, QStringLiteral("3: Niveau"));
}

TEST_F(StatMapDataTest, TheStatusHoldsTheShownRowsAndTheResetsDeleteOnlyTheirOwn)
{
    AddAlarm(12, 1, QStringLiteral("Pomp"));
    AddStatus(7, 1);
    AddStatus(7, 3);
    AddStatus(7, 3, 0); // no longer shown
    AddStatus(8, 2);
    AddStatus(8, 4);
    AddStatus(9, 3);
    Open();
    std::optional<std::vector<TMapStatus>> rows = data->ReadStatus();
    ASSERT_TRUE(rows);
    // Six rows were added and the one with StatRec 0 is left out, leaving five.
    ASSERT_EQ(rows->size(), 5U);
    EXPECT_EQ((*rows)[0].sysNr, 7);
    EXPECT_EQ((*rows)[0].bericht, QStringLiteral("Gemaal.Pomp"));

    // The engine calls alarm 7 out again while the operator is asked: its new row is not the
    // operator's to reset, nor is one the operator saw at another status.
    AddStatus(7, 1);
    // Only the two alarm-7 rows in rows, 7/1/1 and 7/3/1, are deleted; the 7/3/0 row and the later
    // 7/1/1 remain, and the new one now sorts last.
    data->ResetAlarm(7, *rows);
    EXPECT_EQ(Status(),
              (QStringList{QStringLiteral("7/3/0"), QStringLiteral("8/2/1"), QStringLiteral("8/4/1"),
                           QStringLiteral("9/3/1"), QStringLiteral("7/1/1")}));
    // Alarm 8's row at status 2 now holds status 3, so it no longer matches what the operator
    // read; the throw deletes nothing, not even the still-matching 8/4 row.
    QSqlQuery(site.Db().connection()).exec(QStringLiteral("update statalrm set StatMeld = 3 where StatMeld = 2"));
    dm->Database().checkForChanges();
    EXPECT_THROW(data->ResetAlarm(8, *rows), ERowChanged);
    EXPECT_EQ(Status().size(), 5);
    // rows still holds alarm 7's deleted rows and the changed row of 8, yet the count is 3: only
    // 7/3/0, never read, and the 7/1/1 added later stay.
    EXPECT_EQ(data->ResetAll(*rows), 3);
    EXPECT_EQ(Status(), (QStringList{QStringLiteral("7/3/0"), QStringLiteral("7/1/1")}));
}

TEST_F(StatMapDataTest, AStatusThatCannotBeReadIsLoggedOnceUntilAReadSucceeds)
{
    Open();
    ASSERT_TRUE(data->ReadStatus());
    site.Db().dropTable(QStringLiteral("statalrm"));
    dm->Database().checkForChanges();
    // Two failed reads give one log line; after a successful read, the next failure logs again,
    // making two.
    EXPECT_FALSE(data->ReadStatus());
    EXPECT_FALSE(data->ReadStatus());
    EXPECT_EQ(ConsoleLog().count(QStringLiteral("error in status map refresh")), 1);
    CreateSchemaTables(site.Db(), {QStringLiteral("statalrm")});
    dm->Database().checkForChanges();
    EXPECT_TRUE(data->ReadStatus());
    site.Db().dropTable(QStringLiteral("statalrm"));
    dm->Database().checkForChanges();
    EXPECT_FALSE(data->ReadStatus());
    EXPECT_EQ(ConsoleLog().count(QStringLiteral("error in status map refresh")), 2);
}

TEST_F(StatMapDataTest, PicturesAreFoundWithoutRegardToCaseBitmapsFirst)
{
    Open();
    ASSERT_TRUE(QDir().mkpath(ImgDir()));
    EXPECT_TRUE(data->PictureFile(OverviewBase()).isEmpty());
    Write(QDir(ImgDir()).filePath(QStringLiteral("IMG4.Jpg")), "j");
    // Only IMG4.Jpg exists, so its different case still matches screen 4.
    EXPECT_EQ(QFileInfo(data->PictureFile(ScreenBase(4))).fileName(), QStringLiteral("IMG4.Jpg"));
    Write(QDir(ImgDir()).filePath(QStringLiteral("img4.BMP")), "b");
    // With both files present, the bitmap wins over the jpg; ScreenBase(40) matches neither.
    EXPECT_EQ(QFileInfo(data->PictureFile(ScreenBase(4))).fileName(), QStringLiteral("img4.BMP"));
    EXPECT_TRUE(data->PictureFile(ScreenBase(40)).isEmpty());
    Write(QDir(ImgDir()).filePath(QStringLiteral("Default.jpg")), "d");
    // The overview picture is Default.jpg.
    EXPECT_EQ(QFileInfo(data->PictureFile(OverviewBase())).fileName(), QStringLiteral("Default.jpg"));
}

TEST_F(StatMapDataTest, AnImportedPictureGetsTheBaseNameAndTheUpperCasedExtensionOnly)
{
    Open();
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const struct {
        const char *source;
        TStatMapData::TImport result;
        // Each import replaces the picture of the same base, so the folder holds one file; a
        // refused or failed import keeps the last good one.
        const char *stored; // the only picture of img3 afterwards
    } cases[] = {
        {"plan.Jpg", TStatMapData::TImport::Done, "img3.JPG"},
        {"plan.bmp", TStatMapData::TImport::Done, "img3.BMP"},
        {"PLAN.jPG", TStatMapData::TImport::Done, "img3.JPG"},
        {"plan.png", TStatMapData::TImport::UnknownFormat, "img3.JPG"},
        {"planjpg", TStatMapData::TImport::UnknownFormat, "img3.JPG"},
        {"missing.jpg", TStatMapData::TImport::CopyFailed, "img3.JPG"},
    };
    for (const auto &c : cases) {
        const QString source = outside.filePath(QString::fromLatin1(c.source));
        // missing.jpg is never written, so its copy fails.
        if (QLatin1String(c.source) != QLatin1String("missing.jpg"))
            Write(source, QByteArray("picture ") + c.source);
        const TStatMapData::TImportResult done = data->ImportPicture(source, ScreenBase(3));
        EXPECT_EQ(done.result, c.result) << c.source;
        // Hidden and system files are listed too, so no leftover file from the copy can go unseen.
        const QStringList inFolder = QDir(ImgDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(inFolder, QStringList{QString::fromLatin1(c.stored)}) << c.source;
    }
    // The last good import was PLAN.jPG: a failed one kept it.
    EXPECT_EQ(Read(QDir(ImgDir()).filePath(QStringLiteral("img3.JPG"))), QByteArray("picture PLAN.jPG"));
}

TEST_F(StatMapDataTest, AnImportNeverWritesThroughALinkOrOutsideTheImageFolder)
{
    Open();
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(QDir().mkpath(ImgDir()));
    // A link planted where the picture goes points at a file outside the folder.
    const QString victim = outside.filePath(QStringLiteral("victim.txt"));
    Write(victim, "keep me");
    // default.JPG is where the overview picture goes; the import must replace this link, not write
    // through it into victim.txt.
    ASSERT_TRUE(QFile::link(victim, QDir(ImgDir()).filePath(QStringLiteral("default.JPG"))));
    // A chosen file whose path walks up and down again.
    ASSERT_TRUE(QDir(outside.path()).mkpath(QStringLiteral("a/b")));
    Write(outside.filePath(QStringLiteral("a/plan.jpg")), "new picture");
    // The path resolves to a/plan.jpg, whose content must arrive as the stored picture.
    const QString source = outside.filePath(QStringLiteral("a/b/../plan.jpg"));
    ASSERT_EQ(data->ImportPicture(source, OverviewBase()).result, TStatMapData::TImport::Done);

    EXPECT_EQ(Read(victim), QByteArray("keep me"));
    const QString stored = QDir(ImgDir()).filePath(QStringLiteral("default.JPG"));
    EXPECT_FALSE(QFileInfo(stored).isSymLink());
    EXPECT_EQ(Read(stored), QByteArray("new picture"));
    EXPECT_EQ(QDir(ImgDir()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("default.JPG")});
    // Only victim.txt lies directly in the outside folder.
    QStringList outsideFiles = QDir(outside.path()).entryList(QDir::Files);
    EXPECT_EQ(outsideFiles, QStringList{QStringLiteral("victim.txt")});
}

TEST_F(StatMapDataTest, ChoosingTheStoredPictureItselfKeepsIt)
{
    Open();
    ASSERT_TRUE(QDir().mkpath(ImgDir()));
    const QString stored = QDir(ImgDir()).filePath(QStringLiteral("img2.jpg"));
    Write(stored, "the plan");
    // Source and target are the same picture under different case: it ends up renamed img2.JPG
    // with its content kept.
    ASSERT_EQ(data->ImportPicture(stored, ScreenBase(2)).result, TStatMapData::TImport::Done);
    EXPECT_EQ(QDir(ImgDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("img2.JPG")});
    EXPECT_EQ(Read(QDir(ImgDir()).filePath(QStringLiteral("img2.JPG"))), QByteArray("the plan"));
}

TEST_F(StatMapDataTest, AnImageFolderThatCannotBeMadeIsReportedAndLogged)
{
    Open();
    // A file stands where the folder should be.
    const QString folder = ImgDir();
    QDir().mkpath(QFileInfo(folder).path());
    // A plain file at the image folder's path stops the folder from being made.
    Write(folder, "not a folder");
    QTemporaryDir outside;
    Write(outside.filePath(QStringLiteral("p.jpg")), "x");
    const TStatMapData::TImportResult done =
        data->ImportPicture(outside.filePath(QStringLiteral("p.jpg")), ScreenBase(1));
    EXPECT_EQ(done.result, TStatMapData::TImport::FolderFailed);
    // The result gives a detail text as well as FolderFailed, and the console log records the
    // failure.
    EXPECT_FALSE(done.detail.isEmpty());
    EXPECT_TRUE(ConsoleLog().contains(QStringLiteral("Image folder cannot be created")));
}

} // namespace
