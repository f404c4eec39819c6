#pragma once
// A logbook that writes nothing: it keeps the events of the entries queued, and reports waiting
// the number set in waiting (so a test holds back a machine that waits for the logbook).
#include "LogbookQueue.h"

#include <QStringList>

class TFakeLogbookQueue : public TLogbookQueue {
public:
    void QueueLogbookEntry(int, int, int, const QDateTime &, const QDateTime &, int, int, const QString &Gebeurtenis,
                           const QString &, const QString &) override
    {
        events << Gebeurtenis;
    }
    int LogbookQueueLength() const override { return waiting; }

    QStringList events;
    int waiting = 0;
};
