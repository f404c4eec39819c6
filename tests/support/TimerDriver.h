#pragma once
// Drives Qt timers in tests without waiting for them: a test moves the FakeClock and then fires
// the timer that a real run would have seen expire.

#include <QTimer>

// Runs the timer's handlers now, as if its interval had passed. A single-shot timer stops first,
// as it would on a real expiry. Returns false (and fires nothing) when the timer is not running.
bool FireTimer(QTimer &timer);

// Delivers the events already posted (queued calls, deferred deletes) without waiting for more.
void DrainEvents();

// Delivers posted events, and those they post in turn, until the queue stays empty (at most
// `passes` rounds, so a machine that never rests cannot hang the test). The way a test sees that
// nothing more arrives: no waiting out a fixed time.
void Settle(int passes = 20);
