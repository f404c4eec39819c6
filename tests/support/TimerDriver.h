#pragma once
// Drives Qt timers in tests without waiting for them: a test moves the FakeClock and then fires
// the timer that a real run would have seen expire.

#include <QTimer>

// Runs the timer's handlers now, as if its interval had passed. A single-shot timer stops first,
// as it would on a real expiry. Returns false (and fires nothing) when the timer is not running.
bool FireTimer(QTimer &timer);

// Delivers the events already posted (queued calls, deferred deletes) without waiting for more.
void DrainEvents();
