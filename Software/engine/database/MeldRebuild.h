#pragma once
// How the engine runs the database rebuild: 0 with the operator ("CHECKUSER"), 1 automatic
// ("CHECKDB"), 2 silent after an unclean stop.

#include <QString>

struct RebuildOutcome {
    bool completed = false;
    bool errorReported = false;
};

RebuildOutcome RunRebuild(const QString &dataDirectory, int mode);
