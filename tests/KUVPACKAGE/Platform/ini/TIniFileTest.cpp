/*
 * Tests TIniFile, which reads and rewrites Windows-style INI files. Section and key lookups ignore
 * case, and sections sharing a name act as one. Writes replace or insert single lines and keep
 * every other byte. Text is Windows-1252 unless Utf8 is asked for. The fixture gives each test a
 * temporary folder, with Write placing raw bytes and Bytes reading them back unchanged. Later
 * tests hold foreign locks, put a symlink in the file's place or clear the umask, and expect
 * EIniFileException or a 0600 file.
 */
#include "ini/TIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString PathOf(const QString &name) const { return m_dir.filePath(name); }

    // The file is written with exactly these bytes and closed when f leaves scope, before TIniFile
    // opens the returned path.
    QString Write(const QByteArray &bytes, const QString &name = QStringLiteral("test.ini"))
    {
        QFile f(PathOf(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    QByteArray Bytes(const QString &name = QStringLiteral("test.ini")) const
    {
        QFile f(PathOf(name));
        // An absent file gives "<missing>", so comparing it with expected content fails visibly
        // rather than matching an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The temporary folder and everything in it are removed when the fixture is destroyed.
    QTemporaryDir m_dir;
};

// A comment line, blanks around a key and value, a blank line between sections, a commented-out
// key and an empty value, all with CRLF ends, so rewrites can be checked byte for byte.
const QByteArray kKuvLocal = "; settings shared by the programs\r\n"
                             "[IP]\r\n"
                             "OIPort=8132\r\n"
                             "  IntPort = 8131  \r\n"
                             "address=127.0.0.1\r\n"
                             "\r\n"
                             "[Local]\r\n"
                             "Autostart=1\r\n"
                             ";Filter=3\r\n"
                             "NetType=\r\n";

struct ReadCase {
    const char *section;
    const char *key;
    const char *expected;
};

// Lets gtest name a failing parameter by its section and key.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.section << " " << c.key; }

class IniReadStringTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> { };

TEST_P(IniReadStringTest, FindsSectionsAndKeysWithoutRegardToCase)
{
    const TIniFile ini(Write(kKuvLocal));
    const ReadCase c = GetParam();
    EXPECT_EQ(ini.ReadString(c.section, c.key, QStringLiteral("<def>")), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadStringTest,
    ::testing::Values(ReadCase{"IP", "OIPort", "8132"}, ReadCase{"ip", "oiport", "8132"},
                      ReadCase{"IP", "INTPORT", "8131"}, // blanks around key and value are not part of them
                      ReadCase{"LOCAL", "Autostart", "1"}, // written under "Local", read under "LOCAL"
                      ReadCase{"Local", "Filter", "<def>"}, // a commented-out key is no key
                      ReadCase{"Local", "NetType", ""}, // present but empty: empty, not the default
                      ReadCase{"Local", "OIPort", "<def>"}, // keys belong to their own section
                      ReadCase{"Com", "Port", "<def>"}));

struct IntCase {
    const char *value;
    int expected;
};

void PrintTo(const IntCase &c, std::ostream *os) { *os << "value " << c.value << " gives " << c.expected; }

class IniReadIntegerTest : public IniFileTest, public ::testing::WithParamInterface<IntCase> { };

TEST_P(IniReadIntegerTest, ReadsDecimalTextElseTheDefault)
{
    const TIniFile ini(Write(QByteArray("[IP]\r\nOIPort=") + GetParam().value + "\r\n"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("IP"), QStringLiteral("OIPort"), -77), GetParam().expected);
}

// Only decimal text with an optional sign and surrounding blanks is read, and "0815" gives 815.
// Empty text, hex, fractions, trailing letters and 99999999999 (beyond int) all give the default
// -77.
INSTANTIATE_TEST_SUITE_P(Cases, IniReadIntegerTest,
                         ::testing::Values(IntCase{"8132", 8132}, IntCase{" 42 ", 42}, IntCase{"-5", -5},
                                           IntCase{"0815", 815}, IntCase{"", -77}, IntCase{"12abc", -77},
                                           IntCase{"0x10", -77}, IntCase{"1.5", -77}, IntCase{"99999999999", -77},
                                           IntCase{"abc", -77}));

TEST_F(IniFileTest, MissingFileAndKeyReadAsDefaults)
{
    const TIniFile ini(PathOf(QStringLiteral("absent.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("IP"), QStringLiteral("OIPort"), 8132), 8132);
    EXPECT_EQ(ini.ReadString(QStringLiteral("IP"), QStringLiteral("address"), QStringLiteral("x")),
              QStringLiteral("x"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("IP")));
}

TEST_F(IniFileTest, ReplacingAValueKeepsEveryOtherLineAndTheKeySpelling)
{
    TIniFile ini(Write(kKuvLocal));
    // Section and key are named in capitals, yet the file keeps "Autostart" as written and only
    // the value changes.
    ini.WriteInteger(QStringLiteral("LOCAL"), QStringLiteral("AUTOSTART"), 0);
    QByteArray expected = kKuvLocal;
    expected.replace("Autostart=1", "Autostart=0");
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(IniFileTest, NewKeyGoesAfterTheSectionsLastKeyBeforeBlankLines)
{
    TIniFile ini(Write(kKuvLocal));
    ini.WriteString(QStringLiteral("ip"), QStringLiteral("Extra"), QStringLiteral("x"));
    QByteArray expected = kKuvLocal;
    expected.replace("address=127.0.0.1\r\n", "address=127.0.0.1\r\nExtra=x\r\n");
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(IniFileTest, NewSectionIsAppendedWithCrLf)
{
    TIniFile ini(Write("[IP]\nOIPort=1")); // LF only, no line end at the end
    ini.WriteInteger(QStringLiteral("Com"), QStringLiteral("Port"), 1);
    // The rewrite ends the last line and turns the LF into CRLF, so the whole file comes back with
    // CRLF.
    EXPECT_EQ(Bytes(), QByteArray("[IP]\r\nOIPort=1\r\n[Com]\r\nPort=1\r\n"));
}

TEST_F(IniFileTest, WritingCreatesAMissingFile)
{
    TIniFile ini(PathOf(QStringLiteral("KUVLOCAL.INI")));
    ini.WriteInteger(QStringLiteral("IP"), QStringLiteral("OIPort"), 8132);
    ini.WriteInteger(QStringLiteral("IP"), QStringLiteral("IntPort"), 8131);
    // The second key joins the section the first write created instead of opening another.
    EXPECT_EQ(Bytes(QStringLiteral("KUVLOCAL.INI")), QByteArray("[IP]\r\nOIPort=8132\r\nIntPort=8131\r\n"));
}

TEST_F(IniFileTest, TextIsWindows1252OnDisk)
{
    TIniFile ini(PathOf(QStringLiteral("t.ini")));
    const QString value = QStringLiteral("Zürich € – ‘quoted’");
    ini.WriteString(QStringLiteral("Locatie"), QStringLiteral("Naam"), value);
    // In Windows-1252, ü is FC, € is 80, the en dash is 96 and the curly quotes are 91 and 92;
    // reading decodes them back to the same QString.
    EXPECT_EQ(Bytes(QStringLiteral("t.ini")), QByteArray("[Locatie]\r\nNaam=Z\xFCrich \x80 \x96 \x91quoted\x92\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Locatie"), QStringLiteral("Naam"), QString()), value);
}

TEST_F(IniFileTest, BytesOfOtherLinesSurviveARewrite)
{
    // 0x81 is undefined in Windows-1252, 0xE9 is an e-acute: both must come back unchanged.
    const QByteArray original = "; caf\xE9 \x81\r\n[A]\r\nk=1\r\n";
    TIniFile ini(Write(original));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2"));
    // Only the k line changes; the comment line comes back byte for byte, including 0x81.
    EXPECT_EQ(Bytes(), QByteArray("; caf\xE9 \x81\r\n[A]\r\nk=2\r\n"));
}

TEST_F(IniFileTest, SectionsAndKeysAreListedInFileOrder)
{
    const TIniFile ini(Write(kKuvLocal));
    // Names keep their file spelling, and the commented-out Filter is not listed as a key.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("IP"), QStringLiteral("Local")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("ip")),
              (QStringList{QStringLiteral("OIPort"), QStringLiteral("IntPort"), QStringLiteral("address")}));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("LOCAL"), QStringLiteral("nettype")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("LOCAL"), QStringLiteral("Filter")));
}

TEST_F(IniFileTest, EraseSectionRemovesItsLinesOnly)
{
    TIniFile ini(Write(kKuvLocal));
    ini.EraseSection(QStringLiteral("ip"));
    // The blank line closing [IP] is removed with it, while the comment line before it stays.
    EXPECT_EQ(Bytes(),
              QByteArray("; settings shared by the programs\r\n[Local]\r\nAutostart=1\r\n;Filter=3\r\nNetType=\r\n"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("IP")));
}

TEST_F(IniFileTest, DeleteKeyRemovesTheKeyLineOnly)
{
    TIniFile ini(Write(kKuvLocal));
    ini.DeleteKey(QStringLiteral("IP"), QStringLiteral("intport"));
    QByteArray expected = kKuvLocal;
    expected.replace("  IntPort = 8131  \r\n", "");
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(IniFileTest, RemovalsDoNotCreateAMissingFile)
{
    // Removals on an absent file must not leave an empty file behind.
    TIniFile ini(PathOf(QStringLiteral("absent.ini")));
    ini.EraseSection(QStringLiteral("IP"));
    ini.DeleteKey(QStringLiteral("IP"), QStringLiteral("OIPort"));
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("absent.ini"))));
}

TEST_F(IniFileTest, FileNameIsFoundWithoutRegardToCase)
{
    Write("[IP]\r\nOIPort=9000\r\n", QStringLiteral("kuvlocal.ini"));
    // The path asks for KUVLOCAL.INI while the disk holds kuvlocal.ini; reading finds it and
    // writing updates it.
    TIniFile ini(PathOf(QStringLiteral("KUVLOCAL.INI")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("IP"), QStringLiteral("OIPort"), 0), 9000);
    ini.WriteInteger(QStringLiteral("IP"), QStringLiteral("OIPort"), 9001);
    // Exactly one file exists, so the write did not create a second spelling.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kuvlocal.ini")});
    EXPECT_EQ(Bytes(QStringLiteral("kuvlocal.ini")), QByteArray("[IP]\r\nOIPort=9001\r\n"));
}

TEST_F(IniFileTest, WriteIntoAnUnusableFolderThrows)
{
    // "plain" is a regular file, so "plain/x.ini" has a file where its folder should be.
    Write("not a folder", QStringLiteral("plain"));
    TIniFile missingFolder(PathOf(QStringLiteral("no/such/folder/x.ini")));
    TIniFile fileAsFolder(PathOf(QStringLiteral("plain/x.ini")));
    EXPECT_THROW(missingFolder.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v")),
                 EIniFileException);
    EXPECT_THROW(fileAsFolder.WriteInteger(QStringLiteral("A"), QStringLiteral("k"), 1), EIniFileException);
    TIniFile ok(PathOf(QStringLiteral("ok.ini")));
    // An empty section name throws even when the folder is usable.
    EXPECT_THROW(ok.WriteString(QString(), QStringLiteral("k"), QStringLiteral("v")), EIniFileException);
}

TEST_F(IniFileTest, ConcurrentWritersLoseNoKey)
{
    const QString file = PathOf(QStringLiteral("shared.ini"));
    // 4 writers times 40 keys gives 160 keys over sections S0 to S2; each key name belongs to one
    // writer, so a lost update shows as a missing key.
    constexpr int kWriters = 4;
    constexpr int kKeys = 40;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&file, w] {
            TIniFile ini(file); // each write opens the file anew: its own lock, as another program would
            for (int k = 0; k < kKeys; ++k)
                ini.WriteInteger(QStringLiteral("S%1").arg(k % 3), QStringLiteral("w%1k%2").arg(w).arg(k), k);
        });
    for (std::thread &t : writers)
        t.join();
    const TIniFile ini(file);
    // Sections are read in lower case and keys in upper case, so case-blind lookup is checked on
    // the merged result too.
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(ini.ReadInteger(QStringLiteral("s%1").arg(k % 3), QStringLiteral("W%1K%2").arg(w).arg(k), -1), k)
                << "writer " << w << " key " << k;
}

// -- locks held by others, links, modes ------------------------------------------------------------

// Another program's lock on the whole file, through its own open file description.
class ForeignLock {
public:
    // An OFD lock belongs to its open file description, not the process, so it can conflict with
    // locks this same process takes through other descriptors, as another program's lock would.
    // The zeroed l_start and l_len cover the whole file. F_OFD_SETLK does not wait, so Held is
    // false if the open fails or a conflicting lock exists.
    ForeignLock(const QString &file, short type)
    {
        m_fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
        struct flock fl = {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0;
    }
    // Closing the descriptor releases the lock.
    ~ForeignLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

class LockTimeoutGuard {
public:
    // Sets the class-wide lock timeout for one scope and restores the old value in the destructor,
    // which still runs when an ASSERT leaves the test early.
    explicit LockTimeoutGuard(int ms) : m_old(TIniFile::LockTimeout()) { TIniFile::SetLockTimeout(ms); }
    ~LockTimeoutGuard() { TIniFile::SetLockTimeout(m_old); }

private:
    int m_old;
};

TEST_F(IniFileTest, AReadLockHeldByAnotherProgramFailsAWriteClearlyInsteadOfBlockingForever)
{
    const QString file = Write(kKuvLocal, "KUVLOCAL.INI");
    // Timeout 0 keeps the blocked calls below from waiting before they throw.
    const LockTimeoutGuard noWait(0);
    {
        ForeignLock reader(file, F_RDLCK);
        ASSERT_TRUE(reader.Held());
        // A foreign read lock still lets TIniFile read.
        EXPECT_EQ(TIniFile(file).ReadInteger("IP", "OIPort", 0), 8132); // readers share
        try {
            TIniFile(file).WriteInteger("IP", "OIPort", 9000);
            ADD_FAILURE() << "the write went through a foreign lock";
        } catch (const EIniFileException &e) {
            EXPECT_NE(std::string(e.what()).find("locked by another program"), std::string::npos) << e.what();
        }
    }
    {
        ForeignLock writer(file, F_WRLCK);
        ASSERT_TRUE(writer.Held());
        // Under a foreign write lock, a read throws rather than quietly returning the default.
        EXPECT_THROW(TIniFile(file).ReadInteger("IP", "OIPort", 0), EIniFileException);
    }
    EXPECT_EQ(Bytes("KUVLOCAL.INI"), kKuvLocal); // nothing was lost or half written
    // Once the foreign locks are released, writing works again.
    TIniFile(file).WriteInteger("IP", "OIPort", 9000); // and the file is free again
    EXPECT_EQ(TIniFile(file).ReadInteger("IP", "OIPort", 0), 9000);
}

TEST_F(IniFileTest, ALinkInTheFilesPlaceIsNeverFollowed)
{
    const QString target = Write("[IP]\r\nOIPort=1\r\n", "elsewhere.txt");
    const QString link = PathOf("KUVLOCAL.INI");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // Neither writing nor reading goes through a symlink at the file's path, and the target keeps
    // its bytes.
    EXPECT_THROW(TIniFile(link).WriteInteger("IP", "OIPort", 9000), EIniFileException);
    EXPECT_THROW(TIniFile(link).ReadInteger("IP", "OIPort", 0), EIniFileException);
    EXPECT_EQ(Bytes("elsewhere.txt"), "[IP]\r\nOIPort=1\r\n");
}

TEST_F(IniFileTest, ANewFileIsTheOwnersOnlyWhateverTheUmask)
{
    // With umask 0 nothing is masked off, so the 0600 result must come from TIniFile itself; the
    // old mask is restored straight away.
    const mode_t old = ::umask(0);
    TIniFile(PathOf("new.ini")).WriteInteger("IP", "OIPort", 1);
    ::umask(old);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(PathOf("new.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, EncodingIsWindows1252UnlessUtf8IsAsked)
{
    TIniFile(PathOf("win.ini")).WriteString("Paths", "Site", QString::fromUtf8("Zürich"));
    TIniFile(PathOf("utf.ini"), TIniFile::Encoding::Utf8).WriteString("Paths", "Site", QString::fromUtf8("Zürich"));
    // ü is FC in Windows-1252 and C3 BC in UTF-8, so the two files must differ only there.
    EXPECT_EQ(Bytes("win.ini"), "[Paths]\r\nSite=Z\xfcrich\r\n");
    EXPECT_EQ(Bytes("utf.ini"), "[Paths]\r\nSite=Z\xc3\xbcrich\r\n");
    EXPECT_EQ(TIniFile(PathOf("utf.ini"), TIniFile::Encoding::Utf8).ReadString("Paths", "Site", ""),
              QString::fromUtf8("Zürich"));
}

// The partners write one section under two spellings ("[Local]" by one, "[LOCAL]" by another):
// sections of one name are one section, for every operation.
const QByteArray kTwoSpellings = "[Local]\r\n"
                                 "NetType=1\r\n"
                                 "Filter=2\r\n"
                                 "[IP]\r\n"
                                 "OIPort=8132\r\n"
                                 "[LOCAL]\r\n"
                                 "Autostart=1\r\n"
                                 "WDid=4\r\n"
                                 "Filter=9\r\n";

struct SpellingCase {
    const char *name;
    const char *section;
    const char *key;
    const char *expected; // "<def>" when not found
};

class IniTwoSpellingsTest : public IniFileTest, public ::testing::WithParamInterface<SpellingCase> { };

TEST_P(IniTwoSpellingsTest, AKeyIsFoundInEverySectionOfItsName)
{
    const TIniFile ini(Write(kTwoSpellings));
    const SpellingCase &c = GetParam();
    EXPECT_EQ(ini.ReadString(c.section, c.key, QStringLiteral("<def>")), QString::fromLatin1(c.expected));
    // ValueExists must agree with ReadString: true exactly when the read finds a value.
    EXPECT_EQ(ini.ValueExists(c.section, c.key), QByteArray(c.expected) != "<def>");
}

INSTANTIATE_TEST_SUITE_P(Cases, IniTwoSpellingsTest,
                         ::testing::Values(SpellingCase{"FirstUnderItsOwnSpelling", "Local", "NetType", "1"},
                                           SpellingCase{"FirstUnderTheOther", "LOCAL", "NetType", "1"},
                                           SpellingCase{"SecondUnderItsOwnSpelling", "LOCAL", "Autostart", "1"},
                                           SpellingCase{"SecondUnderTheOther", "Local", "WDid", "4"},
                                           SpellingCase{"BothHoldItTheFirstWins", "local", "Filter", "2"},
                                           SpellingCase{"OtherSectionsKeepTheirKeys", "Local", "OIPort", "<def>"},
                                           SpellingCase{"MissingEverywhere", "LOCAL", "Port", "<def>"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(IniFileTest, AWriteReplacesTheKeyWhereAReadFindsItAndAddsNewKeysToTheFirstSection)
{
    TIniFile ini(Write(kTwoSpellings));
    // Autostart lives in the [LOCAL] block but is written through "Local". Filter through "LOCAL"
    // replaces Filter=2 in the first block, where a read finds it, leaving Filter=9 alone. The new
    // Extra goes after the first block's last key.
    ini.WriteInteger(QStringLiteral("Local"), QStringLiteral("Autostart"), 0);
    ini.WriteInteger(QStringLiteral("LOCAL"), QStringLiteral("Filter"), 5);
    ini.WriteInteger(QStringLiteral("LOCAL"), QStringLiteral("Extra"), 7);
    QByteArray expected = kTwoSpellings;
    expected.replace("Autostart=1", "Autostart=0");
    expected.replace("Filter=2", "Filter=5\r\nExtra=7");
    EXPECT_EQ(Bytes(), expected);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("local"), QStringLiteral("autostart"), -1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("local"), QStringLiteral("filter"), -1), 5);
}

TEST_F(IniFileTest, SectionsOfOneNameAreListedOnceWithAllTheirKeys)
{
    const TIniFile ini(Write(kTwoSpellings));
    // The two blocks are listed once under the first spelling, in first-seen order, and Filter is
    // listed once though both blocks hold it.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Local"), QStringLiteral("IP")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("LOCAL")),
              (QStringList{QStringLiteral("NetType"), QStringLiteral("Filter"), QStringLiteral("Autostart"),
                           QStringLiteral("WDid")}));
}

} // namespace
