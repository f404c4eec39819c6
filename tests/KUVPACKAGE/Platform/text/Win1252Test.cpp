/*
 * Tests the conversion between QString and Windows-1252 bytes. Latin letters keep their code, and
 * the euro sign and typographic punctuation map into 0x80–0x9F. Each character with no byte
 * becomes one '?', and every byte value decodes and encodes back unchanged.
 */
#include "text/Win1252.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(Win1252, EncodesLatinAndTheHighPunctuation)
{
    EXPECT_EQ(ToWin1252(QStringLiteral("abc 123")), QByteArray("abc 123"));
    EXPECT_EQ(ToWin1252(QString::fromUtf8("é ë ÿ")), QByteArray("\xE9 \xEB \xFF"));
    EXPECT_EQ(ToWin1252(QString::fromUtf8("€ “x” – Ž ‰")), QByteArray("\x80 \x93x\x94 \x96 \x8E \x89"));
}

TEST(Win1252, UnmappableCharactersBecomeOneQuestionMarkEach)
{
    EXPECT_EQ(ToWin1252(QString::fromUtf8("a\u0101b")), QByteArray("a?b")); // a-macron
    // The emoji is two UTF-16 units, a surrogate pair, yet it must give a single '?'.
    EXPECT_EQ(ToWin1252(QString::fromUtf8("x\U0001F600y")), QByteArray("x?y")); // one emoji
}

TEST(Win1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromWin1252(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(ToWin1252(text), all);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    // 0x81 has no Windows-1252 character but still decodes to the same code, so the round trip
    // holds.
    EXPECT_EQ(text.at(0x81), QChar(0x81));
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));
}

} // namespace
