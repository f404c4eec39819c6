#pragma once
// The line format of the engine's diagnostic log "KUVMELD.LOG":
//   KuvMeld;<date>;<time>;<tag>;<source>;<message>;CR LF
// date and time in the log's formats (LogFormatSettings: short date, long time); the message trimmed, stripped
// of every CR and its other control characters escaped (EscapeLogText). The tag names the
// number: empty when it is 0 or less, "Port: n" for the channel machines ("tQX2"), "vnr: n" for
// the call-out machine ("tmOproep"), "Thread: n" for any other source. A line written straight
// into the log (number 0, no source) thus reads
// "KuvMeld;<date>;<time>;;;<message>;".

#include "sysutils/SysUtils.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The date and time formats of every log line. SetDateTimeFormats fixes them at a program's
// start, so that a later change of the program's formats (the engine's clock synchronisation
// with the device) leaves one run's log in one format. Until they are fixed: the program's
// formats in force.
TFormatSettings LogFormatSettings();
// The formats fixed for the logs; none: the logs follow the program's formats.
std::optional<TFormatSettings> FixedLogFormatSettings();
void SetFixedLogFormatSettings(const std::optional<TFormatSettings> &settings);
// Date (short date format) and time (long time format) as a log line writes them.
QString LogDateToStr(const QDate &date);
QString LogTimeToStr(const QTime &time);

QString LogLineTag(int number, const QString &source);

// Text as it stands in any program's log: a control character inside it can neither end the line
// nor begin a new one, so text from outside cannot pass for a line of the program's own. CR is
// written as \r, LF as \n, tab as \t, every other control character (C0, DEL, C1) as \xNN with
// two upper-case hex digits. A backslash stays as it is, so paths and texts read as they were
// sent; the escaping is thus idempotent, and a log line may pass through it twice.
QString EscapeLogText(const QString &text);

// The message as it stands in a log line: trimmed, every CR removed, the rest escaped.
QString CleanLogMessage(const QString &message);

// now: the local wall clock (Now()) at which the line is made.
QString BuildLogLine(const QDateTime &now, const QString &message, int number = 0, const QString &source = QString());
