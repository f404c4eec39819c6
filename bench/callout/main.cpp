// Starts 99 alarms at once on the large site (200 servicemen on duty, a million-row logbook) and
// runs the call-out and check-call machines as their timers would, on a clock of their own: each
// call-out tick comes 50 ms after the previous one ended, each check-call pass 2 s after the last.
// Prints how long one call-out step takes, when every alarm's first call has its job, and what the
// machines' own ticks allow for that; then the step once more with 10,000 rows in the alarm status
// list, as finished alarms leave them there (one an alarm), which a step must not pay for. Each
// p99 is over the steps of five runs.
#include "Adata.h"
#include "FakeAlarmProcessing.h"
#include "FakeClock.h"
#include "FakeCommHubLink.h"
#include "FakeMailNotification.h"
#include "FakeRestoreMessages.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "LargeSite.h"
#include "ModuleList.h"
#include "Taal.h"
#include "TestLogbookHost.h"
#include "TypedTables.h"
#include "logging.h"
#include "tablestore/TableStore.h"
#include "tmCheckCall.h"
#include "tmOproep.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

namespace {

constexpr int kAlarms = 99;
constexpr qint64 kOproepTickNs = 50'000'000;
constexpr qint64 kCheckCallNs = 2'000'000'000;

// Every serviceman on both lines all day today.
void PutEveryoneOnDuty(TKuvData &data, const QDate &today)
{
    using Dag = Tbl::DNSTDAG;
    auto &dag = *data.tbDnstDag;
    for (dag.first(); !dag.eof(); dag.next()) {
        dag.edit();
        for (const auto &[active, start, stop] :
             {std::tuple{Dag::EersteLijnActief, Dag::EersteLijnStart, Dag::EersteLijnStop},
              std::tuple{Dag::TweedeLijnActief, Dag::TweedeLijnStart, Dag::TweedeLijnStop}}) {
            dag.fieldByName(active).setValue(true);
            dag.fieldByName(start).setValue(QTime(0, 0));
            dag.fieldByName(stop).setValue(QTime(23, 59));
        }
        dag.post();
    }
    auto &kal = *data.tbDnstKal;
    data.Database().beginTransaction();
    while (kal.findKey({today}) && kal.fieldByName(Tbl::DNSTKAL::DagindelingNummer).asInteger() == 1) {
        kal.edit();
        kal.fieldByName(Tbl::DNSTKAL::DagindelingNummer).setValue(2);
        kal.post();
    }
    data.Database().commit();
}

int JobsQueued(TKuvData &data)
{
    QSet<int> alarms;
    auto &c = *data.tbCommStatComm;
    c.refresh();
    for (c.first(); !c.eof(); c.next())
        alarms.insert(c.fieldByName(Tbl::Statcomm::AlarmVolgnummer).asInteger());
    return alarms.size();
}

constexpr int kStatusRows = 10000;
constexpr int kRounds = 5;

QDateTime StartTime() { return QDateTime(QDate(2026, 3, 18), QTime(11, 0), Qt::UTC); }

// Finished rows of the status list: one earlier occurrence of each alarm that is about to start,
// hidden but younger than a day, and the rest of other alarms.
void FillStatusList(TKuvData &data, int rows)
{
    TTableAppenderOf<Tbl::statalrm> a(&data.Database());
    a.open();
    data.Database().beginTransaction();
    for (int i = 0; i < rows; ++i) {
        const bool ours = i < kAlarms;
        a.append();
        a.fieldByName(Tbl::statalrm::Locatie).setValue(ours ? i + 1 : kAlarms + 1 + i / 10);
        a.fieldByName(Tbl::statalrm::Alarm).setValue(ours ? 2 : 1 + i % 10);
        a.fieldByName(Tbl::statalrm::AlarmVolgNr).setValue(1 + i % kAlarms);
        a.fieldByName(Tbl::statalrm::StatMeld).setValue(3);
        a.fieldByName(Tbl::statalrm::StatRec).setValue(ours ? 0 : 1);
        a.fieldByName(Tbl::statalrm::StatAlarm).setValue(0);
        a.fieldByName(Tbl::statalrm::Datum).setValue(Now().date());
        a.fieldByName(Tbl::statalrm::Tijd).setValue(Now().time());
        a.post();
    }
    data.Database().commit();
}

struct Run {
    bool ok = false;
    std::vector<double> stepMs;
    double queuedS = 0;
};

double P99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[size_t(double(values.size()) * 0.99)];
}

// The site copied from the one built once, so that every run starts from the same tables.
QString CopySite(const QString &from, const QString &root, const QString &name)
{
    const QString to = QDir(root).filePath(name + "/data");
    QDir().mkpath(to);
    for (const QString &f : QDir(from).entryList(QDir::Files))
        QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f));
    return to;
}

Run RunAlarms(FakeClock &clock, const QString &dir, int statusRows)
{
    Run run;
    clock.setUtc(StartTime());
    TKuvData data(dir);
    if (!data.Open()) {
        std::printf("the data module did not open\n");
        return run;
    }
    SetTaalSources(data.tbCommTaal, data.tbCommOptie, dir);
    PutEveryoneOnDuty(data, Now().date());
    FillStatusList(data, statusRows);

    TTestLogbookHost host;
    TLogbook logbook(host, nullptr);
    // The parts around the call-out only listen: what is measured is the call-out's own work.
    TFakeAlarmProcessing alarms;
    TFakeRestoreMessages restore;
    TFakeMailNotification mail;
    TFakeCommHubLink hub;
    TModuleList modules;
    TOproep oproep(data, logbook, TOproepLinks{alarms, restore, mail, hub, modules});
    oproep.OproepInit({});
    TCheckCall checkCall(TCheckCallViews{data.tblStatOpr4, data.tbCommAlarm, data.tbCommAlarm2, data.tbCommServMan,
                                         data.tbCommStatComm, data.tblStatRust2},
                         hub, modules);

    // 99 alarms of distinct definitions arrive at once.
    auto &statOpr = *data.tblStatOprNummers;
    for (int i = 0; i < kAlarms; ++i) {
        statOpr.insert();
        statOpr.fieldByName(Tbl::Statopr::AlarmVolgNummer).setValue(i + 1);
        statOpr.fieldByName(Tbl::Statopr::Datum).setValue(Now().date());
        statOpr.fieldByName(Tbl::Statopr::Tijd).setValue(Now().time());
        statOpr.fieldByName(Tbl::Statopr::Lokatiecode).setValue(i + 1);
        statOpr.fieldByName(Tbl::Statopr::Alarmcode).setValue(2);
        statOpr.fieldByName(Tbl::Statopr::AlarmType).setValue(0);
        statOpr.fieldByName(Tbl::Statopr::OproepState).setValue(OproepState::Initialize);
        statOpr.fieldByName(Tbl::Statopr::ServicemanNummer).setValue(0);
        statOpr.fieldByName(Tbl::Statopr::Gebeld).setValue(0);
        statOpr.fieldByName(Tbl::Statopr::LogboekVolgnummer).setValue(5000 + i);
        statOpr.post();
    }

    tKuvTimeMachine machine;
    std::vector<double> stepMs;
    qint64 now = 0, nextCheck = kCheckCallNs;
    QElapsedTimer t;
    while (true) {
        now += kOproepTickNs;
        clock.advance(50);
        t.start();
        oproep.OproepTick(&machine);
        const qint64 took = t.nsecsElapsed();
        stepMs.push_back(took / 1e6);
        now += took;
        if (now >= nextCheck) {
            t.start();
            checkCall.Pass();
            now += t.nsecsElapsed();
            nextCheck = now + kCheckCallNs;
            if (JobsQueued(data) >= kAlarms)
                break;
        }
        if (stepMs.size() > 100000) {
            std::printf("the jobs were not all queued\n");
            SetTaalSources(nullptr, nullptr, QString());
            return run;
        }
    }
    SetTaalSources(nullptr, nullptr, QString());
    run.ok = true;
    run.stepMs = std::move(stepMs);
    run.queuedS = now / 1e9;
    return run;
}

// Each run on a copy of its own, gone after it: the site's logbook is large.
Run RunOnCopy(FakeClock &clock, const QString &site, const QString &root, int statusRows)
{
    const QString dir = CopySite(site, root, QStringLiteral("run"));
    const Run run = RunAlarms(clock, dir, statusRows);
    QDir(QDir(root).filePath(QStringLiteral("run"))).removeRecursively();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QString site = QDir(root.path()).filePath("site/data");
    QDir().mkpath(site);
    qputenv("KUV_CONFIG", QDir(root.path()).filePath("kuv.ini").toLocal8Bit());
    BuildLargeSite(site);

    FakeClock clock(StartTime(), 3600);
    CreateDiagnosticList();
    // A step's slowest moments are its commits waiting for the disk, which come and go with the
    // machine: each size runs several times, taking turns, so that both p99s see the same disk.
    std::vector<double> empty, full;
    double queuedS = 0;
    size_t steps = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Run e = RunOnCopy(clock, site, root.path(), 0);
        const Run f = RunOnCopy(clock, site, root.path(), kStatusRows);
        if (!e.ok || !f.ok)
            return 1;
        empty.insert(empty.end(), e.stepMs.begin(), e.stepMs.end());
        full.insert(full.end(), f.stepMs.begin(), f.stepMs.end());
        queuedS = std::max(queuedS, e.queuedS);
        steps = std::max(steps, e.stepMs.size());
    }
    // The ticks allow: one pass over the 99 masters (to the urgent state), one over the masters
    // and the call row each makes, one row per 50 ms, then one check-call period.
    const double bound = (kAlarms + 2 * kAlarms) * 0.05 + 2.0;
    std::printf("runs of each: %d\n", kRounds);
    std::printf("steps: %zu\n", steps);
    std::printf("step p99 ms: %.2f\n", P99(empty));
    std::printf("all jobs queued s: %.2f\n", queuedS);
    std::printf("tick bound s: %.2f\n", bound);
    std::printf("step p99 ms with %d status rows: %.2f\n", kStatusRows, P99(full));
    std::printf("step p99 ratio to an empty status list: %.2f\n", P99(full) / P99(empty));
    FreeDiagnosticList();
    return 0;
}
