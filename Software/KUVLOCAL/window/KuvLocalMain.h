#pragma once
// The program block of KuvLocal: one instance only (a second one ends at once, without a window
// or a message), then the program object and its window, headless without a display.

#include "KuvLocal.h"

int KuvLocalMain(int argc, char **argv, const TKuvLocal::TMachineFactory &machineFactory = {});
