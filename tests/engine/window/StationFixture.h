/*
 * Runs each station test on a freshly rebuilt database, with the fake wave backend installed and
 * the logbook writing into the data module's logbook view. SetUp adds two operators beside the
 * anonymous one. Helpers insert call-out master rows and station rows and read back timers, stored
 * passwords and logbook rows. TearDown undoes SetUp in reverse order. StationWindowFixture builds
 * the login dialog on the data module's operator view, then the station on the data module, that
 * dialog, the local alarm flag and the logbook; it destroys them in the opposite order.
 */
#pragma once
// The engine's data module on a private database, with the logbook writing into it, a fake wave
// device, scripted dialogs and three operators: "--" (anonymous, empty password, number 1, as a new
// database has him), "jan" (may acknowledge and reset the buzzer) and "piet" (no rights).
#include "Adata.h"
#include "CodeerWachtwoord.h"
#include "SchemaTables.h"
#include "ScriptedDialogs.h"
#include "Taal.h"
#include "TempKuvEnvironment.h"
#include "TestLogbookHost.h"
#include "audio/FakeWaveBackend.h"
#include "frmDataForms.h"
#include "logging.h"
#include "operator.h"
#include "statlok.h"

#include <gtest/gtest.h>

#include <QMap>
#include <memory>

// One logbook row as logbook() reads it back: volg is AlarmVolgnummer, sysNr AlarmSysNr, kind
// SysActieNummer and event Gebeurtenis. logbook() fills it by aggregate initialisation, so the
// field order must match the order of the columns read there.
struct LoggedStationEntry {
    int volg, sysNr, operatorNr, kind;
    QString event, memo, oiText;
};

class StationFixture : public ::testing::Test {
protected:
    // Operator numbers for the two operators SetUp inserts, after the anonymous operator's number
    // 1.
    static constexpr int kJan = 2;
    static constexpr int kPiet = 3;

    // The rebuild must complete before the data module opens the database. The diagnostic list
    // exists before Open, so a failed open can print its pending lines. Auto-finish is off, so a
    // started play is not ended on its own, which the beeper tests rely on when they check
    // Playing().
    void SetUp() override
    {
        ASSERT_TRUE(RunRebuild(env.DataDir(), 1).completed);
        previousBackend = SetDefaultWaveBackend(wave);
        wave->SetAutoFinish(false);
        CreateDiagnosticList();
        data = std::make_unique<TKuvData>(env.DataDir());
        ASSERT_TRUE(data->Open()) << PendingDiagnosticLines().join("").toStdString();
        // The language sources are the data module's own tables, so they can only be set after
        // Open, and TearDown clears them before the data module goes.
        SetTaalSources(data->tbCommTaal, data->tbCommOptie, env.DataDir());
        entries.SetViews({data->tbLogBoek});
        // The operators are written straight into the database, so the operator view is refreshed
        // at the end of SetUp for the login dialog to find them.
        InsertRow<Tbl::Operator>(db(),
                                 {{Tbl::Operator::OperatorNummer, kJan},
                                  {Tbl::Operator::Naam, "jan"},
                                  {Tbl::Operator::Bevoegdheden, 0x80 | 0x100 | 0x400},
                                  {Tbl::Operator::Wachtwoord, Hashed("janpw")}});
        InsertRow<Tbl::Operator>(db(),
                                 {{Tbl::Operator::OperatorNummer, kPiet},
                                  {Tbl::Operator::Naam, "piet"},
                                  {Tbl::Operator::Bevoegdheden, 0},
                                  {Tbl::Operator::Wachtwoord, Hashed("pietpw")}});
        data->tbMeldOperator->refresh();
    }

    // The logbook is detached from its view and the language sources cleared before the data
    // module is destroyed. The previous wave backend is restored last.
    void TearDown() override
    {
        entries.SetViews({});
        SetTaalSources(nullptr, nullptr, QString());
        data.reset();
        FreeDiagnosticList();
        SetDefaultWaveBackend(previousBackend);
    }

    TDatabase &db() { return data->Database(); }

    // A slow hash is made once per password for the whole test program.
    static QString Hashed(const QString &password)
    {
        static QMap<QString, QString> made;
        if (!made.contains(password))
            made.insert(password, CodeerWachtwoord(password));
        return made.value(password);
    }

    // A master row of the call-out (serviceman 0) with its logbook sequence number.
    void addMaster(int alarmNumber, int logNumber, int lokATimer)
    {
        InsertRow<Tbl::Statopr>(db(),
                                {{Tbl::Statopr::AlarmVolgNummer, alarmNumber},
                                 {Tbl::Statopr::ServicemanNummer, 0},
                                 {Tbl::Statopr::OproepState, 254},
                                 {Tbl::Statopr::LogboekVolgnummer, logNumber},
                                 {Tbl::Statopr::LokATimer, lokATimer}});
    }
    // The row's AlarmVolgnummer holds a logbook number, which acknowledging matches against a
    // master's LogboekVolgnummer. The date and time are fixed, so rows differ only in number, text
    // and system number.
    void addStationRow(int logNumber, const QString &oiText = {}, int sysNr = 0)
    {
        InsertRow<Tbl::Statlok>(db(),
                                {{Tbl::Statlok::AlarmVolgnummer, logNumber},
                                 {Tbl::Statlok::Datum, QDate(2026, 1, 15)},
                                 {Tbl::Statlok::Tijd, QTime(12, 0)},
                                 {Tbl::Statlok::AlarmSysNummer, sysNr},
                                 {Tbl::Statlok::OIText, oiText}});
    }
    // A failed locate only marks the test failed (EXPECT, not ASSERT), and the helper still
    // returns the field's value.
    int lokATimerOf(int alarmNumber)
    {
        TTableOf<Tbl::Statopr> t(&db());
        t.open();
        EXPECT_TRUE(t.locate(Tbl::Statopr::AlarmVolgNummer, {alarmNumber}));
        return t.fieldByName(Tbl::Statopr::LokATimer).asInteger();
    }
    QString storedPassword(const QString &name)
    {
        TTableOf<Tbl::Operator> t(&db());
        t.open();
        EXPECT_TRUE(t.locate(Tbl::Operator::Naam, {name}));
        return t.fieldByName(Tbl::Operator::Wachtwoord).asString();
    }
    // The queue is flushed first because the station queues its entries into the logbook, so the
    // table may not hold them yet. Rows are returned in table order.
    QList<LoggedStationEntry> logbook()
    {
        entries.FlushLogbookQueue();
        QList<LoggedStationEntry> out;
        TTableOf<Tbl::Logboek> t(&db());
        t.open();
        for (t.first(); !t.eof(); t.next())
            out.append({t.fieldByName(Tbl::Logboek::AlarmVolgnummer).asInteger(),
                        t.fieldByName(Tbl::Logboek::AlarmSysNr).asInteger(),
                        t.fieldByName(Tbl::Logboek::OperatorNummer).asInteger(),
                        t.fieldByName(Tbl::Logboek::SysActieNummer).asInteger(),
                        t.fieldByName(Tbl::Logboek::Gebeurtenis).asString(),
                        t.fieldByName(Tbl::Logboek::Memo).asString(), t.fieldByName(Tbl::Logboek::OIText).asString()});
        return out;
    }

    // Members are built in declaration order and destroyed in reverse, so env outlives everything
    // that uses its data directory.
    TempKuvEnvironment env;
    std::shared_ptr<TFakeWaveBackend> wave = std::make_shared<TFakeWaveBackend>();
    std::shared_ptr<TWaveBackend> previousBackend;
    TTestLogbookHost logbookHost;
    // Takes logbookHost by reference, which is declared just above and so is constructed first.
    TLogbook entries{logbookHost, nullptr}; // the engine's logbook, which the station queues into
    std::unique_ptr<TKuvData> data;
    ScriptedDialogs dialogs;
};

// The same with the engine's login dialog and the local alarm station made on it.
class StationWindowFixture : public StationFixture {
protected:
    // The base SetUp runs first because the login dialog needs data->tbMeldOperator, and the
    // station needs both the data module and the login dialog.
    void SetUp() override
    {
        StationFixture::SetUp();
        login = std::make_unique<KuvMeld::TfrmOperator>(data->tbMeldOperator);
        station = std::make_unique<TfrmStatLok>(data.get(), login.get(), localAlarm, entries);
    }
    // The station goes before the login dialog it was given a pointer to, and both go before the
    // data module in the base TearDown.
    void TearDown() override
    {
        station.reset();
        login.reset();
        StationFixture::TearDown();
    }

    // The alarm flag handed to the station; AlarmFlag() reports it in the tests.
    TLocalAlarmFlag localAlarm;
    std::unique_ptr<KuvMeld::TfrmOperator> login;
    std::unique_ptr<TfrmStatLok> station;
};
