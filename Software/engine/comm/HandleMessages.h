#pragma once
// Waiting while the program goes on: the main thread handles its events (timers, sockets, DDE,
// the worker machines' steps) until the condition holds or the time has passed on the clock
// helpers. Returns whether the condition held.

#include <functional>

bool HandleMessagesUntil(int milliseconds, const std::function<bool()> &done = {});
