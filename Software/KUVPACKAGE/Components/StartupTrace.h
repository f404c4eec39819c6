#pragma once
// The start-up trace "startup.log" in the program folder: one line per call,
//   <date>;<time>;<message>;CR LF
// date and time in the program's short formats, the message trimmed and stripped of every CR.
// The file is created when missing and closed after every line, so the trace survives a crash
// at any step of the start.

#include <QString>

// The folder that holds "startup.log"; the executable's folder until set.
QString StartupTraceFolder();
void SetStartupTraceFolder(const QString &folder);

// Returns false when the line could not be written (the start goes on regardless).
bool StartupTrace(const QString &message);
