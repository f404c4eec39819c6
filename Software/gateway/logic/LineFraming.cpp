/*
 * Frames and checks lines with a 12-bit byte-sum suffix; FrameLine and UnframeLine both build on
 * ChecksumSuffix.
 */
#include "LineFraming.h"

QByteArray ChecksumSuffix(const QByteArray &text)
{
    quint16 sum = 0;
    for (const char c : text)
        sum = quint16(sum + quint8(c));
    // E.g. "AB": 0x41+0x42 = 0x83, giving "[083]"; the 16-bit sum wraps, and only its low 12 bits
    // are written.
    return '[' + QByteArray::number(sum & 0xFFF, 16).toUpper().rightJustified(3, '0') + ']';
}

void AddChecksum(QByteArray &text) { text += ChecksumSuffix(text); }

bool ChecksumValid(const QByteArray &text, const QByteArray &suffix)
{
    return suffix.size() > 2 && suffix.left(3) == ChecksumSuffix(text).mid(1, 3);
}

QByteArray FrameLine(const QByteArray &data)
{
    if (data == "QX")
        return data + '\r';
    if (data == "\x1b\x1b\x1b")
        return data;
    QByteArray framed = data;
    AddChecksum(framed);
    return framed + '\r';
}

std::optional<QByteArray> UnframeLine(const QByteArray &line)
{
    const qsizetype size = line.size();
    // The suffix is exactly five characters at the end: "AB[083]" gives "AB".
    if (size < 5 || line.at(size - 5) != '[' || line.at(size - 1) != ']')
        return std::nullopt;
    QByteArray text = line.left(size - 5);
    if (!ChecksumValid(text, line.right(4)))
        return std::nullopt;
    return text;
}
