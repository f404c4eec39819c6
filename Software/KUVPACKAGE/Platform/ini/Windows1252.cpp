/*
 * Converts between Windows-1252 bytes and Unicode text one unit at a time. Decoding turns each
 * byte into one QChar and sends 0x80..0x9F through kHighControls. Encoding reverses this with
 * EncodeOne, which searches the same table for any character outside the ranges that map directly.
 */
#include "Windows1252.h"

namespace {

// 0x80..0x9F; the undefined positions keep their own value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char EncodeOne(char16_t c)
{
    // Below 0x80 and from 0xA0 to 0xFF both sets share the same values, so such a code unit
    // becomes one byte unchanged.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // A linear search over the 32 entries: entry i encodes as byte 0x80 + i.
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == c)
            return char(0x80 + i);
    return '?';
}

}  // namespace

QString FromWindows1252(const QByteArray &bytes)
{
    QString text;
    // Each byte yields exactly one UTF-16 unit, so the text is sized once and then filled through
    // a pointer.
    text.resize(bytes.size());
    QChar *out = text.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = QChar(u >= 0x80 && u < 0xA0 ? kHighControls[u - 0x80] : char16_t(u));
    }
    return text;
}

QByteArray ToWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character beyond the basic plane is one '?', not one per half of its pair.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // A lone surrogate, or the high half of a pair, passes none of EncodeOne's tests and
        // becomes '?'.
        bytes.append(EncodeOne(c.unicode()));
    }
    return bytes;
}
