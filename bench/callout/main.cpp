// Starts 99 alarms at once on the large site (200 servicemen on duty, a million-row logbook) and
// runs the call-out and check-call machines as their timers would, on a clock of their own: each
// call-out tick comes 50 ms after the previous one ended, each check-call pass 2 s after the last.
// Prints how long one call-out step takes, when every alarm's first call has its job, and what the
// machines' own ticks allow for that.
#include "Adata.h"
#include "FakeClock.h"
#include "KuvClock.h"
#include "KuvTimeMachine.h"
#include "LargeSite.h"
#include "Taal.h"
#include "logging.h"
#include "tablestore/TableStore.h"
#include "tmCheckCall.h"
#include "tmOproep.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kAlarms = 99;
constexpr qint64 kOproepTickNs = 50'000'000;
constexpr qint64 kCheckCallNs = 2'000'000'000;

// Every serviceman on both lines all day today.
void PutEveryoneOnDuty(TKuvData &data, const QDate &today)
{
    TTable &dag = *data.tbDnstDag;
    for (dag.first(); !dag.eof(); dag.next()) {
        dag.edit();
        for (const char *line : {"1eLijn", "2eLijn"}) {
            dag.fieldByName(QString(line) + "Actief").setValue(true);
            dag.fieldByName(QString(line) + "Start").setValue(QTime(0, 0));
            dag.fieldByName(QString(line) + "Stop").setValue(QTime(23, 59));
        }
        dag.post();
    }
    TTable &kal = *data.tbDnstKal;
    data.Database().beginTransaction();
    while (kal.findKey({today}) && kal.fieldByName("DagindelingNummer").asInteger() == 1) {
        kal.edit();
        kal.fieldByName("DagindelingNummer").setValue(2);
        kal.post();
    }
    data.Database().commit();
}

int JobsQueued(TKuvData &data)
{
    QSet<int> alarms;
    TTable &c = *data.tbCommStatComm;
    c.refresh();
    for (c.first(); !c.eof(); c.next())
        alarms.insert(c.fieldByName("AlarmVolgnummer").asInteger());
    return alarms.size();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QString dir = QDir(root.path()).filePath("site/data");
    QDir().mkpath(dir);
    qputenv("KUV_CONFIG", QDir(root.path()).filePath("kuv.ini").toLocal8Bit());
    BuildLargeSite(dir);

    FakeClock clock(QDateTime(QDate(2026, 3, 18), QTime(11, 0), Qt::UTC), 3600);
    CreateDiagnosticList();
    TKuvData data(dir);
    if (!data.Open()) {
        std::printf("the data module did not open\n");
        return 1;
    }
    SetTaalSources(data.tbCommTaal, data.tbCommOptie, dir);
    PutEveryoneOnDuty(data, Now().date());

    TOproep oproep(data);
    oproep.OproepInit({});
    TCheckCall checkCall(TCheckCallViews{data.tblStatOpr4, data.tbCommAlarm, data.tbCommAlarm2, data.tbCommServMan,
                                         data.tbCommStatComm, data.tblStatRust2});
    checkCall.speechRetry = [] { return false; };

    // 99 alarms of distinct definitions arrive at once.
    TTable &statOpr = *data.tblStatOprNummers;
    for (int i = 0; i < kAlarms; ++i) {
        statOpr.insert();
        statOpr.fieldByName("AlarmVolgNummer").setValue(i + 1);
        statOpr.fieldByName("Datum").setValue(Now().date());
        statOpr.fieldByName("Tijd").setValue(Now().time());
        statOpr.fieldByName("Lokatiecode").setValue(i + 1);
        statOpr.fieldByName("Alarmcode").setValue(2);
        statOpr.fieldByName("AlarmType").setValue(0);
        statOpr.fieldByName("OproepState").setValue(OproepState::Initialize);
        statOpr.fieldByName("ServicemanNummer").setValue(0);
        statOpr.fieldByName("Gebeld").setValue(0);
        statOpr.fieldByName("LogboekVolgnummer").setValue(5000 + i);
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
            return 1;
        }
    }
    std::sort(stepMs.begin(), stepMs.end());
    const double p99 = stepMs[size_t(stepMs.size() * 0.99)];
    // The ticks allow: one pass over the 99 masters (to the urgent state), one over the masters
    // and the call row each makes, one row per 50 ms, then one check-call period.
    const double bound = (kAlarms + 2 * kAlarms) * 0.05 + 2.0;
    std::printf("steps: %zu\n", stepMs.size());
    std::printf("step p99 ms: %.2f\n", p99);
    std::printf("all jobs queued s: %.2f\n", now / 1e9);
    std::printf("tick bound s: %.2f\n", bound);
    ClearLoggingQueues();
    return 0;
}
