#pragma once
// The one way a test puts a site in a database: locations, alarm definitions, service groups
// and their members, servicemen, day schedules and the duty roster, one row per call. Each
// call fills the fields a console would and takes the test's own values on top (extra), so a
// fixture says only what its tests rely on.
#include "SchemaTables.h"

#include <QDate>
#include <QString>
#include <QTime>

class TDatabase;

class TTestSite {
public:
    explicit TTestSite(TDatabase &db) : m_db(db) { }

    void Location(int code, const QString &name, const TFieldValues<Tbl::Lokatie> &extra = {});
    // Returns the definition's AlarmSysNr (numbered by the table).
    int Alarm(int location, int code, const TFieldValues<Tbl::Alarm> &extra = {});
    void Group(int number, int order = 0, const TFieldValues<Tbl::Servgrp> &extra = {});
    void Serviceman(int number, const TFieldValues<Tbl::Servman> &extra = {});
    void Member(int group, int serviceman, int place);
    // A day schedule with a first-line shift and, when start2 is valid, a second-line shift.
    void Schedule(int number, QTime start1, QTime stop1, bool active1 = true, QTime start2 = {}, QTime stop2 = {},
                  bool active2 = false);
    void Roster(QDate date, int serviceman, int schedule);

private:
    TDatabase &m_db;
};
