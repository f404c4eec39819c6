#pragma once
// The open interface's settings (the one row of dde.DB) as typed values: the one way the row is read
// and written, by the alarm processing (whether it numbers alarms itself, what it passes on), the
// hub (the outside client's link, the logbook lines it passes on) and the open interface tool.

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
    // Into the current row of a dataset over dde.DB that is being edited or inserted.
    void Write(TRowOf<Tbl::dde> dde) const;
};
