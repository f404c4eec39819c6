#pragma once
// The one place where the wall clock is read. Everything above it (the clock helpers in
// KuvClock.h, the date reader's "current year") asks the installed source, so tests can put a
// hand-driven clock in place of the system clock.
//
// Both readings are naive wall-clock values carrying the Qt::UTC timeSpec, so Qt never shifts
// them: utcNow() is the UTC wall clock, localNow() the local wall clock.

#include <QDateTime>

class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual QDateTime utcNow() const = 0;
    virtual QDateTime localNow() const = 0;
};

// The machine's clock.
ClockSource &SystemClock();

// The source every reading goes through.
ClockSource &CurrentClock();

// Installs a source (nullptr: the system clock again) and returns the one installed before
// (nullptr when that was the system clock). The caller keeps ownership and must uninstall the
// source before it dies.
ClockSource *SetClockSource(ClockSource *source);
