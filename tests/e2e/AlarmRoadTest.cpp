// The road of one alarm through the real programs: the open interface of the engine, the alarm
// numbered, a serviceman on duty called, the call through the gateway to the line-interface
// device on a pseudo-terminal, and its acceptance from the device or the open interface.
#include "DemoSite.h"
#include "EngineRig.h"
#include "OptionCatalogue.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

class AlarmRoad : public ::testing::Test {
protected:
    // acceptMinutes: each serviceman's time to accept; 0 passes an unanswered call on at once.
    // waitReady: return once channel 1 has programmed its device.
    void StartSite(int acceptMinutes = 5,
                   const QStringList &simArguments = {QStringLiteral("--ready-ms"), QStringLiteral("50")},
                   bool waitReady = true)
    {
        rig = std::make_unique<EngineRig>(simArguments);
        ASSERT_TRUE(rig->MakeDatabase());
        if (engineClockFactor > 1) {
            ASSERT_TRUE(rig->UseEngineClock()) << "libfaketime is missing";
        }
        {
            TDatabase db(rig->DataDir());
            db.open();
            // From yesterday, so that the engine's local date is on the roster whatever its zone.
            ASSERT_TRUE(DemoSite::Seed(db, QDate::currentDate().addDays(-1), acceptMinutes));
            if (siteChange)
                siteChange(db);
            db.close();
        }
        ASSERT_TRUE(rig->Start()) << rig->EngineOutput().toStdString();
        if (engineClockFactor > 1 && !speedUpWhenReady) {
            // The first command on the line: the link to the gateway stands.
            ASSERT_GE(rig->WaitForSimLine(QStringLiteral("< QX RST"), 0, 40000), 0) << Trace();
            ASSERT_TRUE(rig->SetEngineClockSpeed(engineClockFactor));
        }
        if (!waitReady)
            return;
        ASSERT_TRUE(rig->WaitUntil([&] { return rig->EngineLog().contains(QStringLiteral("init ready")); }, 40000))
            << Trace();
        if (engineClockFactor > 1 && speedUpWhenReady)
            ASSERT_TRUE(rig->SetEngineClockSpeed(engineClockFactor));
    }

    std::string Trace()
    {
        return (rig->SimLines().join('\n') + QStringLiteral("\n--- KUVMELD.LOG\n") + rig->EngineLog().right(6000))
            .toStdString();
    }

    // The call rows (serviceman above 0) and the master row of the one alarm in the status table.
    struct Rows {
        int alarmNumber = -1;
        int masterState = -1;
        QList<QPair<int, int>> calls; // serviceman, call state
    };
    Rows ReadRows()
    {
        Rows r;
        TDatabase db(rig->DataDir());
        db.open();
        TTable t(&db, QStringLiteral("Statopr"));
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            const int man = t.fieldByName(QStringLiteral("ServicemanNummer")).asInteger();
            const int state = t.fieldByName(QStringLiteral("OproepState")).asInteger();
            r.alarmNumber = t.fieldByName(QStringLiteral("AlarmVolgNummer")).asInteger();
            if (man == 0)
                r.masterState = state;
            else
                r.calls.append({man, state});
        }
        t.close();
        db.close();
        return r;
    }

    // How many times the channel fault system alarm (location 9999, code 1) came in: its "new
    // alarm" logbook entries.
    int ChannelFaultsLogged()
    {
        constexpr int kSystemLocation = 9999, kChannelFault = 1, kNewAlarmKind = 6;
        TDatabase db(rig->DataDir());
        db.open();
        int sysNr = -1;
        TTable alarm(&db, QStringLiteral("ALARM"));
        alarm.open();
        for (alarm.first(); !alarm.eof(); alarm.next())
            if (alarm.fieldByName(QStringLiteral("Lokatiecode")).asInteger() == kSystemLocation &&
                alarm.fieldByName(QStringLiteral("Alarmcode")).asInteger() == kChannelFault)
                sysNr = alarm.fieldByName(QStringLiteral("AlarmSysNr")).asInteger();
        alarm.close();
        int n = 0;
        TTable log(&db, QStringLiteral("Logboek"));
        log.open();
        for (log.first(); !log.eof(); log.next())
            n += sysNr > 0 && log.fieldByName(QStringLiteral("AlarmSysNr")).asInteger() == sysNr &&
                log.fieldByName(QStringLiteral("SysActieNummer")).asInteger() == kNewAlarmKind;
        log.close();
        db.close();
        return n;
    }

    // Sets one field of a row found by its key.
    static void SetField(TDatabase &db, const QString &table, const QString &keyFields, const QVariantList &key,
                         const QString &field, const QVariant &value)
    {
        TTable t(&db, table);
        t.open();
        ASSERT_TRUE(t.locate(keyFields, key)) << table.toStdString();
        t.edit();
        t.fieldByName(field).setValue(value);
        t.post();
        t.close();
    }

    // Above 1: how many times faster than the wall clock the engine's clock runs once its link
    // to the gateway stands.
    int engineClockFactor = 1;
    // The engine's clock runs faster only once channel 1 has programmed its device, so that a
    // loaded machine cannot miss the device's answers during the programming.
    bool speedUpWhenReady = false;
    // Changes the seeded site before the engine starts.
    std::function<void(TDatabase &db)> siteChange;
    std::unique_ptr<EngineRig> rig;
};

TEST_F(AlarmRoad, AlarmIsCalledOutToTheDeviceAndAcceptedThere)
{
    ASSERT_NO_FATAL_FAILURE(StartSite());
    rig->ControlSim(QStringLiteral("accept-next"));
    const int before = int(rig->SimLines().size());
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVALARM 02,1,1,A]")), QStringLiteral("OK"));

    const int rep = rig->WaitForSimLine(QStringLiteral("< QX REP "), before);
    ASSERT_GE(rep, 0) << Trace();
    const QString call = rig->SimLines()[rep];
    EXPECT_TRUE(call.contains(QStringLiteral("0612345671"))) << call.toStdString(); // the first serviceman's pager
    EXPECT_FALSE(call.contains(QStringLiteral("0612345672"))) << call.toStdString();
    const int accept = rig->WaitForSimLine(QStringLiteral("> KUV RCVACCEPT"), rep);
    ASSERT_GE(accept, 0) << Trace();
    EXPECT_GE(rig->WaitForSimLine(QStringLiteral("< OK"), accept), 0) << Trace();

    // The call-out ends: no call row is waiting any more and the master row leaves the call-out.
    EXPECT_TRUE(rig->WaitUntil([&] {
        const Rows r = ReadRows();
        return r.alarmNumber < 0 || (r.masterState == 255 || r.masterState == 254 || r.masterState >= 40);
    })) << Trace();
}

TEST_F(AlarmRoad, AcceptanceOverTheOpenInterfaceEndsTheCall)
{
    ASSERT_NO_FATAL_FAILURE(StartSite());
    const int before = int(rig->SimLines().size());
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVALARM 02,1,1,A]")), QStringLiteral("OK"));
    ASSERT_GE(rig->WaitForSimLine(QStringLiteral("< QX REP "), before), 0) << Trace();
    Rows called;
    ASSERT_TRUE(rig->WaitUntil([&] {
        called = ReadRows();
        return !called.calls.isEmpty() && called.calls.first().second == 11;
    })) << Trace();

    // A wrong serviceman is refused and changes nothing.
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVACCEPT 02%1]").arg(called.alarmNumber, 2, 10, QLatin1Char('0'))),
              QStringLiteral("NAK"));
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVACCEPT 01%1]").arg(called.alarmNumber, 2, 10, QLatin1Char('0'))),
              QStringLiteral("OK"));
    EXPECT_TRUE(rig->WaitUntil([&] {
        const Rows r = ReadRows();
        return r.alarmNumber < 0 || r.calls.isEmpty() || r.calls.first().second != 11;
    })) << Trace();
}

TEST_F(AlarmRoad, AnAlarmAtTheLocalStationSwitchesTheChannelsHornOn)
{
    // The urgent alarm is also shown at the local alarm station after the shortest delay, and
    // channel 1's device has a horn.
    siteChange = [](TDatabase &db) {
        SetField(db, QStringLiteral("Alarm"), QStringLiteral("Lokatiecode;Alarmcode"),
                 {DemoSite::Location, DemoSite::UrgentAlarm}, QStringLiteral("LokaalAlarm"), 2);
        SetField(db, QStringLiteral("Alarm"), QStringLiteral("Lokatiecode;Alarmcode"),
                 {DemoSite::Location, DemoSite::UrgentAlarm}, QStringLiteral("Operatormelding"), 2);
        constexpr int kHorn = 16;
        SetField(db, QStringLiteral("Optie"), QStringLiteral("OptieNummer;VeldNummer"),
                 {DemoSite::Channel, OptionCatalogue::ChannelDevice}, QStringLiteral("DataVeldNummeriek"),
                 1 | 2 | 8 | kHorn);
    };
    // The station's delay of several seconds, seen in fewer.
    engineClockFactor = 5;
    speedUpWhenReady = true;
    ASSERT_NO_FATAL_FAILURE(StartSite());
    EXPECT_FALSE(rig->SimLines().join('\n').contains(QStringLiteral("< QX CH 2,1"))) << Trace(); // no alarm yet

    const int before = int(rig->SimLines().size());
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVALARM 02,1,1,A]")), QStringLiteral("OK"));
    // The output goes off first and then on, so that it is on whatever it was.
    const int on = rig->WaitForSimLine(QStringLiteral("< QX CH 2,1"), before, 60000);
    ASSERT_GE(on, 0) << Trace();
    const int off = rig->WaitForSimLine(QStringLiteral("< QX CH 2,0"), before, 1000);
    EXPECT_GE(off, 0) << Trace();
    EXPECT_LT(off, on) << Trace();
}

TEST_F(AlarmRoad, AStartWithoutADisplayLogsTheAnonymousOperatorInWithoutARefusal)
{
    // The database is new (made by the engine's own check); the station logs in the anonymous
    // operator a moment after the start, long before the channel is ready.
    ASSERT_NO_FATAL_FAILURE(StartSite());
    EXPECT_FALSE(rig->EngineOutput().contains(QStringLiteral("Dialog without display")))
        << rig->EngineOutput().toStdString();
}

TEST_F(AlarmRoad, UnansweredCallOfANonUrgentAlarmGoesToTheNextServiceman)
{
    // No time to accept: the first call is unanswered as soon as it has been delivered.
    ASSERT_NO_FATAL_FAILURE(StartSite(0));
    const int before = int(rig->SimLines().size());
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVALARM 02,1,2,A]")), QStringLiteral("OK"));
    const int first = rig->WaitForSimLine(QStringLiteral("< QX REP "), before);
    ASSERT_GE(first, 0) << Trace();
    EXPECT_TRUE(rig->SimLines()[first].contains(QStringLiteral("0612345671"))) << Trace();
    // After the channel's gap between deliveries, the second serviceman is called.
    const int second = rig->WaitForSimLine(QStringLiteral("< QX REP "), first + 1, 40000);
    ASSERT_GE(second, 0) << Trace();
    EXPECT_TRUE(rig->SimLines()[second].contains(QStringLiteral("0612345672"))) << Trace();
}

TEST_F(AlarmRoad, ADeviceThatFallsSilentRaisesItsChannelFaultOnceUntilItAnswersAgain)
{
    // Minutes of unanswered watchdogs, resets and version queries, seen in seconds.
    engineClockFactor = 40;
    ASSERT_NO_FATAL_FAILURE(StartSite());
    ASSERT_EQ(ChannelFaultsLogged(), 0) << Trace();
    rig->ControlSim(QStringLiteral("silent on"));
    const int quiet = int(rig->SimLines().size());

    // The unanswered device watchdog makes the channel reset the device; the unanswered reset
    // raises the fault.
    ASSERT_TRUE(rig->WaitUntil([&] { return ChannelFaultsLogged() >= 1; }, 60000)) << Trace();
    const int reset = rig->WaitForSimLine(QStringLiteral("< QX RST"), quiet, 1000);
    ASSERT_GE(reset, 0) << Trace();
    EXPECT_GE(rig->WaitForSimLine(QStringLiteral("< QX WD 9"), quiet, 1000), 0) << Trace();
    EXPECT_LT(rig->WaitForSimLine(QStringLiteral("< QX WD 9"), quiet, 1000), reset) << Trace();

    // Two more rounds of reset and version query go unanswered: still the one alarm.
    const int firstVersion = rig->WaitForSimLine(QStringLiteral("< QX VER"), reset, 30000);
    ASSERT_GE(firstVersion, 0) << Trace();
    const int secondVersion = rig->WaitForSimLine(QStringLiteral("< QX VER"), firstVersion + 1, 30000);
    ASSERT_GE(secondVersion, 0) << Trace();
    const int thirdReset = rig->WaitForSimLine(QStringLiteral("< QX RST"), secondVersion, 30000);
    ASSERT_GE(thirdReset, 0) << Trace();
    EXPECT_EQ(ChannelFaultsLogged(), 1) << Trace();

    // The device answers again: the channel programs it and gets back to work, and the fault is
    // not raised again. (Should the reset's last attempts pass unanswered on a slow machine, the
    // channel waits its ten minutes after the emergency watchdog first: 15 s here.)
    rig->ControlSim(QStringLiteral("silent off"));
    ASSERT_TRUE(rig->WaitUntil([&] { return rig->EngineLog().count(QStringLiteral("init ready")) >= 2; }, 45000))
        << Trace();
    EXPECT_EQ(ChannelFaultsLogged(), 1) << Trace();

    // Its next silence is a new fault: raised once more.
    rig->ControlSim(QStringLiteral("silent on"));
    EXPECT_TRUE(rig->WaitUntil([&] { return ChannelFaultsLogged() >= 2; }, 60000)) << Trace();
}

} // namespace
