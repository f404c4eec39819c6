#pragma once
// The work an action makes the storage engine do, as a count that does not depend on the speed of
// the machine: for tests that an operation costs no more on a large table than on a small one.
#include <functional>

class TDatabase;

// The storage engine's virtual machine steps and the pages it reads during the action (a count of
// a whole table takes few steps but reads every page).
int EngineSteps(TDatabase &db, const std::function<void()> &action);
