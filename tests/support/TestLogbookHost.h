#pragma once
// The engine's side of the logbook in tests and benchmarks: a stop flag the test sets, and the
// module line the logbook machine writes its states to and gives up at its end.

#include "LogbookHost.h"

#include <QList>
#include <QMap>
#include <QString>

class TTestLogbookHost : public TLogbookHost {
public:
    bool Stopping() const override { return stopping; }
    void UnregisterModule(int n) override { unregistered << n; }
    void SetModuleStatus(int n, const QString &text) override { statuses[n] = text; }

    bool stopping = false;
    QList<int> unregistered;
    QMap<int, QString> statuses;
};
