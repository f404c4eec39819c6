// The road of an alarm through the real programs on the large site: the engine, the gateway it
// starts and the line-interface device simulator on a pseudo-terminal. Sends 20 alarms over the
// open interface, each once channel 1 is idle again, and measures from the engine's "OK" to the
// "QX REP" line reaching the device. Prints the median and the maximum, and what the machines'
// own ticks allow on an idle channel.
#include "DemoSite.h"
#include "EngineRig.h"
#include "LargeSite.h"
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
const char *const kAlarmLine = "[KUV RCVALARM 02,1,2,A]";

// What the machines' own ticks allow between the engine's "OK" and the reporter line on the
// device, on an idle channel:
//  - the numbering takes the alarm into the status table at once (no buffer: numbers are free);
//  - the call-out machine visits one status row per 50 ms tick; the new master row needs two
//    visits (new -> urgent, urgent -> call row made) and may wait behind every row there is:
//    at most the master and the call rows of the previous alarm plus its own, 4 rows -> 4 visits
//    before its first step and 2 of its own: 6 x 50 ms;
//  - the check-call pass that turns the call row into a job for a channel runs every 2000 ms;
//  - the channel machine in its idle loop looks for a job every 500 ms; the channel's own gap of
//    10 s after the last delivery and 5 s after the last output command are over when the bench
//    calls the channel idle, so they add nothing;
//  - the line sender and the gateway pass the line on at once.
constexpr int kCallOutTickMs = 50;
constexpr int kCallOutVisits = 6;
constexpr int kCheckCallMs = 2000;
constexpr int kChannelIdleLoopMs = 500;
constexpr int kTickBoundMs = kCallOutVisits * kCallOutTickMs + kCheckCallMs + kChannelIdleLoopMs;
// The channel's gap after a delivery before it takes the next job.
constexpr int kChannelGapMs = 10000;

// The large site's day schedules all day, so that the group is on duty whenever the bench runs.
void WholeDayOnDuty(const QString &dataDir)
{
    TDatabase db(dataDir);
    db.open();
    TTable dag(&db, QStringLiteral("DNSTDAG"));
    dag.open();
    for (dag.first(); !dag.eof(); dag.next()) {
        dag.edit();
        dag.fieldByName(QStringLiteral("1eLijnActief")).setValue(true);
        dag.fieldByName(QStringLiteral("1eLijnStart")).setValue(QTime(0, 0));
        dag.fieldByName(QStringLiteral("1eLijnStop")).setValue(QTime(23, 59, 59));
        dag.post();
    }
    dag.close();
    DemoSite::WriteReporter(db);
    DemoSite::WriteChannel(db);
    DemoSite::WriteOpenInterface(db);
    DemoSite::WriteRoster(db, QDate::currentDate().addDays(-1));
    db.close();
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
        // Idle again: the last call's acceptance taken, and the channel's gap after it over.
        rig.WaitUntil([&] { return rig.NowMs() - lastReady > kChannelGapMs + 200; }, kChannelGapMs + 5000);
        const int from = int(rig.SimLines().size());
        if (rig.SendOi(QString::fromLatin1(kAlarmLine)) != QLatin1String("OK")) {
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
        lastReady = accepted < 0 ? rig.NowMs() : rig.SimLineMs(accepted);
    }
    rig.Stop();
    std::sort(ms.begin(), ms.end());
    std::printf("alarm to device p50 ms: %lld\n", static_cast<long long>(ms[ms.size() / 2]));
    std::printf("alarm to device max ms: %lld\n", static_cast<long long>(ms.back()));
    std::printf("tick bound ms: %d\n", kTickBoundMs);
    return 0;
}
