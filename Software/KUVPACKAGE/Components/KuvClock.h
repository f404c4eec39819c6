#pragma once
// Clock helpers. Every read of the clock in the system goes through these, so tests can install
// a hand-driven clock (SetClockSource, see ClockSource.h) and no result depends on the machine's
// clock, time zone or locale.
//
// Date-time convention of this code base: a date-time is a wall-clock value as the tables hold
// it, without a zone. It is a QDateTime with the Qt::UTC timeSpec only so that Qt never converts
// it; whether it means UTC or local time is the caller's knowledge (the field's name says it).
// UtcNow() returns the UTC wall clock, Now() the local wall clock, both with the Qt::UTC timeSpec.
// Compare, subtract and format such values freely; never call toLocalTime() or toUTC() on them.

#include "clock/ClockSource.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

// The system time in UTC, with milliseconds.
QDateTime UtcNow();

// The local wall clock (naive, see above).
QDateTime Now();

// Today's local date and the local time of day.
QDate Date();
QTime Time();

// True when |UtcNow() - t| is less than s seconds plus ms milliseconds. An invalid t (a time
// never set) lies outside every such window.
bool WithinUtcSeconds(int s, int ms, const QDateTime &t);

// Whether the platform offers the shutdown-block reason. Here the reason always "exists": the
// session-end path logs it instead of registering it with a session manager, so this is true.
bool IsVistaOrLater();
