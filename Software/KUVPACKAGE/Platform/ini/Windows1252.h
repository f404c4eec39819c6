#pragma once
// Everything exchanged with the other side of a file or a line (INI files, mailer files, device and
// interface lines) is Windows-1252 bytes, while the programs work in Unicode. These two functions are
// the one place where the two meet.
//
// Decoding never fails: the five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become the control characters of the same value, so decoding and encoding give back the
// original bytes. A character that Windows-1252 cannot hold is encoded as '?'.

#include <QByteArray>
#include <QString>

QString FromWindows1252(const QByteArray &bytes);
QByteArray ToWindows1252(const QString &text);
