#pragma once
// The lines KuvOi sends to the engine's open interface: the test alarm of the debug page, the
// stress test's alarms and rests, and the watchdog.

#include <QString>

namespace OiLines {

// "[KUV RCVALARM 02,<location>,<input>,<state letter in upper case>,<value>,<text>]", the fields
// as typed.
QString TestAlarmLine(const QString &location, const QString &input, const QString &state, const QString &value,
                      const QString &text);

// A stress test line for location (4 digits) and alarm (2 digits): an alarm ("A,1", or "T,1" with
// the text message) or a rest ("R,0"), with ",Text message: LLLL-AA" when the text is asked for.
QString StressLine(int location, int alarm, bool rest, bool withText);

// "[KUV WD <minutes, 2 digits>]".
QString WatchdogLine(int minutes);

} // namespace OiLines
