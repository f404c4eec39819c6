#pragma once
// Keeps a program to one running copy: the copy that comes second finds the first one's mark and can
// bring its window forward.

#include <QString>

// True when another instance runs. The mark is a semaphore named after the application title at
// this moment; the first instance keeps it for its whole life. With activate, a second instance
// sets its own title to "zzzzzzz" and asks the window titled windowTitle (by default the title the
// mark was named after; the console passes "KUVBEDIEN") to come forward.
bool ActivatePreviousInstance(bool activate, const QString &windowTitle = QString());
