#pragma once
// The open interface's settings (the one row of dde.DB) as typed values: the alarm processing
// reads whether it numbers alarms itself and what it passes on to the outside client this way.

#include <QString>

#include "TypedTables.h"

struct TDdeRow {
    QString application; // the outside client's link
    QString topic;
    QString item;
    bool sendToYours = false; // new alarms are passed on to the outside client
    bool procesAlarm = false; // new alarms are numbered and called out here
    bool lbCallback = false; // logbook entries are passed on
    QString lbFields;
    bool sendVNR = false; // a passed-on alarm carries its logbook number

    bool operator==(const TDdeRow &) const = default;

    // The current row of a dataset over dde.DB.
    static TDdeRow Read(TRowOf<Tbl::dde> dde);
};
