/*
 * Tests TTextFile, a log writer that opens and closes around each write unless kept open. It
 * covers CR LF line ends, escaping of control characters, Windows-1252 text, the automatic line
 * feed after a bare CR and time stamps from a fake clock. Further tests cover Clear, GetSize, a
 * file moved away while open, failed opens and writes, closing on destruction and refusing a
 * symlink in the log's place. The fixture fixes the time format and points the file at test.log in
 * a temporary folder.
 */
#include "TxtFile.h"
#include "FakeClock.h"
#include "FormatSettingsGuard.h"

#include "QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many descriptors of this process refer to the file.
int OpenDescriptors(const QString &path)
{
    // The link targets under /proc/self/fd are absolute resolved paths, so the file's path is
    // resolved too before comparing.
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The filter admits entries of every kind, so each descriptor link is listed.
    const auto filter = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QString &fd : fds.entryList(filter))
        if (QFile::symLinkTarget(fds.filePath(fd)) == target)
            ++count;
    return count;
}

class TxtFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        TFormatSettings s = FormatSettings();
        // Stamps below depend on this format, e.g. 9:05:03 with no leading zero on the hour.
        s.LongTimeFormat = QStringLiteral("h:mm:ss");
        s.TimeSeparator = QLatin1Char(':');
        SetFormatSettings(s);
        // Every test starts with file_ named but not yet open.
        file_.SetFileName(Path());
    }

    QString Path(const QString &name = QStringLiteral("test.log")) const { return dir_.filePath(name); }

    // A missing file reads as the text "<missing>", so "no file" can be told apart from an empty
    // file.
    QByteArray Contents(const QString &name = QStringLiteral("test.log")) const
    {
        QFile f(Path(name));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return f.readAll();
    }

    QTemporaryDir dir_;
    FormatSettingsGuard guard_;
    // The second argument, 3600, puts local time an hour ahead of the UTC 8:05:03, so stamps read
    // 9:05:03.
    FakeClock clock_{QDateTime(QDate(2026, 3, 5), QTime(8, 5, 3), Qt::UTC), 3600};
    TTextFile file_;
};

TEST_F(TxtFileTest, WriteLineCreatesThenAppends)
{
    EXPECT_TRUE(file_.WriteLine(QStringLiteral("one")));
    EXPECT_FALSE(file_.FileOpen()); // opened and closed around the write
    EXPECT_EQ(Contents(), QByteArray("one\r\n"));

    // A second object on the same name appends instead of truncating, showing that the file is not
    // replaced when opened.
    TTextFile other;
    other.SetFileName(Path());
    EXPECT_TRUE(other.WriteLine(QStringLiteral("two")));
    EXPECT_EQ(Contents(), QByteArray("one\r\ntwo\r\n"));
}

TEST_F(TxtFileTest, KeptOpenFileIsFlushedAtEveryWrite)
{
    ASSERT_TRUE(file_.SetFileOpen(true));
    EXPECT_TRUE(file_.FileOpen());
    EXPECT_TRUE(file_.Write(QStringLiteral("abc")));
    // The bytes are on disk at once, though the file is still open.
    EXPECT_EQ(Contents(), QByteArray("abc"));
    EXPECT_TRUE(file_.FileOpen());
    EXPECT_TRUE(file_.SetFileOpen(true)); // already open: nothing
    EXPECT_TRUE(file_.Write(QStringLiteral("def")));
    EXPECT_EQ(Contents(), QByteArray("abcdef"));
    file_.SetFileOpen(false);
    EXPECT_FALSE(file_.FileOpen());
}

TEST_F(TxtFileTest, OpeningWithoutANameDoesNothing)
{
    TTextFile unnamed;
    // With no name, opening reports success but does not open, and a write then fails.
    EXPECT_TRUE(unnamed.SetFileOpen(true));
    EXPECT_FALSE(unnamed.FileOpen());
    EXPECT_FALSE(unnamed.Write(QStringLiteral("x")));
}

// Every program writes its log by lines: text from outside cannot end a line or begin one.
TEST_F(TxtFileTest, WriteLineEscapesControlCharactersAndKeepsItsOwnLineEnd)
{
    EXPECT_TRUE(file_.WriteLine(QStringLiteral("KuvPoort;;;;In,1,a\r\nKuvPoort;;;;forged\x1b;")));
    EXPECT_TRUE(file_.WriteLine(QStringLiteral("next")));
    // The CR, LF and ESC in the text become the escapes \r, \n and \x1B, and only the CR LF that
    // WriteLine adds ends a line.
    EXPECT_EQ(Contents(), QByteArray("KuvPoort;;;;In,1,a\\r\\nKuvPoort;;;;forged\\x1B;\r\nnext\r\n"));
}

TEST_F(TxtFileTest, TextIsWrittenAsWindows1252)
{
    EXPECT_TRUE(file_.WriteLine(QString::fromUtf8("café € ħ")));
    // é maps to 0xE9 and € to 0x80; ħ has no Windows-1252 code and becomes '?'.
    EXPECT_EQ(Contents(), QByteArray("caf\xE9 \x80 ?\r\n"));
}

// One write sequence: the two flags set before it, the writes to run and the exact file contents
// expected.
struct Sequence {
    const char *name;
    bool autoLineFeed;
    bool timeStamp;
    std::function<void(TTextFile &)> writes;
    QByteArray expected;
};

void PrintTo(const Sequence &c, std::ostream *os) { *os << c.name; }

class TxtFileSequenceTest : public TxtFileTest, public testing::WithParamInterface<Sequence> { };

TEST_P(TxtFileSequenceTest, WritesLineEndsAndStamps)
{
    const Sequence &s = GetParam();
    file_.SetAutoLineFeed(s.autoLineFeed);
    file_.SetTimeStamp(s.timeStamp);
    s.writes(file_);
    EXPECT_EQ(Contents(), s.expected) << s.name;
}

// Writes Latin-1 text and requires each write to succeed.
void W(TTextFile &f, const char *text) { EXPECT_TRUE(f.Write(QString::fromLatin1(text))); }

// The fake clock's local time is 9:05:03 (long time format h:mm:ss).
INSTANTIATE_TEST_SUITE_P(
    Cases, TxtFileSequenceTest,
    testing::Values(Sequence{"bare CR gets its LF", true, false,
                             [](TTextFile &f) {
                                 W(f, "line\r");
                                 W(f, "abc");
                             },
                             "line\r\nabc"},
                    Sequence{"without automatic line feed", false, false,
                             [](TTextFile &f) {
                                 W(f, "line\r");
                                 W(f, "abc");
                             },
                             "line\rabc"},
                    // An LF alone starts a line but leaves a CR pending.
                    Sequence{"LF after a bare CR", true, false,
                             [](TTextFile &f) {
                                 W(f, "line\r");
                                 W(f, "\n");
                                 W(f, "x");
                             },
                             "line\r\n\nx"},
                    Sequence{"LF only once", true, false,
                             [](TTextFile &f) {
                                 W(f, "a\r");
                                 W(f, "b");
                                 W(f, "c");
                             },
                             "a\r\nbc"},
                    Sequence{"CR in the middle counts", true, false,
                             [](TTextFile &f) {
                                 // A CR anywhere in the text, not only at its end, earns the LF
                                 // before the next write.
                                 W(f, "a\rb");
                                 W(f, "c");
                             },
                             "a\rb\nc"},
                    // A text holding CR LF leaves the CR flag set too, so a following plain text gets an LF.
                    Sequence{"after CR LF", true, false,
                             [](TTextFile &f) {
                                 W(f, "a\r\n");
                                 W(f, "b");
                             },
                             "a\r\n\nb"},
                    Sequence{"stamp at every line start", false, true,
                             [](TTextFile &f) {
                                 EXPECT_TRUE(f.WriteLine(QStringLiteral("a")));
                                 W(f, "b");
                                 // Only a text that starts a line gets a stamp: "b" follows
                                 // WriteLine's line end, "c\n" continues that line, and "d"
                                 // follows the LF.
                                 W(f, "c\n");
                                 W(f, "d");
                             },
                             "9:05:03;a\r\n9:05:03;bc\n9:05:03;d"},
                    Sequence{"stamp after the added LF", true, true,
                             [](TTextFile &f) {
                                 W(f, "a\r");
                                 W(f, "b");
                             },
                             "9:05:03;a\r\n9:05:03;b"}),
    [](const testing::TestParamInfo<Sequence> &info) {
        // Test names allow only letters, digits and underscores, so every other character of the
        // case name becomes '_'.
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(TxtFileTest, StampFollowsTheClock)
{
    file_.SetTimeStamp(true);
    EXPECT_TRUE(file_.WriteLine(QStringLiteral("a")));
    // Two hours and one second later, so the second stamp reads 11:05:04.
    clock_.advanceSeconds(3600 * 2 + 1);
    EXPECT_TRUE(file_.WriteLine(QStringLiteral("b")));
    EXPECT_EQ(Contents(), QByteArray("9:05:03;a\r\n11:05:04;b\r\n"));
}

TEST_F(TxtFileTest, ClearEmptiesOpenAndClosedFiles)
{
    EXPECT_TRUE(file_.WriteLine(QStringLiteral("one")));
    // On a closed file Clear empties it and leaves it closed.
    EXPECT_TRUE(file_.Clear());
    EXPECT_EQ(Contents(), QByteArray());
    EXPECT_FALSE(file_.FileOpen());

    ASSERT_TRUE(file_.SetFileOpen(true));
    EXPECT_TRUE(file_.WriteLine(QStringLiteral("two")));
    // On a kept-open file Clear empties it but keeps it open, and the next write lands at the
    // start.
    EXPECT_TRUE(file_.Clear());
    EXPECT_TRUE(file_.FileOpen());
    EXPECT_TRUE(file_.Write(QStringLiteral("three")));
    EXPECT_EQ(Contents(), QByteArray("three"));
}

TEST_F(TxtFileTest, GetSizeCountsBytes)
{
    // Asking the size of a file that does not exist gives 0 and, as the next line checks, does not
    // create it.
    EXPECT_EQ(file_.GetSize(), 0); // no file yet
    EXPECT_EQ(Contents(), QByteArray("<missing>")); // and none made by asking
    EXPECT_TRUE(file_.WriteLine(QString::fromUtf8("é€")));
    // é and € are one byte each in Windows-1252, plus CR LF: 4.
    EXPECT_EQ(file_.GetSize(), 4);
    ASSERT_TRUE(file_.SetFileOpen(true));
    EXPECT_TRUE(file_.Write(QStringLiteral("12345")));
    EXPECT_EQ(file_.GetSize(), 9);
    // Measuring the size does not close a kept-open file.
    EXPECT_TRUE(file_.FileOpen()); // reopened as it was
    EXPECT_TRUE(file_.Write(QStringLiteral("6")));
    EXPECT_EQ(Contents(), QByteArray("\xE9\x80\r\n123456"));
}

// A log kept open for a program's life must follow its name: lines written after the file was
// moved away (or another put in its place) go to the file under the name, not to the old one.
TEST_F(TxtFileTest, AKeptOpenFileMovedAwayIsLetGoAndTheNextLineGoesUnderItsName)
{
    // Two ways the file can leave its name: removed, or renamed with a new file put in its place.
    const std::vector<std::function<void(const QString &)>> moves = {
        [](const QString &path) { QFile::remove(path); },
        [](const QString &path) {
            QFile::rename(path, path + QStringLiteral(".old"));
            QFile other(path);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("new\r\n");
        },
    };
    for (size_t i = 0; i < moves.size(); ++i) {
        SCOPED_TRACE(i);
        // Each round starts with no file, so the second round is not affected by the first.
        QFile::remove(Path());
        ASSERT_TRUE(file_.SetFileOpen(true));
        ASSERT_TRUE(file_.WriteLine(QStringLiteral("before")));
        moves[i](Path());
        // Contents is read before "after" is written: empty when the file was removed, "new\r\n"
        // when it was replaced.
        const QByteArray expected = Contents() == QByteArray("<missing>") ? QByteArray() : Contents();
        // GetSize is the call after which the moved-away file is expected to be closed.
        file_.GetSize();
        EXPECT_FALSE(file_.FileOpen());
        ASSERT_TRUE(file_.SetFileOpen(true));
        ASSERT_TRUE(file_.WriteLine(QStringLiteral("after")));
        // "after" follows whatever now lies under the name; none of it reaches the moved file.
        EXPECT_EQ(Contents(), expected + QByteArray("after\r\n"));
        file_.SetFileOpen(false);
    }
}

TEST_F(TxtFileTest, FailedOpenIsReportedAndLeavesTheFlags)
{
    file_.SetTimeStamp(true);
    file_.SetFileName(dir_.filePath(QStringLiteral("no-such-folder/test.log")));
    // The folder does not exist, so opening fails and LastError holds a message.
    EXPECT_FALSE(file_.Write(QStringLiteral("lost")));
    EXPECT_FALSE(file_.LastError().isEmpty());
    EXPECT_FALSE(file_.SetFileOpen(true));
    EXPECT_FALSE(file_.FileOpen());

    // The line start was not used up by the failed write: the retry gets its stamp.
    file_.SetFileName(Path());
    EXPECT_TRUE(file_.Write(QStringLiteral("kept")));
    // The stamp was not consumed by the failed write, so "kept" is still stamped as a line start.
    EXPECT_EQ(Contents(), QByteArray("9:05:03;kept"));
}

TEST_F(TxtFileTest, FailedWriteIsReportedAndLeavesTheFlags)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    file_.SetAutoLineFeed(true);
    // "a\r" leaves a CR pending in the working file.
    EXPECT_TRUE(file_.Write(QStringLiteral("a\r")));
    file_.SetFileName(QStringLiteral("/dev/full"));
    EXPECT_FALSE(file_.Write(QStringLiteral("b"))); // the device is always full
    EXPECT_FALSE(file_.LastError().isEmpty());
    EXPECT_FALSE(file_.FileOpen());

    // The CR is still pending: the retry on a working file adds the LF.
    file_.SetFileName(Path());
    // The LF owed to the earlier CR is written first, giving "a\r\nb".
    EXPECT_TRUE(file_.Write(QStringLiteral("b")));
    EXPECT_EQ(Contents(), QByteArray("a\r\nb"));
}

TEST_F(TxtFileTest, DestructionClosesTheFile)
{
    auto *owner = new QObject;
    // Given a QObject parent, the file is destroyed with its parent under Qt's ownership rules.
    auto *file = new TTextFile(owner);
    file->SetFileName(Path());
    ASSERT_TRUE(file->SetFileOpen(true));
    EXPECT_TRUE(file->Write(QStringLiteral("x")));
    // One descriptor is held while the file is kept open; none is left once the owner is deleted.
    EXPECT_EQ(OpenDescriptors(Path()), 1);
    delete owner; // the owner frees its component
    EXPECT_EQ(OpenDescriptors(Path()), 0);
    EXPECT_EQ(Contents(), QByteArray("x"));
}

// A log lies where other users may write: a link planted in its place is refused, not written
// through, and a new log is its owner's only.
TEST_F(TxtFileTest, ALinkInTheLogsPlaceIsRefusedAndANewLogIsTheOwnersOnly)
{
    QFile target(Path("elsewhere"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("precious");
    target.close();
    ASSERT_EQ(
        ::symlink(QFile::encodeName(Path("elsewhere")).constData(), QFile::encodeName(Path("KUVMELD.LOG")).constData()),
        0);
    TTextFile log;
    log.SetFileName(Path("KUVMELD.LOG"));
    // Both writing and clearing through the link fail, and the target keeps its contents.
    EXPECT_FALSE(log.WriteLine("line"));
    EXPECT_FALSE(log.Clear());
    EXPECT_EQ(Contents("elsewhere"), "precious");

    // With the umask cleared, the mode checked below is the one the writer asks for, not one
    // narrowed by the process mask.
    const mode_t old = ::umask(0);
    EXPECT_TRUE(file_.WriteLine("line"));
    ::umask(old);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &st), 0);
    // Only the owner may read and write the new log.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
