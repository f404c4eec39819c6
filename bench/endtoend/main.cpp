// The road of an alarm through the real programs on the large site: the engine, the gateway it
// starts and the line-interface device simulator on a pseudo-terminal. Sends 20 alarms over the
// open interface, each once the previous one has ended and channel 1 is idle again, and measures
// from the engine's "OK" to the "QX REP" line reaching the device. Prints the median and the
// maximum, and what the machines' own ticks allow on an idle channel.
//
// The previous alarm has ended only when its rows have left the status table. The device accepts
// each delivered call, but its acceptance carries the serviceman in two digits, so the engine
// refuses it for the site's servicemen numbered 100 and up; such a call is then accepted over the
// open interface by alarm number and serviceman (a type "C" message), as an operator's program
// would. An alarm left in the call-out would make every later one wait behind its rows in the
// call-out machine's walk, which is not the idle road measured here.
#include "DemoSite.h"
#include "EngineRig.h"
#include "KuvTables.h"
#include "LargeSite.h"
#include "OiLines.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kAlarms = 20;
// Location 1, alarm 2 of the large site: urgent, one serviceman, service group 2.
const QString kAlarmLine = OiLines::FieldAlarmLine({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A")});

// What the machines' own ticks allow between the engine's "OK" and the reporter line on the
// device, on an idle channel:
//  - the numbering takes the alarm into the status table at once (no buffer: numbers are free);
//  - the call-out machine visits one status row per 50 ms tick; the table is empty when the
//    alarm comes in, so the new master row is visited at the next tick and again at the one
//    after (new -> urgent, urgent -> call row made): 2 x 50 ms;
//  - the check-call pass that turns the call row into a job for a channel runs every 2000 ms;
//  - the channel machine asks for a 30 ms sleep after every step. Idle, it looks for a job, sleeps
//    500 ms and goes through its watchdog and status round before it looks again. The longest
//    round is the mains and telephone-line query: steps 14, then 48, 49, 50, 51 for each of the
//    two queries with 81 between them, 82 with its own 500 ms sleep, 15 with a command of the
//    cyclic programming (48 to 51 again) and 17: 13 steps of 30 ms and two sleeps of 500 ms
//    besides the three exchanges (the device answers at once). The job taken, steps 12, 8, 10
//    and 48 come before step 49 puts the reporter line on the line: 4 x 30 ms. The channel's own
//    gap of 10 s after the last delivery and 5 s after the last output command are over when
//    the bench calls the channel idle, so they add nothing;
//  - the line sender and the gateway pass the line on at once.
constexpr int kCallOutTickMs = 50;
constexpr int kCallOutVisits = 2;
constexpr int kCheckCallMs = 2000;
constexpr int kChannelStepMs = 30;
constexpr int kChannelIdleSleepMs = 500;
constexpr int kStatusRoundSleepMs = 500;
constexpr int kStatusRoundSteps = 13;
constexpr int kJobToLineSteps = 4;
constexpr int kChannelMs =
    kChannelIdleSleepMs + kStatusRoundSleepMs + (kStatusRoundSteps + kJobToLineSteps) * kChannelStepMs;
constexpr int kTickBoundMs = kCallOutVisits * kCallOutTickMs + kCheckCallMs + kChannelMs;
// The channel's gap after a delivery before it takes the next job.
constexpr int kChannelGapMs = 10000;

// The large site's day schedules all day, so that the group is on duty whenever the bench runs.
void WholeDayOnDuty(const QString &dataDir)
{
    TDatabase db(dataDir);
    db.open();
    TTableOf<Tbl::DNSTDAG> dag(&db);
    dag.open();
    for (dag.first(); !dag.eof(); dag.next()) {
        dag.edit();
        dag.fieldByName(Tbl::DNSTDAG::EersteLijnActief).setValue(true);
        dag.fieldByName(Tbl::DNSTDAG::EersteLijnStart).setValue(QTime(0, 0));
        dag.fieldByName(Tbl::DNSTDAG::EersteLijnStop).setValue(QTime(23, 59, 59));
        dag.post();
    }
    dag.close();
    DemoSite::WriteReporter(db);
    DemoSite::WriteChannel(db);
    DemoSite::WriteOpenInterface(db);
    DemoSite::WriteRoster(db, QDate::currentDate().addDays(-1));
    db.close();
}

struct CallRow {
    int alarmNumber = 0;
    int serviceman = 0;
};

// The rows of the status table, and its call rows in the state "called".
int StatusRows(const QString &dataDir, QList<CallRow> *called = nullptr)
{
    constexpr int kCalled = 11;
    TDatabase db(dataDir);
    db.open();
    TTableOf<Tbl::Statopr> t(&db);
    t.open();
    int n = 0;
    for (t.first(); !t.eof(); t.next(), ++n) {
        const int man = t.fieldByName(Tbl::Statopr::ServicemanNummer).asInteger();
        if (called && man > 0 && t.fieldByName(Tbl::Statopr::OproepState).asInteger() == kCalled)
            called->append({t.fieldByName(Tbl::Statopr::AlarmVolgNummer).asInteger(), man});
    }
    t.close();
    db.close();
    return n;
}

// Ends the alarm whose call has just been delivered: the device's acceptance when the engine
// took it, else an acceptance over the open interface. True once the status table is empty.
bool EndAlarm(EngineRig &rig, int acceptance)
{
    const int reply = rig.WaitForSimLine(QStringLiteral("< "), acceptance + 1, 10000);
    if (reply < 0 || rig.SimLines()[reply] != QLatin1String("< OK")) {
        QList<CallRow> called;
        StatusRows(rig.DataDir(), &called);
        for (const CallRow &c : called)
            if (rig.SendOi(OiLines::FieldAlarmLine({QString::number(c.alarmNumber), QString::number(c.serviceman),
                                                    QStringLiteral("C")})) != QLatin1String("OK"))
                return false;
    }
    return rig.WaitUntil([&] { return StatusRows(rig.DataDir()) == 0; }, 30000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    EngineRig rig({QStringLiteral("--accept-calls"), QStringLiteral("--ready-ms"), QStringLiteral("50")});
    if (!rig.MakeDatabase([](const QString &dir) {
            BuildLargeSite(dir);
            WholeDayOnDuty(dir);
        })) {
        std::fprintf(stderr, "bench_endtoend: the simulator did not start\n");
        return 1;
    }
    if (!rig.Start()) {
        std::fprintf(stderr, "bench_endtoend: the engine did not start\n%s\n", qPrintable(rig.EngineOutput()));
        return 1;
    }
    if (!rig.WaitUntil([&] { return rig.EngineLog().contains(QStringLiteral("init ready")); }, 120000)) {
        std::fprintf(stderr, "bench_endtoend: channel 1 was never ready\n");
        return 1;
    }
    std::vector<qint64> ms;
    qint64 lastReady = -kChannelGapMs;
    for (int i = 0; i < kAlarms; ++i) {
        // Idle again: the last alarm ended, and the channel's gap after its delivery over.
        rig.WaitUntil([&] { return rig.NowMs() - lastReady > kChannelGapMs + 200; }, kChannelGapMs + 5000);
        const int from = int(rig.SimLines().size());
        if (rig.SendOi(kAlarmLine) != QLatin1String("OK")) {
            std::fprintf(stderr, "bench_endtoend: alarm %d not taken\n", i + 1);
            return 1;
        }
        const qint64 ok = rig.NowMs();
        const int rep = rig.WaitForSimLine(QStringLiteral("< QX REP "), from, 60000);
        if (rep < 0) {
            std::fprintf(stderr, "bench_endtoend: alarm %d never reached the device\n", i + 1);
            return 1;
        }
        ms.push_back(rig.SimLineMs(rep) - ok);
        const int accepted = rig.WaitForSimLine(QStringLiteral("> KUV RCVACCEPT"), rep, 60000);
        if (accepted < 0 || !EndAlarm(rig, accepted)) {
            std::fprintf(stderr, "bench_endtoend: alarm %d did not end\n", i + 1);
            return 1;
        }
        lastReady = rig.SimLineMs(accepted);
    }
    rig.Stop();
    std::sort(ms.begin(), ms.end());
    std::printf("alarm to device p50 ms: %lld\n", static_cast<long long>(ms[ms.size() / 2]));
    std::printf("alarm to device max ms: %lld\n", static_cast<long long>(ms.back()));
    std::printf("tick bound ms: %d\n", kTickBoundMs);
    return 0;
}
