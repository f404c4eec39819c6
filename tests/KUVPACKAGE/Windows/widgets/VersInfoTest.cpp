/*
 * Tests TVersionInfo, which finds a marker-delimited version block of NUL-terminated "Key=Value"
 * strings in a file and reads values for the first listed translation. The fixtures build
 * program-like files with that block embedded among other bytes. LoadVersionInfo parses a path, or
 * the running program when given none, and throws EVersionInfoError when the file cannot be read
 * or the block is cut off. A load without a block clears earlier values. Controls linked with the
 * SetCtl setters get the matching value on each load and at once when they are linked, and a
 * destroyed control drops out of its link.
 */
#include "widgets/VersInfo.h"

#include "QtPrinters.h"
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The marker is put together here as the reader does: as one literal it would end up in this
// test program, which must itself have no version block.
QByteArray Marker()
{
    QByteArray m("KUV-VERSION-");
    m.append("BLOCK");
    m.prepend('\x01');
    m.append('\x01');
    m.append('\0');
    return m;
}

QByteArray Pairs(std::initializer_list<const char *> pairs)
{
    // Each pair is followed by its own NUL, so the result is a run of C strings that can be split
    // on NUL.
    QByteArray block;
    for (const char *p : pairs) {
        block.append(p);
        block.append('\0');
    }
    return block;
}

class VersInfoTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Fixture(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A program-like file: some bytes, the block, more bytes.
    QString WithBlock(const QByteArray &pairs)
    {
        // The explicit length of 22 keeps the embedded NUL bytes, which a plain C-string
        // constructor would stop at.
        QByteArray bytes("\x7f"
                         "ELF junk\0\0\x01 more junk",
                         22);
        // The extra NUL after the pairs ends the list with two NULs in a row, and the trailing
        // bytes check that reading stops there rather than at the end of the file.
        bytes += Marker() + pairs + QByteArray(1, '\0') + QByteArray("trailing\0data", 13);
        return Fixture(QStringLiteral("program"), bytes);
    }

    QTemporaryDir dir_;
};

TEST_F(VersInfoTest, ReadsTheFirstTranslationsStringTable)
{
    const QString path =
        WithBlock(Pairs({"Translation=040904e4", "CompanyName=Tavrin", "FileVersion=1.2.3.4", "LegalCopyRight=(c) T"}));
    TVersionInfo info;
    info.LoadVersionInfo(path);
    EXPECT_EQ(info.GetVersionValue(QStringLiteral("FileVersion")), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(info.GetVersionValue(TVersionInfo::vkCompanyName), QStringLiteral("Tavrin"));
    // Keys match without regard to case, and a key the block lacks gives an empty string, not an
    // error.
    EXPECT_EQ(info.GetVersionValue(QStringLiteral("legalcopyright")), QStringLiteral("(c) T"));
    EXPECT_EQ(info.GetVersionValue(QStringLiteral("ProductName")), QString());
    ASSERT_EQ(info.Translations().size(), 1);
    // "040904e4" splits into language 0x0409, from its first four hex digits, and code page
    // 0x04e4, from its last four.
    EXPECT_EQ(info.Translations().first().language, 0x0409);
    EXPECT_EQ(info.Translations().first().codePage, 0x04e4);
    EXPECT_TRUE(info.VersionBlock().startsWith(Marker()));
    // The kept block runs from the marker through the closing double NUL and leaves out the
    // trailing data that follows it.
    EXPECT_TRUE(info.VersionBlock().endsWith(QByteArray("(c) T\0\0", 7)));
}

TEST_F(VersInfoTest, FileWithoutBlockReadsEmptyWithoutError)
{
    const QString withBlock = WithBlock(Pairs({"Translation=040904e4", "FileVersion=1.2"}));
    const QString without = Fixture(QStringLiteral("plain"), QByteArray("no block\0here", 13));
    const QString empty = Fixture(QStringLiteral("empty"), QByteArray());
    TVersionInfo info;
    info.LoadVersionInfo(withBlock);
    ASSERT_EQ(info.GetVersionValue(QStringLiteral("FileVersion")), QStringLiteral("1.2"));

    EXPECT_NO_THROW(info.LoadVersionInfo(without));
    // A blockless file must clear the values left by the previous load, not keep them.
    EXPECT_EQ(info.GetVersionValue(QStringLiteral("FileVersion")), QString());
    EXPECT_TRUE(info.VersionBlock().isEmpty());
    EXPECT_NO_THROW(info.LoadVersionInfo(empty));
    EXPECT_EQ(info.GetVersionValue(QStringLiteral("FileVersion")), QString());
}

TEST_F(VersInfoTest, UnreadableFileRaises)
{
    const QString missing = dir_.filePath(QStringLiteral("missing.exe"));
    TVersionInfo info;
    try {
        info.LoadVersionInfo(missing);
        FAIL() << "no error raised";
    } catch (const EVersionInfoError &e) {
        // The message is a fixed prefix followed by the path exactly as it was passed in.
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot retrieve Version Information for ") + missing);
    }
}

TEST_F(VersInfoTest, CutOffBlockRaises)
{
    const QString path = Fixture(QStringLiteral("cut"), Marker() + QByteArray("Translation=0409"));
    TVersionInfo info;
    EXPECT_THROW(info.LoadVersionInfo(path), EVersionInfoError);
    // Without the closing double NUL the block counts as cut off, and the load throws before any
    // value is kept.
    EXPECT_EQ(info.GetVersionValue(QStringLiteral("Translation")), QString());
}

TEST_F(VersInfoTest, ValuesBelongToTheFirstTranslation)
{
    TVersionInfo info;
    // Translations are separated by a space; values are still looked up for the first one, 0x0413.
    info.LoadVersionInfo(WithBlock(Pairs({"Translation=04130000 040904e4", "FileVersion=9"})));
    ASSERT_EQ(info.Translations().size(), 2);
    EXPECT_EQ(info.Translations().at(0).language, 0x0413);
    EXPECT_EQ(info.Translations().at(1).codePage, 0x04e4);
    EXPECT_EQ(info.GetVersionValue(QStringLiteral("FileVersion")), QStringLiteral("9"));

    // Without a translation there is no string table to look in.
    info.LoadVersionInfo(WithBlock(Pairs({"FileVersion=9"})));
    EXPECT_FALSE(info.VersionBlock().isEmpty());
    // The block is found and kept, but with no Translation entry there is no string table, so
    // every lookup is empty.
    EXPECT_EQ(info.GetVersionValue(QStringLiteral("FileVersion")), QString());
}

TEST_F(VersInfoTest, LinkedControlsShowTheValues)
{
    QLabel version;
    QLineEdit company;
    QLabel product(QStringLiteral("design"));
    TVersionInfo info;
    info.SetCtlFileVersion(&version);
    info.SetCtlCompanyName(&company);
    // Controls of different classes are accepted here, a QLabel and a QLineEdit, and the getter
    // returns the same pointer that was linked.
    EXPECT_EQ(info.CtlFileVersion(), &version);
    info.LoadVersionInfo(
        WithBlock(Pairs({"Translation=040904e4", "CompanyName=Tavrin", "FileVersion=5.2.0.0", "ProductName=KUV"})));
    EXPECT_EQ(version.text(), QStringLiteral("5.2.0.0"));
    EXPECT_EQ(company.text(), QStringLiteral("Tavrin"));

    // Linking a control shows the value at once.
    info.SetCtlProductName(&product);
    EXPECT_EQ(product.text(), QStringLiteral("KUV"));

    // A file without a block changes no control.
    info.LoadVersionInfo(Fixture(QStringLiteral("plain"), QByteArray("nothing")));
    // The version label keeps its text because a file without a block leaves linked controls
    // untouched, even though the stored values are cleared.
    EXPECT_EQ(version.text(), QStringLiteral("5.2.0.0"));
}

TEST_F(VersInfoTest, DestroyedControlLeavesItsLink)
{
    const QString path = WithBlock(Pairs({"Translation=040904e4", "FileVersion=1"}));
    TVersionInfo info;
    auto *label = new QLabel;
    info.SetCtlFileVersion(label);
    delete label;
    // The link clears itself when the control is destroyed, so the later load writes to no dead
    // control.
    EXPECT_EQ(info.CtlFileVersion(), nullptr);
    EXPECT_NO_THROW(info.LoadVersionInfo(path));
}

TEST(VersInfo, RunningProgramWithoutBlock)
{
    // This test program carries no version block.
    TVersionInfo info;
    EXPECT_NO_THROW(info.LoadVersionInfo());
    EXPECT_EQ(info.GetVersionValue(QStringLiteral("FileVersion")), QString());
    QObject owner;
    // Constructing with a QObject parent must not throw either.
    EXPECT_NO_THROW(TVersionInfo owned(&owner));
}

TEST(VersInfo, EngineProgramCarriesTheProjectVersion)
{
    // KUV_BUILD_DIR is a build-time macro; the engine executable must be built before this test
    // can run.
    const QString engine = QStringLiteral(KUV_BUILD_DIR "/bin/kuvmeld");
    ASSERT_TRUE(QFile::exists(engine)) << "build kuvmeld first";
    TVersionInfo info;
    info.LoadVersionInfo(engine);
    EXPECT_EQ(info.GetVersionValue(TVersionInfo::vkFileVersion), QStringLiteral("5.2.0.0"));
    EXPECT_EQ(info.GetVersionValue(TVersionInfo::vkProductVersion), QStringLiteral("5.2.0.0"));
    EXPECT_EQ(info.GetVersionValue(TVersionInfo::vkInternalName), QStringLiteral("KuvMeld"));
    EXPECT_EQ(info.GetVersionValue(TVersionInfo::vkProductName), QStringLiteral("KUV"));
    ASSERT_EQ(info.Translations().size(), 1);
    EXPECT_EQ(info.Translations().first().language, 0x0409);
    EXPECT_EQ(info.Translations().first().codePage, 0x04e4);
}

} // namespace
