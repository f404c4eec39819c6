#pragma once
// Text as the peers of the system exchange it: Windows-1252 bytes. Tables and program texts are
// Unicode; every file and line that leaves or enters a program passes through these two.

#include <QByteArray>
#include <QString>

// A character that Windows-1252 cannot hold becomes '?' (one per character, also for characters
// outside the basic plane), as the platform's own conversion does.
QByteArray ToWin1252(const QString &text);

// The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the
// control characters of the same number, so no byte is lost.
QString FromWin1252(const QByteArray &bytes);
