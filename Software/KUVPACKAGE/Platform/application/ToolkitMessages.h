#pragma once
// The toolkit's own lines that mean nothing to the user of a program running without a screen or
// a sound server, kept off standard error: the sound layer's failed connection to a sound server
// that is not there (the program finds out itself that it has no sound device, and says so where
// it matters), and a window's size hints that a headless screen cannot take. Standard error holds
// only what a user must see; every other line of the toolkit still goes where it went.

#include <QString>
#include <QtGlobal>

// Makes the filter the toolkit's message handler: every other line is written to standard error as
// the default handler writes it. A program's first step, before the toolkit says anything.
void InstallToolkitMessageFilter();

// Whether the filter keeps this line of the toolkit off standard error.
bool IsHeadlessToolkitNoise(QtMsgType type, const QString &message);
