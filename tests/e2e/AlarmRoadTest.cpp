// The road of one alarm through the real programs: the open interface of the engine, the alarm
// numbered, a serviceman on duty called, the call through the gateway to the line-interface
// device on a pseudo-terminal, and its acceptance from the device or the open interface.
#include "DemoSite.h"
#include "EngineRig.h"
#include "KuvTables.h"
#include "OptionCatalogue.h"
#include "TestChild.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <optional>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// Another user of the machine on the gateway's link: drops to user "nobody", connects, sends its
// lines and waits for the gateway. Ends 0 when it was closed without a word, 1 when it got a
// reply, 2 when it was left connected; 3 and 4 when it could not become nobody or connect.
KUV_TEST_CHILD_ROLE(StrangerOnTheLink)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return 3;
    QTcpSocket link;
    link.connectToHost(QHostAddress::LocalHost, quint16(args.value(0).toUInt()));
    if (!link.waitForConnected(10000))
        return 4;
    link.write(args.value(1).toLatin1());
    link.waitForBytesWritten(10000);
    QByteArray reply;
    QDeadlineTimer deadline(20000);
    while (link.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
        if (link.waitForReadyRead(100))
            reply += link.readAll();
    reply += link.readAll();
    SendChildLine(QStringLiteral("reply: ") + QString::fromLatin1(reply));
    return !reply.isEmpty() ? 1 : link.state() == QAbstractSocket::ConnectedState ? 2 : 0;
}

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
        if (engineClockFactor > 1 && speedUpWhenReady) {
            ASSERT_TRUE(rig->SetEngineClockSpeed(engineClockFactor));
        }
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
        TTableOf<Tbl::Statopr> t(&db);
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            const int man = t.fieldByName(Tbl::Statopr::ServicemanNummer).asInteger();
            const int state = t.fieldByName(Tbl::Statopr::OproepState).asInteger();
            r.alarmNumber = t.fieldByName(Tbl::Statopr::AlarmVolgNummer).asInteger();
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
        return EntriesLogged(kNewAlarmKind, kSystemLocation, kChannelFault);
    }

    // Logbook entries of the event kind, of the alarm definition when one is named.
    int EntriesLogged(int kind, int location = -1, int alarmCode = -1)
    {
        TDatabase db(rig->DataDir());
        db.open();
        int sysNr = -1;
        if (location >= 0) {
            TTableOf<Tbl::Alarm> alarm(&db);
            alarm.open();
            for (alarm.first(); !alarm.eof(); alarm.next())
                if (alarm.fieldByName(Tbl::Alarm::Lokatiecode).asInteger() == location &&
                    alarm.fieldByName(Tbl::Alarm::Alarmcode).asInteger() == alarmCode)
                    sysNr = alarm.fieldByName(Tbl::Alarm::AlarmSysNr).asInteger();
            alarm.close();
        }
        int n = 0;
        TTableOf<Tbl::Logboek> log(&db);
        log.open();
        for (log.first(); !log.eof(); log.next())
            n += (location < 0 || (sysNr > 0 && log.fieldByName(Tbl::Logboek::AlarmSysNr).asInteger() == sysNr)) &&
                log.fieldByName(Tbl::Logboek::SysActieNummer).asInteger() == kind;
        log.close();
        db.close();
        return n;
    }

    // The status list's rows of the channel fault (location 9999, code 1), oldest first: their
    // StatMeld and StatRec.
    QList<QPair<int, int>> ChannelFaultStatusRows()
    {
        QList<QPair<int, int>> rows;
        TDatabase db(rig->DataDir());
        db.open();
        TTableOf<Tbl::statalrm> t(&db);
        t.open();
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName(Tbl::statalrm::Locatie).asInteger() == 9999 &&
                t.fieldByName(Tbl::statalrm::Alarm).asInteger() == 1)
                rows.append({t.fieldByName(Tbl::statalrm::StatMeld).asInteger(),
                             t.fieldByName(Tbl::statalrm::StatRec).asInteger()});
        t.close();
        db.close();
        return rows;
    }

    // The simulator's trace lines from index `from` on that contain the text.
    int SimLinesWith(const QString &text, int from = 0)
    {
        const QStringList lines = rig->SimLines();
        int n = 0;
        for (int i = from; i < lines.size(); ++i)
            n += lines[i].contains(text);
        return n;
    }

    // Sets one field of a row found by its key.
    template <class Table>
    static void SetField(TDatabase &db, typename TTableOf<Table>::Fields keyFields, const QVariantList &key,
                         TTableField<Table> field, const QVariant &value)
    {
        TTableOf<Table> t(&db);
        t.open();
        ASSERT_TRUE(t.locate(keyFields, key)) << Table::Table.FileName().toStdString();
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
        using A = Tbl::Alarm;
        using O = Tbl::Optie;
        SetField<A>(db, {A::Lokatiecode, A::Alarmcode}, {DemoSite::Location, DemoSite::UrgentAlarm}, A::LokaalAlarm, 2);
        SetField<A>(db, {A::Lokatiecode, A::Alarmcode}, {DemoSite::Location, DemoSite::UrgentAlarm}, A::Operatormelding,
                    2);
        constexpr int kHorn = 16;
        SetField<O>(db, {O::OptieNummer, O::VeldNummer}, {DemoSite::Channel, OptionCatalogue::ChannelDevice},
                    O::DataVeldNummeriek, 1 | 2 | 8 | kHorn);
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

// A full buffer: 1,101 alarms that call nobody wait for a number, and an urgent alarm waits with
// them (buffered before the engine's last stop, the newest of all). The urgent one is numbered
// first and called out while the others still wait; so is one that comes in over the open
// interface meanwhile.
TEST_F(AlarmRoad, AnUrgentAlarmIsNotHeldBehindBufferedAlarmsThatCallNobody)
{
    constexpr int kSilent = 1101;
    constexpr int kUrgentLogNr = 8888;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    siteChange = [&](TDatabase &db) {
        db.beginTransaction();
        TTableOf<Tbl::Meld_Buf> buffer(&db);
        buffer.open();
        auto buffered = [&](int logNr, int code, int oproep, const QDateTime &at) {
            buffer.append();
            buffer.fieldByName(Tbl::Meld_Buf::VolgNummer).setValue(logNr);
            buffer.fieldByName(Tbl::Meld_Buf::Lokatiecode).setValue(QString::number(DemoSite::Location));
            buffer.fieldByName(Tbl::Meld_Buf::Alarmcode).setValue(QString::number(code));
            buffer.fieldByName(Tbl::Meld_Buf::Alarmtype).setValue(QStringLiteral("0"));
            buffer.fieldByName(Tbl::Meld_Buf::Waarde).setValue(QStringLiteral("1"));
            buffer.fieldByName(Tbl::Meld_Buf::Prioriteit).setValue(oproep);
            buffer.fieldByName(Tbl::Meld_Buf::Timestamp).setValue(at);
            buffer.post();
        };
        // Logbook numbers from 2001 on, none ending in 00, as the counter gives them.
        for (int i = 0, logNr = 2001; i < kSilent; ++i, ++logNr) {
            if (logNr % 100 == 0)
                ++logNr;
            buffered(logNr, DemoSite::NoCallAlarm, 1, start.addMSecs(i));
        }
        buffered(kUrgentLogNr, DemoSite::UrgentAlarm, 2, start.addSecs(60));
        buffer.close();
        db.commit();
    };
    auto stillBuffered = [&] {
        TDatabase db(rig->DataDir());
        db.open();
        TTableOf<Tbl::Meld_Buf> t(&db);
        t.open();
        return t.recordCount();
    };
    auto numberedWithText = [&](const QString &text) {
        TDatabase db(rig->DataDir());
        db.open();
        TTableOf<Tbl::Statopr> t(&db);
        t.open();
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName(Tbl::Statopr::OIText).asString() == text)
                return true;
        return false;
    };
    ASSERT_NO_FATAL_FAILURE(StartSite());

    // The first alarm the buffer gives up is the urgent one.
    const QString log = rig->EngineLog();
    const qsizetype firstRetrieved = log.indexOf(QStringLiteral("Retrieved from buffer: ["));
    ASSERT_GE(firstRetrieved, 0) << Trace();
    EXPECT_TRUE(log.mid(firstRetrieved).startsWith(QStringLiteral("Retrieved from buffer: [1,1,%1]").arg(kUrgentLogNr)))
        << log.mid(firstRetrieved, 200).toStdString();
    rig->ControlSim(QStringLiteral("accept-next"));
    // The demo's pager shows digits only: the call is the first serviceman's pager being dialled.
    const int call = rig->WaitForSimLine(QStringLiteral("< QX REP "));
    ASSERT_GE(call, 0) << Trace();
    EXPECT_TRUE(rig->SimLines()[call].contains(QStringLiteral("0612345671"))) << Trace();
    EXPECT_GT(stillBuffered(), kSilent / 2);

    // One more urgent alarm while the buffer is full: numbered long before the buffer is empty.
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVALARM 02,1,1,T,1,Tweede storing]")), QStringLiteral("OK"));
    ASSERT_TRUE(rig->WaitUntil([&] { return numberedWithText(QStringLiteral("Tweede storing")); })) << Trace();
    EXPECT_GT(stillBuffered(), kSilent / 2);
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

TEST_F(AlarmRoad, LaterRoundsRecordTheirFailedAndDeliveredCallsAndTheCallOutEnds)
{
    // No time to accept: every delivered call is unanswered at once, and the walk goes round the
    // group of two again and again, up to the engine's fifteen calls. The first seven deliveries
    // fail: the three tries of each serviceman's first call, and the first try of the first
    // serviceman's second call, which is tried again and delivered.
    engineClockFactor = 8;
    ASSERT_NO_FATAL_FAILURE(StartSite(
        0, {QStringLiteral("--ready-ms"), QStringLiteral("50"), QStringLiteral("--fail"), QStringLiteral("7")}));
    const int before = int(rig->SimLines().size());
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVALARM 02,1,2,A]")), QStringLiteral("OK"));
    ASSERT_GE(rig->WaitForSimLine(QStringLiteral("< QX REP "), before), 0) << Trace();

    // A later call whose row is never marked is paged again and again instead.
    constexpr int kCalls = 15, kDeliveredKind = 4, kFailedKind = 12, kGivenUpKind = 10;
    const bool ended = rig->WaitUntil(
        [&] { return ReadRows().alarmNumber < 0 || SimLinesWith(QStringLiteral("< QX REP "), before) > 2 * kCalls; },
        120000);
    ASSERT_TRUE(ended) << Trace();
    EXPECT_EQ(ReadRows().alarmNumber, -1) << Trace();
    const int pages = SimLinesWith(QStringLiteral("< QX REP "), before);
    const int failed = SimLinesWith(QStringLiteral("> FAILED"), before);
    EXPECT_EQ(failed, 7) << Trace();
    // Every failure but the last of each of the two first calls is tried again.
    EXPECT_EQ(pages, kCalls + failed - 2) << Trace();
    // Each delivered call is recorded as delivered, each call whose tries all failed as failed.
    EXPECT_EQ(EntriesLogged(kDeliveredKind), pages - failed) << Trace();
    EXPECT_EQ(EntriesLogged(kFailedKind), 2) << Trace();
    EXPECT_EQ(EntriesLogged(kGivenUpKind), 1) << Trace();
}

TEST_F(AlarmRoad, EachOutageOfTheDeviceRaisesItsFaultAndEndsAsSoonAsTheDeviceAnswers)
{
    engineClockFactor = 40;
    ASSERT_NO_FATAL_FAILURE(StartSite());
    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE(outage);
        const int readyBefore = int(rig->EngineLog().count(QStringLiteral("init ready")));
        rig->ControlSim(QStringLiteral("silent on"));
        const int quiet = int(rig->SimLines().size());
        ASSERT_TRUE(rig->WaitUntil([&] { return ChannelFaultsLogged() >= outage; }, 60000)) << Trace();
        // Silent long enough for the channel to give up on resets and wait for the device's own
        // watchdog (ten minutes of the engine's clock).
        ASSERT_GE(rig->WaitForSimLine(QStringLiteral("< QX WD 1"), quiet, 60000), 0) << Trace();
        rig->ControlSim(QStringLiteral("silent off"));
        const qint64 back = rig->NowMs();
        ASSERT_TRUE(
            rig->WaitUntil([&] { return rig->EngineLog().count(QStringLiteral("init ready")) > readyBefore; }, 60000))
            << Trace();
        // Back at work within two minutes of the engine's clock, not at the end of its wait.
        EXPECT_LT((rig->NowMs() - back) * engineClockFactor, 120000) << Trace();
        EXPECT_EQ(ChannelFaultsLogged(), outage) << Trace();
    }
}

TEST_F(AlarmRoad, EachOutageReachesTheLogbookOnASiteWithNobodyOnDuty)
{
    // Nobody on duty: the roster is empty.
    siteChange = [](TDatabase &db) {
        TTableOf<Tbl::DNSTKAL> roster(&db);
        roster.open();
        for (roster.first(); !roster.eof();)
            roster.deleteRecord();
        roster.close();
    };
    // Minutes of outages seen in seconds.
    engineClockFactor = 40;
    ASSERT_NO_FATAL_FAILURE(StartSite());
    constexpr int kSystemLocation = 9999, kChannelFault = 1;
    constexpr int kNoCallOut = 26, kCallOutEnd = 11, kRestore = 7;
    const auto logged = [&](int kind) { return EntriesLogged(kind, kSystemLocation, kChannelFault); };
    const auto ready = [&] { return int(rig->EngineLog().count(QStringLiteral("init ready"))); };

    // The first outage ends just after the channel's version query went unanswered: the device
    // answers the programming that follows.
    rig->ControlSim(QStringLiteral("silent-until QX PROG 81"));
    ASSERT_TRUE(rig->WaitUntil([&] { return ChannelFaultsLogged() >= 1; }, 60000)) << Trace();
    ASSERT_TRUE(rig->WaitUntil([&] { return ready() >= 2; }, 60000)) << Trace();
    ASSERT_TRUE(rig->WaitUntil([&] { return logged(kRestore) >= 1; }, 10000)) << Trace();
    // Not called out (the system alarm calls nobody), ended, and shown returned to rest.
    ASSERT_TRUE(rig->WaitUntil([&] { return logged(kCallOutEnd) >= 1; }, 10000)) << Trace();
    EXPECT_EQ(logged(kNoCallOut), 1) << Trace();
    ASSERT_TRUE(rig->WaitUntil(
        [&] {
            return ChannelFaultStatusRows() == QList<QPair<int, int>>{{4, 1}};
        },
        10000))
        << Trace();

    // The second outage, minutes of the engine's clock: long enough for the channel to give up on
    // resets and wait for the device's own watchdog.
    rig->ControlSim(QStringLiteral("silent on"));
    const int quiet = int(rig->SimLines().size());
    ASSERT_TRUE(rig->WaitUntil([&] { return ChannelFaultsLogged() >= 2; }, 60000)) << Trace();
    ASSERT_GE(rig->WaitForSimLine(QStringLiteral("< QX WD 1"), quiet, 60000), 0) << Trace();
    // The log line may follow the command it comes with by a moment.
    EXPECT_TRUE(rig->WaitUntil(
        [&] { return rig->EngineLog().contains(QStringLiteral("Error, Lineinterface is no longer responding!")); },
        10000))
        << Trace();
    ASSERT_TRUE(rig->WaitUntil([&] { return logged(kCallOutEnd) >= 2; }, 10000)) << Trace();
    EXPECT_EQ(logged(kNoCallOut), 2) << Trace();
    // The new fault is shown, the first one's row hidden.
    EXPECT_EQ(ChannelFaultStatusRows(), (QList<QPair<int, int>>{{4, 0}, {3, 1}})) << Trace();
    rig->ControlSim(QStringLiteral("silent off"));
    ASSERT_TRUE(rig->WaitUntil([&] { return ready() >= 3; }, 60000)) << Trace();
    ASSERT_TRUE(rig->WaitUntil([&] { return logged(kRestore) >= 2; }, 10000)) << Trace();
    EXPECT_EQ(ChannelFaultsLogged(), 2) << Trace();
    EXPECT_TRUE(rig->WaitUntil([&] { return ChannelFaultStatusRows().value(1) == qMakePair(4, 1); }, 10000)) << Trace();
}

TEST_F(AlarmRoad, ADeviceUnpluggedAndPluggedInAgainIsCalledOutToAgain)
{
    // The engine's minutes of an outage and of its return, seen in seconds.
    engineClockFactor = 40;
    ASSERT_NO_FATAL_FAILURE(StartSite());
    ASSERT_TRUE(rig->UnplugSim());
    // The gateway has seen its port fail.
    ASSERT_TRUE(rig->WaitUntil(
        [&] { return rig->GatewayLog().contains(QStringLiteral(";Port 1;COMM32;Unable to HandleReadEvent: ")); },
        30000))
        << rig->GatewayLog().right(4000).toStdString();
    // And tried it again in vain (not fatal: the alarm below shows what a site would see).
    EXPECT_TRUE(rig->WaitUntil(
        [&] { return rig->GatewayLog().contains(QStringLiteral(";Port 1;;Poort NIET geopend;")); }, 30000))
        << rig->GatewayLog().right(4000).toStdString();

    // Long enough away for the engine to miss it: the channel's fault is raised.
    ASSERT_TRUE(rig->WaitUntil([&] { return ChannelFaultsLogged() >= 1; }, 60000)) << Trace();

    ASSERT_TRUE(rig->PlugSim());
    const int plugged = int(rig->SimLines().size());
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVALARM 02,1,1,A]")), QStringLiteral("OK"));
    const int rep = rig->WaitForSimLine(QStringLiteral("< QX REP "), plugged, 90000);
    ASSERT_GE(rep, 0) << Trace() << rig->GatewayLog().right(4000).toStdString();
    EXPECT_TRUE(rig->SimLines()[rep].contains(QStringLiteral("0612345671"))) << Trace();

    // Tried again and again while it was away, logged once; and opened again.
    const QString log = rig->GatewayLog();
    EXPECT_EQ(log.count(QStringLiteral(";Port 1;;Poort NIET geopend;")), 1) << log.right(4000).toStdString();
    EXPECT_EQ(log.count(QStringLiteral(";Port 1;;Poort geopend;")), 2) << log.right(4000).toStdString();
}

TEST_F(AlarmRoad, AnotherUserOnTheGatewayLinkIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    ASSERT_NO_FATAL_FAILURE(StartSite());
    const int before = int(rig->SimLines().size());
    TestChild stranger(QStringLiteral("StrangerOnTheLink"),
                       {QString::number(rig->LinkPort()),
                        QStringLiteral("Command-GetHandles\r1,QX REP 0699999999\rCommand-OpenPort2\rCommand-Exit\r")});
    ASSERT_TRUE(stranger.StartOnly());
    EXPECT_EQ(stranger.WaitForExit(40000), 0) << stranger.Output().toStdString();
    const QString log = rig->GatewayLog();
    EXPECT_TRUE(log.contains(QStringLiteral(";;ip;Link refused: 127.0.0.1:"))) << log.right(4000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(", user %1;").arg(kNobody))) << log.right(4000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Command-Exit"))) << log.right(4000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Port 2"))) << log.right(4000).toStdString();

    // The gateway goes on serving the engine, and nothing of the stranger's reached the device.
    EXPECT_EQ(rig->SendOi(QStringLiteral("[KUV RCVALARM 02,1,1,A]")), QStringLiteral("OK"));
    const int rep = rig->WaitForSimLine(QStringLiteral("< QX REP "), before);
    ASSERT_GE(rep, 0) << Trace();
    EXPECT_TRUE(rig->SimLines()[rep].contains(QStringLiteral("0612345671"))) << Trace();
    EXPECT_TRUE(rig->SimLines().filter(QStringLiteral("0699999999")).isEmpty()) << Trace();
}

} // namespace
