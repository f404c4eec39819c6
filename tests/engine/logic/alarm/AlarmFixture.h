#pragma once
// A complete engine database with the data module open, a hand-driven clock, and a TAlarm whose
// calls into the rest of the engine are recorded by its links' doubles.
#include "Adata.h"
#include "Alarm.h"
#include "FakeClock.h"
#include "FakeCommHubLink.h"
#include "FakeLocalOutputs.h"
#include "FakeMailNotification.h"
#include "SchemaTables.h"
#include "Taal.h"
#include "TempKuvEnvironment.h"
#include "TestDatabase.h"
#include "TestLogbookHost.h"
#include "TestSite.h"
#include "logging.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <memory>

struct LoggedEntry {
    int volg, sysNr, serviceman, kind;
    QString event, oiText;
};

struct StatusRow {
    int number, serviceman, location, alarmCode, type, state, logNr;
    QString oiText;
};

class AlarmFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTestDatabase(env.DataDir()));
        CreateDiagnosticList();
        data = std::make_unique<TKuvData>(env.DataDir());
        ASSERT_TRUE(data->Open()) << PendingDiagnosticLines().join("").toStdString();
        SetTaalSources(data->tbCommTaal, data->tbCommOptie, env.DataDir());
        logbook.SetViews({data->tbLogBoek});
        db().beginTransaction();
        InsertRow<Tbl::Instel>(db(), {{Tbl::Instel::AlarmVolgnummer, 0}});
        InsertRow<Tbl::Instel>(db(), {{Tbl::Instel::AlarmVolgnummer, 0}});
        InsertRow<Tbl::dde>(
            db(), {{Tbl::dde::ProcesAlarm, true}, {Tbl::dde::SendToYours, false}, {Tbl::dde::sendVNR, false}});
        db().commit();
        alarm = std::make_unique<TAlarm>(*data, logbook, links());
    }
    void TearDown() override
    {
        alarm.reset();
        logbook.SetViews({});
        SetTaalSources(nullptr, nullptr, QString());
        data.reset();
        FreeDiagnosticList();
    }

    TAlarmLinks links() { return TAlarmLinks{hubLink, outputs, mailNotice}; }

    TDatabase &db() { return data->Database(); }

    void addLocation(int code, const QString &name, int inOnderhoud = 0)
    {
        TTestSite(db()).Location(code, name, {{Tbl::Lokatie::InOnderhoud, inOnderhoud}});
    }
    // Returns the definition's AlarmSysNr.
    int addAlarm(int location, int code, int alarmType, TFieldValues<Tbl::Alarm> extra = {})
    {
        extra.push_back({Tbl::Alarm::AlarmType, alarmType});
        const int sysNr = TTestSite(db()).Alarm(location, code, extra);
        EXPECT_NE(sysNr, 0);
        return sysNr;
    }
    void setDde(bool procesAlarm, bool sendToYours, bool sendVNR)
    {
        TTable t(&db(), Tbl::dde::Table);
        t.open();
        t.first();
        t.edit();
        t.fieldByName("ProcesAlarm").setValue(procesAlarm);
        t.fieldByName("SendToYours").setValue(sendToYours);
        t.fieldByName("sendVNR").setValue(sendVNR);
        t.post();
    }
    void emptyTable(const QString &name)
    {
        TTable t(&db(), name);
        t.open();
        t.emptyTable();
    }

    QList<StatusRow> statusRows()
    {
        QList<StatusRow> out;
        TTable t(&db(), Tbl::Statopr::Table);
        t.open();
        auto i = [&](const char *field) { return t.fieldByName(field).asInteger(); };
        for (t.first(); !t.eof(); t.next())
            out << StatusRow{i("AlarmVolgNummer"),   i("ServicemanNummer"),
                             i("Lokatiecode"),       i("Alarmcode"),
                             i("AlarmType"),         i("OproepState"),
                             i("LogboekVolgnummer"), t.fieldByName("OIText").asString()};
        return out;
    }
    int rowCount(const QString &table)
    {
        TTable t(&db(), table);
        t.open();
        return t.recordCount();
    }

    // The entries queued since the last call, written into the logbook table and read back.
    QList<LoggedEntry> newEntries()
    {
        logbook.FlushLogbookQueue();
        QList<LoggedEntry> out;
        TTable t(&db(), Tbl::Logboek::Table);
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            if (t.fieldByName("RecordNo").asInteger() <= lastRecord)
                continue;
            lastRecord = t.fieldByName("RecordNo").asInteger();
            auto i = [&](const char *field) { return t.fieldByName(field).asInteger(); };
            out << LoggedEntry{i("AlarmVolgnummer"),
                               i("AlarmSysNr"),
                               i("ServicemanNummer"),
                               i("SysActieNummer"),
                               t.fieldByName("Gebeurtenis").asString(),
                               t.fieldByName("OIText").asString()};
        }
        return out;
    }
    QList<int> newKinds()
    {
        QList<int> kinds;
        for (const LoggedEntry &e : newEntries())
            kinds << e.kind;
        return kinds;
    }
    // Diagnostic lines since the last call, without their date and time.
    QStringList newDiagnostics()
    {
        const QStringList all = PendingDiagnosticLines();
        QStringList out;
        for (qsizetype i = diagSeen; i < all.size(); ++i)
            out << all[i];
        diagSeen = all.size();
        return out;
    }
    static bool Mentions(const QStringList &lines, const QString &text)
    {
        for (const QString &l : lines)
            if (l.contains(text))
                return true;
        return false;
    }

    TempKuvEnvironment env;
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC), 3600};
    TTestLogbookHost logbookHost;
    TLogbook logbook{logbookHost, nullptr}; // the engine's, which the parts under test queue into
    std::unique_ptr<TKuvData> data;
    std::unique_ptr<TAlarm> alarm;
    TFakeCommHubLink hubLink;
    TFakeLocalOutputs outputs;
    TFakeMailNotification mailNotice;
    bool &pokeSucceeds = hubLink.pokeAnswer;
    QStringList &poked = hubLink.pokes;
    QStringList &released = outputs.released;
    QStringList &mailCalls = mailNotice.records;
    int lastRecord = 0;
    qsizetype diagSeen = 0;
};
