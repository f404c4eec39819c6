// The console's bulk changes beside the real engine. While the console copies a location of 800
// alarms and a roster of 40 servicemen, alarms keep coming in over the open interface as fast as
// the engine answers them: none is refused, every one reaches the logbook. A console killed half
// way through a copy, a roster copy, a purge or a delete leaves the change whole or undone.
#include "EngineRig.h"
#include "FreePort.h"
#include "InjectedFault.h"
#include "InstLok.h"
#include "KUV_DM.h"
#include "LargeSite.h"
#include "OiLines.h"
#include "SchemaTables.h"
#include "ScriptedDialogs.h"
#include "ServiceEdits.h"
#include "TempKuvEnvironment.h"
#include "TestChild.h"
#include "kopiefrm.h"
#include "tablestore/TableStore.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QSet>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kSentLocation = 1; // the alarms sent come from here
constexpr int kSourceLocation = 2; // the location copied
constexpr int kAlarmsPerLocation = 800;
constexpr int kCopyCode = 100;
constexpr int kServicemen = 40;
constexpr int kRosterDays = 30;
constexpr int kRosterCopies = 3;
const QDate kRosterStart(2026, 1, 1); // where the large site's roster begins
constexpr int kNewAlarmKind = 6; // the logbook's "new alarm" entry

LargeSiteSize SiteSize()
{
    LargeSiteSize s;
    s.locations = 2;
    s.alarmsPerLocation = kAlarmsPerLocation;
    s.servicemen = kServicemen;
    s.groups = 4;
    s.rosterDays = kRosterDays;
    s.logbookRows = 0;
    return s;
}

// The site: two locations of 800 alarms, 40 servicemen with 30 days of roster each, and alarms
// taken by the engine itself (no outside program to forward them to).
void BuildSite(const QString &dataDir)
{
    BuildLargeSite(dataDir, SiteSize());
    TDatabase db(dataDir);
    db.open();
    InsertRow<Tbl::dde>(
        db, {{Tbl::dde::ProcesAlarm, true}, {Tbl::dde::SendToYours, false}, {Tbl::dde::LB_Callback, false}});
}

QList<int> AllServicemen()
{
    QList<int> men;
    for (int man = 1; man <= kServicemen; ++man)
        men << man;
    return men;
}

// The rows of Table; with a field, those whose field holds value.
template <class Table>
int Rows(const QString &dataDir, std::optional<TTableField<Table>> field = std::nullopt, int value = 0)
{
    TDatabase db(dataDir);
    db.open();
    TTableOf<Table> t(&db);
    t.open();
    int n = 0;
    for (t.first(); !t.eof(); t.next())
        n += !field || t.fieldByName(*field).asInteger() == value ? 1 : 0;
    return n;
}

// The console's location copy as the operator makes it: the copy form on the source location.
bool CopyLocation(TdmKuv &dm)
{
    const auto source = TKeyedRow<Tbl::Lokatie>::Find(dm.Database(), {kSourceLocation});
    if (!source)
        return false;
    TKopieLok form(dm, *source);
    form.FormShow();
    form.edLokcode->setText(QString::number(kCopyCode));
    form.edNieuweLok->setText(QStringLiteral("Kopie"));
    form.btnKopieerClick();
    return form.Result() == kCopyCode;
}

// The roster form's copy: every serviceman's 30 days, three times over.
void CopyRoster(TdmKuv &dm)
{
    TServiceEdits::CopyRoster(dm.Database(), AllServicemen(), kRosterStart, kRosterStart.addDays(kRosterDays - 1),
                              kRosterCopies, kRosterDays);
}

// The source location deleted from the locations form, its question answered OK.
void DeleteLocation(TdmKuv &dm)
{
    ScriptedDialogs dialogs;
    dm.Operator().number = 1;
    TfrmInstLokaties form(dm);
    form.FormShow();
    form.lucLokatieSelect(form.lucLokatie->findData(kSourceLocation));
    dialogs.AnswerButton(TDlgButton::OK);
    form.btVerwijderClick();
}

// A console that copies when told: the location, then the roster.
KUV_TEST_CHILD_ROLE(ConsoleCopies)
{
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return 2;
    SignalChildReady();
    ReadParentLine();
    SendChildLine(CopyLocation(dm) ? QStringLiteral("LOCATION COPIED") : QStringLiteral("LOCATION NOT COPIED"));
    CopyRoster(dm);
    SendChildLine(QStringLiteral("ROSTER COPIED"));
    return 0;
}

struct KilledChange {
    const char *name;
    TSchemaTableName table;
    const char *operation;
    QString when; // where the console stops half way
};

using A = Tbl::Alarm;
using K = Tbl::DNSTKAL;
const KilledChange kKilledChanges[] = {
    {"location copy", A::Table, "INSERT",
     QStringLiteral("NEW.%1 = 100 AND NEW.%2 = 400").arg(A::Lokatiecode.Name(), A::Alarmcode.Name())},
    {"roster copy", K::Table, "INSERT",
     QStringLiteral("NEW.%1 = 20 AND NEW.%2 > '2026-03'").arg(K::ServicemanNummer.Name(), K::Datum.Name())},
    {"roster purge", K::Table, "DELETE", QStringLiteral("OLD.%1 LIKE '2026-01-16%'").arg(K::Datum.Name())},
    {"location delete", A::Table, "DELETE",
     QStringLiteral("OLD.%1 = 2 AND OLD.%2 = 400").arg(A::Lokatiecode.Name(), A::Alarmcode.Name())},
};

// A console that stops half way through one bulk change and waits to be killed.
KUV_TEST_CHILD_ROLE(ConsoleKilledHalfWay)
{
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return 2;
    const QString name = args.value(0);
    for (const KilledChange &c : kKilledChanges) {
        if (name != QLatin1String(c.name))
            continue;
        InjectedFault pause(dm.Database(), c.table.FileName(), QString::fromLatin1(c.operation), c.when,
                            InjectedFault::Kind::PauseUntilKilled);
        if (!pause.Armed())
            return 3;
        if (name == QLatin1String("location copy"))
            CopyLocation(dm);
        else if (name == QLatin1String("roster copy"))
            CopyRoster(dm);
        else if (name == QLatin1String("roster purge"))
            TServiceEdits::PurgeRosterBefore(dm.Database(), kRosterStart.addDays(kRosterDays));
        else
            DeleteLocation(dm);
        SendChildLine(QStringLiteral("NOT PAUSED"));
        return 1;
    }
    return 4;
}

// An outside program sending alarms one after the other as fast as the engine answers them, each
// of another alarm definition of the sent location (none under the 24-hour check), until told to
// stop or out of definitions.
struct AlarmSender {
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    int ok = 0;
    QStringList refused; // every reply but "OK"
    QList<int> codes; // the alarm codes answered "OK"
    bool failed = false;

    void Run(quint16 port)
    {
        const int fd = ConnectLoopbackSocket(port);
        if (fd < 0) {
            failed = true;
            return;
        }
        QByteArray pending;
        char buf[4096];
        for (int code = 2; code <= kAlarmsPerLocation && !stop; ++code) {
            if ((code - 1) % 50 == 0)
                continue; // a 24-hour check of the large site
            const QByteArray line =
                OiLines::FieldAlarmLine({QString::number(kSentLocation), QString::number(code), QStringLiteral("A"),
                                         QStringLiteral("1"), QStringLiteral("Bulk %1").arg(code)})
                    .toLatin1() +
                '\r';
            if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size()) {
                failed = true;
                break;
            }
            ++sent;
            qsizetype cr = -1;
            while ((cr = pending.indexOf('\r')) < 0) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    failed = true;
                    ::close(fd);
                    return;
                }
                pending.append(buf, int(n));
            }
            const QByteArray reply = pending.left(cr);
            pending.remove(0, cr + 1);
            if (reply == "OK") {
                ++ok;
                codes << code;
            } else {
                refused << QString::fromLatin1(reply) + QStringLiteral(" for ") + QString::number(code);
            }
        }
        ::close(fd);
    }
};

// The "new alarm" logbook entries of the sent location's alarms with these codes.
int NewAlarmEntries(const QString &dataDir, const QList<int> &codes)
{
    TDatabase db(dataDir);
    db.open();
    QSet<int> sysNrs;
    TTableOf<Tbl::Alarm> alarm(&db);
    alarm.open();
    const QSet<int> wanted(codes.cbegin(), codes.cend());
    for (alarm.first(); !alarm.eof(); alarm.next())
        if (alarm.fieldByName(Tbl::Alarm::Lokatiecode).asInteger() == kSentLocation &&
            wanted.contains(alarm.fieldByName(Tbl::Alarm::Alarmcode).asInteger()))
            sysNrs.insert(alarm.fieldByName(Tbl::Alarm::AlarmSysNr).asInteger());
    TTableOf<Tbl::Logboek> log(&db);
    log.open();
    int n = 0;
    for (log.first(); !log.eof(); log.next())
        n += log.fieldByName(Tbl::Logboek::SysActieNummer).asInteger() == kNewAlarmKind &&
            sysNrs.contains(log.fieldByName(Tbl::Logboek::AlarmSysNr).asInteger());
    return n;
}

TEST(BulkChange, EveryAlarmIsTakenWhileTheConsoleCopiesALargeLocationAndARoster)
{
    EngineRig rig;
    ASSERT_TRUE(rig.MakeDatabase(BuildSite));
    ASSERT_TRUE(rig.Start()) << rig.EngineOutput().toStdString();
    // A day without duty (schedule 1) is copied as no entry.
    const int rosterBefore = Rows<Tbl::DNSTKAL>(rig.DataDir());
    const int onDuty = rosterBefore - Rows<Tbl::DNSTKAL>(rig.DataDir(), Tbl::DNSTKAL::DagindelingNummer, 1);

    TestChild console(QStringLiteral("ConsoleCopies"));
    ASSERT_TRUE(console.Start());
    AlarmSender sender;
    std::thread sending([&] { sender.Run(rig.OiPort()); });
    // The copies begin once the alarms flow.
    ASSERT_TRUE(rig.WaitUntil([&] { return sender.sent > 20 || sender.failed; }, 60000));
    const int sentBefore = sender.sent;
    console.Tell(QStringLiteral("GO"));
    const bool locationCopied = console.WaitForLine(QStringLiteral("LOCATION COPIED"), 120000);
    const bool rosterCopied = console.WaitForLine(QStringLiteral("ROSTER COPIED"), 120000);
    const int sentDuring = sender.sent - sentBefore;
    sender.stop = true;
    sending.join();
    EXPECT_TRUE(locationCopied) << console.Output().toStdString();
    EXPECT_TRUE(rosterCopied) << console.Output().toStdString();
    EXPECT_EQ(console.WaitForExit(), 0);

    EXPECT_FALSE(sender.failed);
    EXPECT_GT(sentDuring, 0);
    EXPECT_TRUE(sender.refused.isEmpty()) << sender.refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sender.ok, int(sender.sent));
    for (const char *line : {"OI lines refused", "OI burst not stored", "OI command failed"})
        EXPECT_FALSE(rig.EngineLog().contains(QLatin1String(line))) << line;
    EXPECT_TRUE(rig.WaitUntil([&] { return NewAlarmEntries(rig.DataDir(), sender.codes) == sender.ok; }, 60000))
        << NewAlarmEntries(rig.DataDir(), sender.codes) << " of " << sender.ok;

    // Both copies are whole.
    EXPECT_EQ(Rows<Tbl::Alarm>(rig.DataDir(), Tbl::Alarm::Lokatiecode, kCopyCode), kAlarmsPerLocation);
    EXPECT_EQ(Rows<Tbl::DNSTKAL>(rig.DataDir()), rosterBefore + kRosterCopies * onDuty);
    EXPECT_TRUE(rig.Stop());
}

class BulkChangeKilled : public ::testing::TestWithParam<KilledChange> { };

TEST_P(BulkChangeKilled, AConsoleKilledHalfWayLeavesNothingOfItsChange)
{
    const KilledChange &c = GetParam();
    TempKuvEnvironment env;
    BuildSite(env.DataDir());
    const auto counts = [&] {
        return QList<int>{Rows<Tbl::Lokatie>(env.DataDir()), Rows<Tbl::Alarm>(env.DataDir()),
                          Rows<Tbl::DNSTKAL>(env.DataDir()), Rows<Tbl::Logboek>(env.DataDir())};
    };
    const QList<int> before = counts();

    TestChild console(QStringLiteral("ConsoleKilledHalfWay"), {QString::fromLatin1(c.name)});
    ASSERT_TRUE(console.StartOnly());
    ASSERT_TRUE(console.WaitForLine(QStringLiteral("PAUSED"), 120000)) << console.Output().toStdString();
    console.Kill();

    EXPECT_EQ(counts(), before);
    EXPECT_EQ(Rows<Tbl::Alarm>(env.DataDir(), Tbl::Alarm::Lokatiecode, kSourceLocation), kAlarmsPerLocation);
    EXPECT_EQ(Rows<Tbl::Lokatie>(env.DataDir(), Tbl::Lokatie::Lokatiecode, kCopyCode), 0);
}

INSTANTIATE_TEST_SUITE_P(EachChange, BulkChangeKilled, ::testing::ValuesIn(kKilledChanges),
                         [](const ::testing::TestParamInfo<KilledChange> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QLatin1Char(' '));
                             return name.toStdString();
                         });

} // namespace
