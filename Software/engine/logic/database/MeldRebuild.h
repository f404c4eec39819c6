#pragma once
// The modes of the database rebuild and what came of it. The rebuild dialog, which runs it
// (RunRebuild), lives with the engine's windows (frmDataForms.h).

#include <QString>

namespace RebuildMode {
constexpr int Manual = 0; // "CHECKUSER": options and buttons, the operator starts it
constexpr int Automatic = 1; // "CHECKDB": progress only, starts itself, messages shown
constexpr int Silent = 2; // after an unclean stop: progress only, starts itself, no messages
} // namespace RebuildMode

struct RebuildOutcome {
    bool completed = false;
    bool errorReported = false;
};
