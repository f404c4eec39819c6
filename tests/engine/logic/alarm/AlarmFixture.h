/*
 * Builds, for each alarm test, an engine database opened through TKuvData and a TAlarm wired to
 * recording doubles, and tears them down in reverse. SetUp seeds the two Instel counter rows and
 * the dde row in one transaction before the TAlarm is made. TearDown releases the TAlarm before
 * the logbook views, language sources and data module it refers to. The read-back helpers open
 * their own table objects on the same database. newEntries and newDiagnostics each keep a cursor,
 * so every call returns only what appeared since the last.
 */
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

// One logbook row as read back: volg is its AlarmVolgnummer and kind its SysActieNummer.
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
        // The diagnostic list exists before Open, so a failed open can print its pending lines.
        CreateDiagnosticList();
        data = std::make_unique<TKuvData>(env.DataDir());
        ASSERT_TRUE(data->Open()) << PendingDiagnosticLines().join("").toStdString();
        SetTaalSources(data->tbCommTaal, data->tbCommOptie, env.DataDir());
        logbook.SetViews({data->tbLogBoek});
        db().beginTransaction();
        // There are two Instel rows: the first holds the units and the second the hundreds of the
        // logbook counter, both starting at 0.
        InsertRow<Tbl::Instel>(db(), {{Tbl::Instel::AlarmVolgnummer, 0}});
        InsertRow<Tbl::Instel>(db(), {{Tbl::Instel::AlarmVolgnummer, 0}});
        InsertRow<Tbl::dde>(
            db(), {{Tbl::dde::ProcesAlarm, true}, {Tbl::dde::SendToYours, false}, {Tbl::dde::sendVNR, false}});
        db().commit();
        // The TAlarm is made last, once the rows it reads exist; links() hands it the fixture's
        // doubles.
        alarm = std::make_unique<TAlarm>(*data, logbook, links());
    }
    void TearDown() override
    {
        // The order undoes SetUp: the TAlarm goes first because it was built on the data module
        // and the logbook.
        alarm.reset();
        logbook.SetViews({});
        SetTaalSources(nullptr, nullptr, QString());
        data.reset();
        FreeDiagnosticList();
    }

    // Each call makes a new set of links, all naming the same doubles, so a second TAlarm records
    // into the same lists.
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
        // A zero number is counted as a failed definition.
        EXPECT_NE(sysNr, 0);
        return sysNr;
    }
    void setDde(bool procesAlarm, bool sendToYours, bool sendVNR)
    {
        TTableOf<Tbl::dde> t(&db());
        t.open();
        // Only the first dde row is changed; SetUp made exactly one.
        t.first();
        t.edit();
        t.fieldByName(Tbl::dde::ProcesAlarm).setValue(procesAlarm);
        t.fieldByName(Tbl::dde::SendToYours).setValue(sendToYours);
        t.fieldByName(Tbl::dde::sendVNR).setValue(sendVNR);
        t.post();
    }
    template <class Table>
    void emptyTable()
    {
        TTableOf<Table> t(&db());
        t.open();
        t.emptyTable();
    }

    QList<StatusRow> statusRows()
    {
        QList<StatusRow> out;
        TTableOf<Tbl::Statopr> t(&db());
        t.open();
        using S = Tbl::Statopr;
        auto i = [&](const TTableField<S> &field) { return t.fieldByName(field).asInteger(); };
        for (t.first(); !t.eof(); t.next())
            out << StatusRow{i(S::AlarmVolgNummer),   i(S::ServicemanNummer),
                             i(S::Lokatiecode),       i(S::Alarmcode),
                             i(S::AlarmType),         i(S::OproepState),
                             i(S::LogboekVolgnummer), t.fieldByName(S::OIText).asString()};
        return out;
    }
    template <class Table>
    int rowCount()
    {
        TTableOf<Table> t(&db());
        t.open();
        return t.recordCount();
    }

    // The entries queued since the last call, written into the logbook table and read back.
    QList<LoggedEntry> newEntries()
    {
        // The queue is flushed first, so entries still waiting in memory are in the table.
        logbook.FlushLogbookQueue();
        QList<LoggedEntry> out;
        TTableOf<Tbl::Logboek> t(&db());
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            // A RecordNo above the highest one already returned marks a new entry, so each entry
            // is returned once across calls.
            if (t.fieldByName(Tbl::Logboek::RecordNo).asInteger() <= lastRecord)
                continue;
            lastRecord = t.fieldByName(Tbl::Logboek::RecordNo).asInteger();
            auto i = [&](const TTableField<Tbl::Logboek> &field) { return t.fieldByName(field).asInteger(); };
            out << LoggedEntry{i(Tbl::Logboek::AlarmVolgnummer),
                               i(Tbl::Logboek::AlarmSysNr),
                               i(Tbl::Logboek::ServicemanNummer),
                               i(Tbl::Logboek::SysActieNummer),
                               t.fieldByName(Tbl::Logboek::Gebeurtenis).asString(),
                               t.fieldByName(Tbl::Logboek::OIText).asString()};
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
        // diagSeen indexes the pending list, so lines already returned are skipped.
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
    // These references alias the doubles' fields, so a test can set the poke answer or read the
    // recorded calls by a short name.
    bool &pokeSucceeds = hubLink.pokeAnswer;
    QStringList &poked = hubLink.pokes;
    QStringList &released = outputs.released;
    QStringList &mailCalls = mailNotice.records;
    // Cursor of newEntries: the highest RecordNo returned so far.
    int lastRecord = 0;
    qsizetype diagSeen = 0;
};
