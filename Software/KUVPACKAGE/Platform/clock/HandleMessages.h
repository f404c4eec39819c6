#pragma once
// The one way to wait while the program keeps handling its messages (socket reads, timers, other
// conversations' events): a local event loop that runs until a condition holds or a deadline on the
// installed clock passes. Time is read through the clock source, so a test that installs a
// hand-driven clock decides when the deadline comes (for example from a zero-delay timer that
// moves the clock).

#include <QtGlobal>

#include <functional>

// Handles messages until done() is true or ms milliseconds have passed on the installed clock.
// Returns done()'s last answer (true when no condition is given and the time has passed).
bool WaitHandlingMessages(qint64 ms, const std::function<bool()> &done = {});
