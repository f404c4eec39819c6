#pragma once
// The text a program gives for holding up the end of the session ("KuvMeld is still processing
// alarms, please wait..."). Nothing on this platform shows it to the user, so it is logged, and kept
// for whoever reports why the stop takes its time.

#include <QString>

void SetShutdownBlockReason(const QString &text);
void ClearShutdownBlockReason();
QString ShutdownBlockReason(); // empty when none is registered
