#pragma once
// The program's version text: the "FileVersion" of its own version fields, read once at start
// and shown in captions and the version table. It lives as long as the program.

#include <QString>

QString VersionText();
void SetVersionText(const QString &text);

// Reads the running program's "FileVersion" into the version text and returns it (empty when
// the program has no readable version fields).
QString LoadVersionText();

// The version as the version table holds it: the text with its first ".0.0" removed
// ("5.2.0.0" gives "5.2").
QString WithoutFirstZeroPair(const QString &version);
