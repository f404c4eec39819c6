#pragma once
// The line format of the engine's diagnostic log "KUVMELD.LOG":
//   KuvMeld;<date>;<time>;<tag>;<source>;<message>;CR LF
// date and time in the program's formats (DateToStr, TimeToStr); the message trimmed and
// stripped of every CR. The tag names the number: empty when it is 0 or less, "Port: n" for the
// channel machines ("tQX2"), "vnr: n" for the call-out machine ("tmOproep"), "Thread: n" for any
// other source. A line written straight into the log (number 0, no source) thus reads
// "KuvMeld;<date>;<time>;;;<message>;".

#include <QDateTime>
#include <QString>

QString LogLineTag(int number, const QString &source);

// The message as it stands in a log line: trimmed, every CR removed.
QString CleanLogMessage(const QString &message);

// now: the local wall clock (Now()) at which the line is made.
QString BuildLogLine(const QDateTime &now, const QString &message, int number = 0, const QString &source = QString());
