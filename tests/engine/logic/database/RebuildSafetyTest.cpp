// The rebuild with data it cannot convert, a damaged table, files other programs write while it
// runs, links planted in its folders, file modes and owners, and the backups it keeps.
#include "RebuildFixture.h"
#include "TempKuvEnvironment.h"
#include "settings/KuvFiles.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString &path)
{
    struct stat st = {};
    // Gives the permission bits of a path, including the set-id and sticky bits that the 07777
    // mask keeps. lstat is used so that a link reports its own mode and not its target's. When the
    // path cannot be examined the result is 0, which matches none of the modes the tests expect.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets the process umask for the lifetime of the object. On destruction it puts back the previous
// mask, which umask returned, so a test that changes the mask cannot pass it on to later tests.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : m_old(::umask(mask)) { }
    ~UmaskGuard() { ::umask(m_old); }

private:
    mode_t m_old;
};

class RebuildSafety : public RebuildTest {
protected:
    void SetUp() override
    {
        RebuildTest::SetUp();
        // The hook reads keep each time it is called, so a test may lower keep after SetUp, as
        // OnlyTheNewestBackupsAreKept does, and the rebuild sees the new value.
        mt.KeepBackups = [this] { return keep; };
    }

    // Returns, in log order, the log lines that contain the given text anywhere; an empty list
    // means no such line was logged.
    QStringList logLinesWith(const QString &part) const
    {
        QStringList out;
        for (const QString &l : log)
            if (l.contains(part))
                out << l;
        return out;
    }

    TempKuvEnvironment env; // the platform configuration of this test alone
    // The number of backup folders the rebuild is told to keep; the default of 10 is more than any
    // test makes unless it lowers it.
    int keep = 10;
};

// -- values that do not convert ------------------------------------------------------------------

TEST_F(RebuildSafety, ValuesThatDoNotConvertAreCountedAndAKeyThatWouldGoEmptyDropsItsRow)
{
    // Alarm: the type held in a wider column, one value out of the small-integer range.
    createTable(olderDef("Alarm", {"AlarmSysNr", "Lokatiecode", "Alarmcode", "AlarmType"},
                         {{"AlarmType", FieldKind::Integer}}));
    // Two of the three types, 40000 and 40001, exceed the small-integer range, so two values are
    // expected to be lost while all three rows survive.
    addRows("Alarm",
            {{{"AlarmSysNr", 1}, {"Lokatiecode", 1}, {"Alarmcode", 1}, {"AlarmType", 40000}},
             {{"AlarmSysNr", 2}, {"Lokatiecode", 1}, {"Alarmcode", 2}, {"AlarmType", 3}},
             {{"AlarmSysNr", 3}, {"Lokatiecode", 1}, {"Alarmcode", 3}, {"AlarmType", 40001}}});
    // Logboek: the date held as text, one of them no date.
    createTable(olderDef("Logboek", {"RecordNo", "Datum", "Gebeurtenis"}, {{"Datum", FieldKind::String}}));
    addRows("Logboek",
            {{{"RecordNo", 5}, {"Datum", "2024-02-30"}, {"Gebeurtenis", "bad date"}},
             {{"RecordNo", 6}, {"Datum", "2024-02-28"}, {"Gebeurtenis", "good date"}}});
    // Lokatie: the key held in a wider column; a key that does not fit would go empty.
    createTable(olderDef("Lokatie", {"Lokatiecode", "Naam"}, {{"Lokatiecode", FieldKind::Integer}}));
    // The second row's key, 70000, cannot be held, so that row is dropped instead of being stored
    // with an empty key.
    addRows("Lokatie", {{{"Lokatiecode", 7}, {"Naam", "kept"}}, {{"Lokatiecode", 70000}, {"Naam", "no key"}}});

    ASSERT_TRUE(mt.RebuildDatabase());

    const QList<QVariantMap> alarms = rows("Alarm");
    ASSERT_EQ(alarms.size(), 3); // the alarms keep their rows; only the type is lost
    // A value lost in conversion comes back as an invalid QVariant, that is, a null field.
    EXPECT_FALSE(alarms[0]["AlarmType"].isValid());
    EXPECT_EQ(alarms[1]["AlarmType"].toInt(), 3);
    const QList<QVariantMap> logbook = rows("Logboek");
    ASSERT_EQ(logbook.size(), 2);
    // The first text names no real calendar day, so it cannot become a date and its field is left
    // null.
    EXPECT_FALSE(logbook[0]["Datum"].isValid());
    EXPECT_EQ(logbook[1]["Datum"].toDate(), QDate(2024, 2, 28));
    const QList<QVariantMap> locations = rows("Lokatie");
    ASSERT_EQ(locations.size(), 2); // beside the system location
    EXPECT_EQ(locations[0]["Naam"].toString(), "kept");
    // One row is copied and the row with key 70000 is dropped, so the second row is not a copied
    // one: it is the row with code 9999 that the rebuild puts there.
    EXPECT_EQ(locations[1]["Lokatiecode"].toInt(), 9999);

    // The record counts count rows, so Alarm reports 3 copied and 0 dropped although two of its
    // values were lost. Lost values and lost rows go on separate lines.
    EXPECT_TRUE(log.contains("Rebuild DB: Alarm.DB: 3 records copied, 0 dropped"));
    EXPECT_TRUE(log.contains("Rebuild DB: Alarm.DB: 2 values of field AlarmType could not be converted and were lost"));
    EXPECT_TRUE(log.contains("Rebuild DB: Logboek.DB: 1 values of field Datum could not be converted and were lost"));
    EXPECT_TRUE(log.contains("Rebuild DB: Lokatie.DB: 1 records copied, 1 dropped"));
    EXPECT_TRUE(log.contains(
        "Rebuild DB: Lokatie.DB: 1 records dropped because a key or required field could not be converted"));
    // Said, not only logged.
    EXPECT_TRUE(mt.ErrorReported());
    // A single message names every table that lost values, in the order Alarm, Logboek, Lokatie.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Values that could not be converted were lost in: Alarm.DB, Logboek.DB, "
                                       "Lokatie.DB"))
        << messages[0].toStdString();
}

// One parameter of WrongDeclaredType: a name that becomes the test's name suffix, and the kind the
// older table declares for AlarmVolgnummer.
struct DeclaredCase {
    const char *name;
    FieldKind declared;
};

class WrongDeclaredType : public RebuildSafety, public ::testing::WithParamInterface<DeclaredCase> { };

// The alarm counter is what the next alarm number follows; it must come through whatever its
// column says it holds.
TEST_P(WrongDeclaredType, AlarmCounterOfInstelComesThrough)
{
    // The counter column is declared with the parameter's kind, although the value stored below is
    // an integer.
    createTable(olderDef("Instel", {"AlarmVolgnummer"}, {{"AlarmVolgnummer", GetParam().declared}}));
    {
        // Written past the store's conversion, as another program's older version left it.
        TDatabase db(data);
        db.open();
        QSqlQuery q(db.connection());
        // The raw SQL insert writes the integer 4711 directly, so the column holds an integer
        // whatever its declared kind.
        ASSERT_TRUE(q.exec("INSERT INTO \"Instel\" (\"AlarmVolgnummer\") VALUES (4711)"));
    }
    ASSERT_TRUE(mt.RebuildDatabase());
    const QList<QVariantMap> instel = rows("Instel");
    ASSERT_EQ(instel.size(), 1);
    // Comparing with QVariant(4711) checks both the value and that it comes back as an integer.
    EXPECT_EQ(instel[0]["AlarmVolgnummer"], QVariant(4711));
    EXPECT_FALSE(mt.ErrorReported());
    EXPECT_TRUE(logLinesWith("could not be converted").isEmpty());
}

// The lambda turns each case's name into the test's name suffix, such as Date or SmallInt.
INSTANTIATE_TEST_SUITE_P(Rebuild, WrongDeclaredType,
                         ::testing::Values(DeclaredCase{"Date", FieldKind::Date}, DeclaredCase{"Time", FieldKind::Time},
                                           DeclaredCase{"Boolean", FieldKind::Boolean},
                                           DeclaredCase{"String", FieldKind::String},
                                           DeclaredCase{"SmallInt", FieldKind::SmallInt}),
                         [](const auto &info) { return std::string(info.param.name); });

// -- a damaged table ------------------------------------------------------------------------------

// Overwrites the page of the database file that holds the marker text with garbage.
void DamagePageHolding(const QString &file, const QByteArray &marker)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The SQLite file header holds the page size as a big-endian two-byte number at offsets 16 and
    // 17.
    const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    // This is the first occurrence of the marker. indexOf gives -1 when the marker is absent, so
    // the assertion needs a hit. A failing ASSERT ends only this helper, not the calling test.
    const qsizetype at = bytes.indexOf(marker);
    ASSERT_GT(at, 0);
    // Rounds down to the start of the page that holds the marker. With 4096-byte pages, a marker
    // at offset 10000 gives page 8192.
    const qsizetype page = at / pageSize * pageSize;
    // The first page, which holds the file header, is never overwritten.
    ASSERT_GT(page, 0);
    for (qsizetype i = page; i < page + pageSize; ++i)
        bytes[i] = char(0xA5);
    // The whole buffer is written back from offset 0 with its size unchanged, so only the one page
    // differs.
    f.seek(0);
    f.write(bytes);
}

TEST_F(RebuildSafety, ADamagedTableGivesItsReadableRowsAndTheOthersAreSaved)
{
    fillSchema();
    QList<QVariantMap> entries;
    // These are RecordNo 2 to 2001. Each memo repeats its text four times, so the rows fill many
    // pages and one damaged page costs only part of them.
    for (int i = 1; i <= 2000; ++i)
        entries << QVariantMap{{"RecordNo", i + 1},
                               {"Gebeurtenis", QString("entry %1").arg(i, 5, 10, QChar('0'))},
                               {"Memo", QString("memo of entry %1 ").arg(i).repeated(4)}};
    addRows("Logboek", entries); // 2001 rows, numbered 1 .. 2001
    DamagePageHolding(TDatabase::fileNameIn(data), "entry 01000");

    ASSERT_TRUE(mt.RebuildDatabase());
    EXPECT_EQ(mt.StepLine(), "Database has been rebuilt");
    EXPECT_TRUE(mt.ErrorReported());

    // Every other table came through (the locations beside the system location).
    for (const TTableDef &d : TKuvSchema::Definitions()) {
        // Logboek is checked below, and Taal is not counted here.
        if (d.name != "Logboek" && d.name != "Taal") {
            // Each of these tables holds the one row that fillSchema put there; Lokatie holds two.
            EXPECT_EQ(count(d.name), d.name == "Lokatie" ? 2 : 1) << d.name.toStdString();
        }
    }
    // The rows before and after the damaged page did.
    QSet<int> numbers;
    for (const QVariantMap &r : rows("Logboek"))
        numbers << r["RecordNo"].toInt();
    EXPECT_TRUE(numbers.contains(1));
    EXPECT_TRUE(numbers.contains(2));
    EXPECT_TRUE(numbers.contains(2001));
    EXPECT_FALSE(numbers.contains(1001));
    // More than 1900 of the 2001 rows must survive, so the loss stays within a small span.
    EXPECT_GT(numbers.size(), 1900);

    // What was lost is said: the lost row numbers span exactly the rows that are missing.
    ASSERT_EQ(messages.size(), 1);
    // The three captures are the copied count, then the first and the last row id that could not
    // be read. The test takes these row ids to be RecordNo values.
    static const QRegularExpression said("^Table Logboek\\.DB is damaged: (\\d+) records were copied and the records "
                                         "with row ids (\\d+) to (\\d+) could not be read; the old table is kept in ");
    const auto m = said.match(messages[0]);
    ASSERT_TRUE(m.hasMatch()) << messages[0].toStdString();
    EXPECT_EQ(m.captured(1).toInt(), numbers.size());
    const int from = m.captured(2).toInt();
    const int to = m.captured(3).toInt();
    // The reported span must be exactly as long as the loss. For example, with 1950 rows
    // surviving, 51 are missing, so to - from + 1 must be 51.
    EXPECT_EQ(to - from + 1, 2001 - numbers.size());
    for (int n = from; n <= to; ++n)
        EXPECT_FALSE(numbers.contains(n)) << n;
    // The numbers just outside the span survive, so the span is neither wider than the loss nor
    // shifted from it.
    EXPECT_TRUE(numbers.contains(from - 1));
    EXPECT_TRUE(numbers.contains(to + 1));
}

// -- files the rebuild does not replace --------------------------------------------------------

TEST_F(RebuildSafety, WhatOtherProgramsWriteToLogsAndSettingsMeanwhileIsKept)
{
    fillSchema();
    writeFile(data + "KUVLOCAL.INI", "[IP]\r\nOIPort=8132\r\n");
    writeFile(data + "KUVMELD.LOG", "before\r\n");
    bool written = false;
    // The hook runs at every progress change. The written flag makes the writes happen once, at
    // the first step taken while tables are copied.
    mt.ProgressChanged = [&] {
        if (written || !mt.StepLine().startsWith("Processing table: "))
            return;
        written = true; // another program, while the rebuild copies the tables
        writeFile(data + "KUVLOCAL.INI", "[IP]\r\nOIPort=9000\r\n");
        writeFile(data + "KUVMELD.LOG", "before\r\nduring\r\n");
        writeFile(data + "new.log", "made during the rebuild");
    };
    ASSERT_TRUE(mt.RebuildDatabase());
    ASSERT_TRUE(written);
    // After the rebuild the files hold what was written during it, so the rebuild does not write
    // its starting copies back over them.
    EXPECT_EQ(readFile(data + "KUVLOCAL.INI"), "[IP]\r\nOIPort=9000\r\n");
    EXPECT_EQ(readFile(data + "KUVMELD.LOG"), "before\r\nduring\r\n");
    EXPECT_EQ(readFile(data + "new.log"), "made during the rebuild");
    // The backup holds them as they were at the start.
    EXPECT_EQ(readFile(mt.BackupDirectory() + "KUVLOCAL.INI"), "[IP]\r\nOIPort=8132\r\n");
}

// -- links planted in the data directory ------------------------------------------------------

struct LinkCase {
    const char *name;
    const char *link; // in the data directory
};

class PlantedLink : public RebuildSafety, public ::testing::WithParamInterface<LinkCase> { };

TEST_P(PlantedLink, IsRefusedAndItsTargetIsLeftAlone)
{
    fillSchema();
    // A folder outside the data directory whose contents must not change.
    const QString outside = tmp.path() + "/outside/";
    writeFile(outside + "precious.txt", "keep me");
    // The link takes the name the rebuild uses for its work folder, or for the backup folder these
    // tests see it make, and points at the outside folder.
    const QString link = data + GetParam().link;
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);
    const auto before = snapshot(outside);

    // The rebuild stops instead of writing through the link.
    EXPECT_FALSE(mt.RebuildDatabase());
    EXPECT_TRUE(mt.ErrorReported());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(link) && messages[0].contains("symbolic link")) << messages[0].toStdString();
    EXPECT_EQ(snapshot(outside), before);
    // Alarm still holds only the row from fillSchema.
    EXPECT_EQ(count("Alarm"), 1); // the database is untouched
    // The link itself is left in place as well.
    EXPECT_TRUE(KuvFiles::IsLink(link));
}

INSTANTIATE_TEST_SUITE_P(Rebuild, PlantedLink,
                         ::testing::Values(LinkCase{"WorkFolder", "temp_db"},
                                           LinkCase{"BackupFolder", "backup_20240305-170809"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RebuildSafety, ALinkedSettingsFileIsNotBackedUpThroughItsLink)
{
    fillSchema();
    writeFile(tmp.path() + "/secret", "not for the backup");
    // KUVLOCAL.INI becomes a link to a file outside the data directory. The rebuild still
    // succeeds, but it copies nothing through the link and logs that the file is a link.
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.path() + "/secret").constData(),
                        QFile::encodeName(data + "KUVLOCAL.INI").constData()),
              0);
    ASSERT_TRUE(mt.RebuildDatabase());
    EXPECT_FALSE(QFileInfo::exists(mt.BackupDirectory() + "KUVLOCAL.INI"));
    EXPECT_FALSE(logLinesWith("KUVLOCAL.INI is a symbolic link").isEmpty());
}

TEST_F(RebuildSafety, ALinkedLockFileIsRefusedByEveryProgram)
{
    fillSchema();
    writeFile(tmp.path() + "/target", "keep me");
    // Removes any lock file that is already there, because symlink fails when its path exists.
    QFile::remove(data + "kuv.lck");
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.path() + "/target").constData(),
                        QFile::encodeName(data + "kuv.lck").constData()),
              0);
    TDatabase db(data);
    // Opening must throw. Reaching ADD_FAILURE means the lock file was used through its link.
    try {
        db.open();
        ADD_FAILURE() << "opened through a linked lock file";
    } catch (const EDBEngineError &e) {
        EXPECT_TRUE(e.message().contains("kuv.lck is a symbolic link")) << e.message().toStdString();
    }
    // The rebuild refuses as well, and the target's contents are unchanged.
    EXPECT_FALSE(mt.RebuildDatabase());
    EXPECT_EQ(readFile(tmp.path() + "/target"), "keep me");
}

// -- modes and owners ----------------------------------------------------------------------------

struct ModeCase {
    const char *name;
    mode_t umask;
    bool group; // a group named in the platform configuration
    // The expected modes of the files the rebuild makes and of the folders it makes.
    mode_t file, folder;
};

class ModesMade : public RebuildSafety, public ::testing::WithParamInterface<ModeCase> { };

// Whatever the umask: the owner's only, or the owner's and the configured group's.
TEST_P(ModesMade, FollowTheConfigurationNotTheUmask)
{
    const ModeCase &c = GetParam();
    // The umask is held until the test ends, then the previous one comes back.
    const UmaskGuard mask(c.umask);
    if (c.group)
        writeFile(env.ConfigFile(), QString("[Files]\r\nGroup=%1\r\n").arg(::getegid()).toUtf8());
    // Removing the data directory makes the rebuild create the database, the lock file and the
    // folders anew.
    QDir(data).removeRecursively();
    ASSERT_TRUE(mt.RebuildDatabase());
    EXPECT_EQ(ModeOf(TDatabase::fileNameIn(data)), c.file);
    EXPECT_EQ(ModeOf(data + "kuv.lck"), c.file);
    // chopped(1) drops the trailing slash so that lstat examines the folder itself.
    for (const QString &folder : {data, mt.WorkDirectory(), mt.BackupDirectory()})
        EXPECT_EQ(ModeOf(folder.chopped(1)), c.folder) << folder.toStdString();
}

// Under umask 077 with a group the expected modes still grant the group, and under umask 0 without
// one they still deny everyone else. Both show the modes cannot come from the umask.
INSTANTIATE_TEST_SUITE_P(Rebuild, ModesMade,
                         ::testing::Values(ModeCase{"OpenUmask", 0, false, 0600, 0700},
                                           ModeCase{"GroupUnderStrictUmask", 077, true, 0660, 0770},
                                           ModeCase{"GroupUnderOpenUmask", 0, true, 0660, 0770}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RebuildSafety, TheRebuiltDatabaseKeepsTheModeAndGroupOfTheOldOne)
{
    fillSchema();
    const QByteArray db = QFile::encodeName(TDatabase::fileNameIn(data));
    // Another group than the user's own, where the user may give one (root may give any).
    gid_t groups[64];
    // getgroups fills at most 64 ids and returns their count, or -1; with -1 the loop below does
    // not run.
    const int n = ::getgroups(64, groups);
    gid_t other = ::getegid();
    // Takes the last supplementary group that differs from the effective group. With no such
    // group, other stays the effective group.
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid())
            other = groups[i];
    // Root may give any group, so a group number the process does not hold is taken.
    if (::geteuid() == 0)
        other = ::getegid() + 4242;
    // Each pass sets the mode and group on the current database, rebuilds, and checks that the new
    // file carries both. The second pass starts from the file the first rebuild made.
    for (const mode_t mode : {mode_t(0600), mode_t(0640)}) {
        ASSERT_EQ(::chmod(db.constData(), mode), 0);
        // uid_t(-1) leaves the owner unchanged while the group is set.
        ASSERT_EQ(::chown(db.constData(), uid_t(-1), other), 0);
        ASSERT_TRUE(mt.RebuildDatabase());
        struct stat st = {};
        ASSERT_EQ(::stat(db.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_gid, other);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
}

TEST_F(RebuildSafety, RunAsAnotherUserThanTheDatabasesOwnerItRefuses)
{
    fillSchema();
    // The hook reports a user other than the one who owns the database.
    mt.CurrentUser = [] { return ::geteuid() + 1; };
    // The snapshot covers the whole temporary tree, so any file the refused rebuild made or
    // changed would show.
    const auto before = snapshot(tmp.path());
    EXPECT_FALSE(mt.RebuildDatabase());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("is refused")) << messages[0].toStdString();
    EXPECT_EQ(snapshot(tmp.path()), before);
}

// -- backups ---------------------------------------------------------------------------------------

TEST_F(RebuildSafety, OnlyTheNewestBackupsAreKept)
{
    fillSchema();
    // There are three old backups plus the new one; keeping three drops the oldest.
    keep = 3;
    for (const char *old : {"backup_20230101-000000", "backup_20240101-000000", "backup_20240305-170808"})
        writeFile(data + old + "/kuv.sqlite", "old");
    // A folder whose name does not follow the backup pattern is kept, as the expected list shows.
    writeFile(data + "backup_notes/keep.txt", "not a backup of ours");
    ASSERT_TRUE(mt.RebuildDatabase());
    // Sorted as text, the timestamped names fall in time order. The list keeps the three newest
    // backups and backup_notes.
    EXPECT_EQ(
        backupFolders(),
        QStringList({"backup_20240101-000000", "backup_20240305-170808", "backup_20240305-170809", "backup_notes"}));
    EXPECT_EQ(count("Alarm", mt.BackupDirectory()), 1);
    // The unfinished marker is gone once the backup is complete.
    EXPECT_FALSE(QFileInfo::exists(mt.BackupDirectory() + ".rebuild-unfinished"));
}

TEST_F(RebuildSafety, AFailedRebuildTakesItsWorkFilesAndBackupWithIt)
{
    fillSchema();
    // Every rename fails, so the rebuild cannot put its result in place.
    mt.RenameFile = [](const QString &, const QString &) { return false; };
    EXPECT_FALSE(mt.RebuildDatabase());
    EXPECT_TRUE(backupFolders().isEmpty());
    EXPECT_TRUE(QDir(mt.WorkDirectory()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The original database still holds its row.
    EXPECT_EQ(count("Alarm"), 1);
}

TEST_F(RebuildSafety, WhatAKilledRebuildLeftIsRemovedByTheNext)
{
    fillSchema();
    writeFile(data + "backup_20240101-000000/kuv.sqlite", "half a copy");
    // The marker flags this backup as left unfinished. The other backup has no marker and is kept
    // as a finished one.
    writeFile(data + "backup_20240101-000000/.rebuild-unfinished", "");
    writeFile(data + "backup_20230101-000000/kuv.sqlite", "a finished backup");
    // A leftover of 1 << 20 bytes in the work folder, which the next rebuild clears.
    writeFile(data + "temp_db/kuv.sqlite", QByteArray(1 << 20, 'x'));
    ASSERT_TRUE(mt.RebuildDatabase());
    // The unfinished backup is removed; the finished one stays beside the new one.
    EXPECT_EQ(backupFolders(), QStringList({"backup_20230101-000000", "backup_20240305-170809"}));
    EXPECT_TRUE(QDir(mt.WorkDirectory()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
