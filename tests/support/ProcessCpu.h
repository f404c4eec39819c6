#pragma once
// The CPU time (user and system) that a process has used so far, in seconds; -1 when it is gone.
#include <QtGlobal>

double ProcessCpuSeconds(qint64 pid);
