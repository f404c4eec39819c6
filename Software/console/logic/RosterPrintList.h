#pragma once
// What the printed duty roster holds: every duty of the roster, once for each group its serviceman
// is a member of, read from the tables as values. The print (the roster form's report) lays them
// out; it holds no cursor, so a roster another program changes meanwhile is printed as it was read.

#include "tablestore/TableStore.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <vector>

// One line of the printed roster: one roster entry for one membership of its serviceman.
struct TRosterPrintLine {
    QDate datum;
    int groepNummer = 0;
    QString servicegroepNaam;
    int plaatsInGroep = 0;
    int servicemanNummer = 0;
    QString servicemanNaam;
    int dagindelingNummer = 0;
    QString dagindelingNaam;
    bool eersteLijnActief = false;
    QTime eersteLijnStart, eersteLijnStop;
    bool tweedeLijnActief = false;
    QTime tweedeLijnStart, tweedeLijnStop;
};

class TRosterPrintList {
public:
    // Every roster entry with a day schedule above 1, once for each group its serviceman is a member
    // of, ordered by date, group name and place. An entry of a serviceman in no group, or of a
    // schedule or group that is gone, has no line. Raises the store's error when a table cannot be
    // read.
    static std::vector<TRosterPrintLine> Lines(TDatabase &db);
};
