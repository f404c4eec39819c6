#pragma once
// A complete engine database in a private world, its data module open, a clock the test moves,
// and helpers that put configuration rows in place and read the live tables back.
#include "Adata.h"
#include "FakeClock.h"
#include "SchemaTables.h"
#include "Taal.h"
#include "TempKuvEnvironment.h"
#include "TestDatabase.h"
#include "TestLogbookHost.h"
#include "TestSite.h"
#include "logging.h"
#include "tablestore/TableStore.h"

#include <QVariantMap>
#include <gtest/gtest.h>

#include <memory>

class CallOutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTestDatabase(env.DataDir()));
        CreateDiagnosticList();
        data = std::make_unique<TKuvData>(env.DataDir());
        ASSERT_TRUE(data->Open());
        SetTaalSources(data->tbCommTaal, data->tbCommOptie, env.DataDir());
        logbook.SetViews({data->tbLogBoek});
    }
    void TearDown() override
    {
        SetTaalSources(nullptr, nullptr, QString()); // its tables go with this test's data module
        logbook.SetViews({});
        FreeDiagnosticList();
    }

    // Appends a row to the table through a cursor of its own.
    template <class Table>
    void Insert(const TFieldValues<Table> &values)
    {
        InsertRow<Table>(data->Database(), values);
    }
    // Every row of a table (in primary key order), its fields by the schema's constants.
    template <class Table>
    QList<TRowValues<Table>> Rows()
    {
        return ReadRows<Table>(data->Database());
    }
    // The logbook entries written so far, by event kind and text.
    QList<QPair<int, QString>> Entries()
    {
        logbook.FlushLogbookQueue();
        QList<QPair<int, QString>> out;
        for (const auto &r : Rows<Tbl::Logboek>())
            out << qMakePair(r[Tbl::Logboek::SysActieNummer].toInt(), r[Tbl::Logboek::Gebeurtenis].toString());
        return out;
    }
    int CountEntries(int kind)
    {
        int n = 0;
        for (const auto &e : Entries())
            n += e.first == kind;
        return n;
    }

    // The site's rows, through the shared builder.
    TTestSite Site() { return TTestSite(data->Database()); }
    void Schedule(int number, QTime start1, QTime stop1, bool active1 = true, QTime start2 = {}, QTime stop2 = {},
                  bool active2 = false)
    {
        Site().Schedule(number, start1, stop1, active1, start2, stop2, active2);
    }
    void Roster(QDate date, int serviceman, int schedule) { Site().Roster(date, serviceman, schedule); }
    void Serviceman(int number, int callBackMinutes = 5, int callBack = 1, int reporter = 1, bool sick = false)
    {
        Site().Serviceman(number,
                          {{Tbl::Servman::TerugBelTijd, callBackMinutes},
                           {Tbl::Servman::Terugbellen, callBack},
                           {Tbl::Servman::ReporterID, reporter},
                           {Tbl::Servman::Ziek, sick}});
    }
    void Member(int group, int serviceman, int place) { Site().Member(group, serviceman, place); }
    void Group(int number, int order = 0) { Site().Group(number, order); }
    // A new database has the shipped reporters with their fields; a test that lays out a reporter
    // of its own takes that reporter's fields away first.
    void ClearReporterFields(int reporter)
    {
        TTableOf<Tbl::REPVELD> fields(&data->Database());
        fields.open();
        while (fields.locate(Tbl::REPVELD::ReporterID, {reporter}))
            fields.deleteRecord();
    }

    TempKuvEnvironment env;
    // Local time = UTC + 1 h; a Wednesday at 12:00 local.
    FakeClock clock{QDateTime(QDate(2026, 3, 18), QTime(11, 0), Qt::UTC), 3600};
    TTestLogbookHost logbookHost;
    TLogbook logbook{logbookHost, nullptr}; // the engine's, which the parts under test queue into
    std::unique_ptr<TKuvData> data;
};
