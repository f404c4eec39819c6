// A channel machine through the engine's real line sender, the real gateway and the device
// simulator on a pseudo-terminal: the framing both ways, the programming of the device and a
// delivered call, on the real clock (the device answers at once, so nothing waits for a time-out).
#include "Adata.h"
#include "FakeAlarmProcessing.h"
#include "FakeChannelHub.h"
#include "FakeChannelSpeech.h"
#include "FakeLineSenderLinks.h"
#include "FreePort.h"
#include "KuvClock.h"
#include "KuvProgram.h"
#include "KuvTimeMachine.h"
#include "ModuleList.h"
#include "QX2.h"
#include "SchemaTables.h"
#include "SocketMachine.h"
#include "Taal.h"
#include "TempKuvEnvironment.h"
#include "TestDatabase.h"
#include "TestLogbookHost.h"
#include "TestSite.h"
#include "TvxTimer.h"
#include "Watchdog.h"
#include "frmRep.h"
#include "logging.h"
#include "process/ProcessControl.h"

#include <QPointer>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The hub's part: the machine's lines go to the real line sender; every line is available.
class TGatewayHub : public TFakeChannelHub {
public:
    explicit TGatewayHub(TSocketMachine &sender) : m_sender(sender) { gsmAvailable = true; }
    void QueuePortCommand(const QString &line) override { m_sender.QueuePortCommand(line); }

private:
    TSocketMachine &m_sender;
};

class QX2WithGateway : public ::testing::Test {
protected:
    // The hub's routing: the line to its channel's machine, the argument split off.
    class TRoutingClient : public TFakeLineSenderClient {
    public:
        explicit TRoutingClient(QX2WithGateway &test) : m_test(test) { }
        void LineReceived(const QString &line) override
        {
            const int comma = line.indexOf(',');
            const QString text = line.mid(comma + 1);
            const int first = text.indexOf(' ');
            const int second = first < 0 ? -1 : text.indexOf(' ', first + 1);
            m_test.hub.lastArgument = second >= 0 ? text.mid(second + 1) : text;
            if (m_test.machine && line.left(comma) == QLatin1String("1"))
                m_test.machine->Receive(second >= 0 && !text.contains(QLatin1String("CH ")) ? text.left(second) : text);
        }

    private:
        QX2WithGateway &m_test;
    };

    void SetUp() override
    {
        sim.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/qx2sim"));
        sim.setArguments({QStringLiteral("--ready-ms"), QStringLiteral("50")});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(10000));
        ASSERT_TRUE(sim.waitForReadyRead(10000));
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        env = std::make_unique<TempKuvEnvironment>(QStringLiteral("[ComPorts]\nCOM1=%1\n").arg(path));
        ASSERT_TRUE(MakeTestDatabase(env->DataDir()));
        CreateDiagnosticList();
        data = std::make_unique<TKuvData>(env->DataDir());
        ASSERT_TRUE(data->Open());
        SetTaalSources(data->tbCommTaal, data->tbCommOptie, env->DataDir());
        logbook.SetViews({data->tbLogBoek});
        program = std::make_unique<KuvProgram>(*env, QStringLiteral("kuvpoort"));
        sender.ProgramFolder = program->ProgramFolder();
        sender.LinkPort = FreePort();
        timer.SetInterval(10);
        timer.SetState(TSocketMachine::smStart);
        timer.DoState = [this](tKuvTimeMachine *m) { sender.SocketMachineStep(m); };
        timer.SetEnabled(true);
        reporter = std::make_unique<TReporter>(*data);
        watchdog = new TWatchdog(nullptr, 10);
        watchdog->CountTimer()->Disable();
    }
    void TearDown() override
    {
        if (machine) {
            machine->Terminate();
            machine->WakeUp(WakeReasons::Stop);
        }
        KuvProgram::WaitUntil([this] { return !machine; }, 5000);
        delete watchdog;
        timer.SetEnabled(false);
        if (sender.StartedProcessId() != 0)
            ProcessControl::Terminate(sender.StartedProcessId());
        sim.kill();
        sim.waitForFinished(5000);
        SetTaalSources(nullptr, nullptr, QString()); // its tables go with this test's data module
        logbook.SetViews({});
        FreeDiagnosticList();
    }
    template <class Table>
    void Insert(const TFieldValues<Table> &values)
    {
        InsertRow<Table>(data->Database(), values);
    }
    // A new database has the shipped reporters with their fields; the test lays out its own.
    void ClearReporterFields(int reporter)
    {
        TTableOf<Tbl::REPVELD> fields(&data->Database());
        fields.open();
        while (fields.locate(Tbl::REPVELD::ReporterID, {reporter}))
            fields.deleteRecord();
    }
    template <class Table>
    int Count()
    {
        TTableOf<Table> t(&data->Database());
        t.open();
        return t.recordCount();
    }

    TLocalAlarmFlag localAlarm; // the machine reads it until it goes
    TSpeechBusyFlag speechBusy;
    QProcess sim;
    std::unique_ptr<TempKuvEnvironment> env;
    TTestLogbookHost logbookHost;
    TLogbook logbook{logbookHost, nullptr}; // the engine's, which the parts under test queue into
    std::unique_ptr<TKuvData> data;
    std::unique_ptr<KuvProgram> program;
    std::unique_ptr<TReporter> reporter;
    TRoutingClient client{*this};
    TFakeGatewayHost host;
    TSocketMachine sender{client, host};
    tKuvTimeMachine timer;
    TWatchdog *watchdog = nullptr;
    QPointer<tQX2> machine;
    TGatewayHub hub{sender};
    TFakeAlarmProcessing alarms;
    TModuleList modules;
    TFakeChannelSpeech speech;
};

TEST_F(QX2WithGateway, ProgramsTheDeviceAndDeliversACall)
{
    Insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, 1}, {Tbl::Optie::VeldNummer, 1}, {Tbl::Optie::DataVeldNummeriek, 1}});
    TTestSite site(data->Database());
    site.Location(5, "Pomp");
    site.Alarm(5, 9, {{Tbl::Alarm::Omschrijving, "Druk"}});
    site.Serviceman(5, {{Tbl::Servman::ReporterID, 11}, {Tbl::Servman::TerugBelTijd, 4}});
    // Reporter 11's built-in fields; delivered through the device like any reporter but 11 itself
    // is the test interface, so the call goes to a pager reporter with the same fields.
    ClearReporterFields(1);
    Insert<Tbl::REPVELD>({{Tbl::REPVELD::ReporterID, 1},
                          {Tbl::REPVELD::VolgNummer, 1},
                          {Tbl::REPVELD::SchermNummer, 99},
                          {Tbl::REPVELD::VeldType, 3}});
    {
        TTableOf<Tbl::Servman> t(&data->Database());
        t.open();
        t.first();
        t.edit();
        t.fieldByName(Tbl::Servman::ReporterID).setValue(1);
        t.post();
    }
    Insert<Tbl::Statopr>({{Tbl::Statopr::AlarmVolgNummer, 7},
                          {Tbl::Statopr::Lokatiecode, 5},
                          {Tbl::Statopr::Alarmcode, 9},
                          {Tbl::Statopr::ServicemanNummer, 5},
                          {Tbl::Statopr::OproepState, 10},
                          {Tbl::Statopr::Gebeld, 1}});
    machine = new tQX2(nullptr, 11, watchdog, TQX2Links{*data, *reporter, hub, alarms, modules, speech}, localAlarm,
                       speechBusy, logbook);
    machine->Init(0, 1);
    machine->Start();
    ASSERT_TRUE(KuvProgram::WaitUntil([this] { return machine && machine->InitComplete(); }, 60000));
    EXPECT_DOUBLE_EQ(machine->Version(), 3.7);
    EXPECT_EQ(machine->Variant(), "46");
    Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 1},
                           {Tbl::Statcomm::AlarmVolgnummer, 7},
                           {Tbl::Statcomm::ServicemanNummer, 5},
                           {Tbl::Statcomm::Lokatiecode, 5},
                           {Tbl::Statcomm::Alarmcode, 9},
                           {Tbl::Statcomm::State, 0},
                           {Tbl::Statcomm::RustMelding, 0}});
    ASSERT_TRUE(KuvProgram::WaitUntil([this] { return Count<Tbl::Statcomm>() == 0; }, 60000));
    TTableOf<Tbl::Statopr> rows(&data->Database());
    rows.open();
    rows.first();
    EXPECT_EQ(rows.fieldByName(Tbl::Statopr::OproepState).asInteger(), 11);
    // The device saw the reporter line through the gateway's framing.
    const QString trace = QString::fromLocal8Bit(sim.readAll());
    EXPECT_TRUE(trace.contains(R"(< QX REP 99/"(0507) Pomp. Druk")")) << qPrintable(trace);
    EXPECT_TRUE(trace.contains("< QX REPSTAT"));
    EXPECT_FALSE(trace.contains("! bad line"));
}

} // namespace
