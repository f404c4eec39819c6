#pragma once
// The framing of the serial line to the line-interface device, both ways: every line written gets
// "[", three upper-case hex digits (the low 12 bits of the byte sum of the text) and "]" before its
// CR; every line read must end in such a suffix, upper case, to reach the engine.

#include <QByteArray>

#include <optional>

// The checksum suffix: "[" + three upper-case hex digits + "]".
QByteArray ChecksumSuffix(const QByteArray &text);
void AddChecksum(QByteArray &text);
// True when the suffix has more than 2 characters and its first three equal the text's digits
// (case-sensitive).
bool ChecksumValid(const QByteArray &text, const QByteArray &suffix);
// A line as it goes out on the serial line: the bare "QX" gets only a CR, exactly three ESC bytes
// go as they stand, anything else gets the checksum suffix and a CR.
QByteArray FrameLine(const QByteArray &data);
// The text of a line read (without its CR), its suffix taken off; nothing when the line does not
// end in a suffix that fits its text.
std::optional<QByteArray> UnframeLine(const QByteArray &line);
