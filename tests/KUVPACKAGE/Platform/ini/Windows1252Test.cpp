/*
 * Checks the Windows-1252 conversion pair both ways: all 256 bytes survive a decode followed by an
 * encode, each pair in a table of code points and bytes maps in both directions, and characters
 * outside the set each encode to a single '?'.
 */
#include "ini/Windows1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, EveryByteDecodesAndEncodesBackToItself)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Passing for every byte means decoding loses no byte, including the 0x80–0x9F bytes that the
    // parameter table does not list.
    EXPECT_EQ(ToWindows1252(FromWindows1252(all)), all);
}

struct CharCase {
    char16_t unicode;
    char byte;
};

void PrintTo(const CharCase &c, std::ostream *os)
{
    *os << "U+" << std::hex << unsigned(c.unicode) << " byte " << unsigned(static_cast<unsigned char>(c.byte));
}

class Windows1252Chars : public ::testing::TestWithParam<CharCase> {};

TEST_P(Windows1252Chars, MapsTheSpecialRowBothWays)
{
    const QString text(QChar(GetParam().unicode));
    EXPECT_EQ(ToWindows1252(text), QByteArray(1, GetParam().byte));
    EXPECT_EQ(FromWindows1252(QByteArray(1, GetParam().byte)), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Windows1252Chars, ::testing::Values(
    CharCase{0x20AC, '\x80'}, CharCase{0x201A, '\x82'}, CharCase{0x2026, '\x85'}, CharCase{0x0160, '\x8A'},
    CharCase{0x2019, '\x92'}, CharCase{0x2122, '\x99'}, CharCase{0x0178, '\x9F'}, CharCase{0x00E9, '\xE9'},
    CharCase{0x00A0, '\xA0'}, CharCase{u'A', 'A'}));

TEST(Windows1252, CharactersOutsideTheSetBecomeOneQuestionMarkEach)
{
    // U+1F600 lies above U+FFFF, so it is two QChars in the string, yet it must still yield only
    // one '?'.
    EXPECT_EQ(ToWindows1252(QStringLiteral("a\u0141b\U0001F600c")), QByteArray("a?b?c"));
}

}  // namespace
