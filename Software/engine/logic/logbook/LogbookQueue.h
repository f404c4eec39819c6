#pragma once
// What a machine sees of the logbook: it queues an entry, which the logbook machine writes later,
// and it may ask how many wait. The engine's logbook (TLogbook) is handed to every machine that
// writes entries when it is made.

#include <QDateTime>
#include <QString>

class TLogbookQueue {
public:
    virtual ~TLogbookQueue() = default;
    virtual void QueueLogbookEntry(int AlarmVolgnummer, int AlarmSysNr, int ServicemanNummer, const QDateTime &Datum,
                                   const QDateTime &Tijd, int OperatorNummer, int SysActieNummer,
                                   const QString &Gebeurtenis, const QString &Memo, const QString &OIText) = 0;
    virtual int LogbookQueueLength() const = 0;
};
