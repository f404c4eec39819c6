#pragma once
// What the logbook machine needs of the engine around it: the stop flag, and its line in the
// module list (the engine; a test's double).

#include <QString>

class TLogbookHost {
public:
    virtual ~TLogbookHost() = default;
    virtual bool Stopping() const = 0;
    virtual void UnregisterModule(int n) = 0;
    virtual void SetModuleStatus(int n, const QString &text) = 0;
};
