#pragma once
// A channel machine against the simulated device, on a hand-moved clock: the machine's device
// lines go through a stand-in for the line sender and the gateway to the device, and the
// device's lines come back as the hub routes them (a channel number, a comma, the line; the
// argument split off and handed out once). Run() moves the clock from wake-up to wake-up.
#include "../alarm/CallOutFixture.h"

#include "FakeAlarmProcessing.h"
#include "FakeChannelHub.h"
#include "FakeChannelSpeech.h"
#include "KuvClock.h"
#include "ModuleList.h"
#include "OproepTimes.h"
#include "QX2.h"
#include "Qx2Device.h"
#include "TimerDriver.h"
#include "TvxTimer.h"
#include "Watchdog.h"
#include "frmRep.h"

#include <QPointer>

class QX2Fixture : public CallOutFixture,
                   public TFakeChannelHub,
                   public TFakeAlarmProcessing,
                   public TFakeChannelSpeech {
protected:
    void SetUp() override
    {
        CallOutFixture::SetUp();
        QObject::connect(&modules, &TModuleList::lineChanged, [this](int n, const QString &text) {
            if (text.isEmpty())
                unregistered << n;
            else
                status = text;
        });
        Option(1, 1, 1); // call-out
        Option(1, 10, 1); // PSTN
        Site().Location(5, "Pomp/Noord");
        Site().Alarm(5, 9, {{Tbl::Alarm::Omschrijving, "Druk/laag"}});
        Site().Serviceman(
            5, {{Tbl::Servman::ReporterID, 1}, {Tbl::Servman::Terugbellen, 1}, {Tbl::Servman::TerugBelTijd, 4}});
        ClearReporterFields(1);
        Insert<Tbl::REPVELD>({{Tbl::REPVELD::ReporterID, 1},
                              {Tbl::REPVELD::VolgNummer, 1},
                              {Tbl::REPVELD::SchermNummer, 2},
                              {Tbl::REPVELD::VeldType, 2}});
        Insert<Tbl::REPVELD>({{Tbl::REPVELD::ReporterID, 1},
                              {Tbl::REPVELD::VolgNummer, 2},
                              {Tbl::REPVELD::SchermNummer, 99},
                              {Tbl::REPVELD::VeldType, 3}});
        Insert<Tbl::Servopr>({{Tbl::Servopr::ServicemanNummer, 5},
                              {Tbl::Servopr::Schermnummer, 2},
                              {Tbl::Servopr::Schermdata, "0612345678"}});
        reporter = std::make_unique<TReporter>(*data);
        wd = new TWatchdog(nullptr, 10);
        wd->CountTimer()->Disable();
        wd->DeadlineTimer()->Disable();
        device.ReadyDelayMs = -1;
        device.Send = [this](const QByteArray &bytes) {
            const int open = bytes.lastIndexOf('[');
            ASSERT_GE(open, 0);
            ASSERT_EQ(bytes.mid(open).chopped(1), TQx2Device::Checksum(bytes.left(open)));
            fromDevice << QStringLiteral("%1,").arg(deviceChannel) + QString::fromLatin1(bytes.left(open));
        };
    }
    void TearDown() override
    {
        for (QPointer<tQX2> &m : machines)
            if (m) {
                m->Terminate();
                m->WakeUp(WakeReasons::Stop);
            }
        DrainEvents();
        delete wd;
        CallOutFixture::TearDown();
    }

    void Option(int option, int field, int number, const QString &text = {})
    {
        TTableOf<Tbl::Optie> t(&data->Database());
        t.open();
        if (t.findKey({option, field})) {
            t.edit();
        } else {
            t.insert();
            t.fieldByName(Tbl::Optie::OptieNummer).setValue(option);
            t.fieldByName(Tbl::Optie::VeldNummer).setValue(field);
        }
        t.fieldByName(Tbl::Optie::DataVeldNummeriek).setValue(number);
        t.fieldByName(Tbl::Optie::DataVeldAlpha).setValue(text);
        t.post();
    }

    // The device's side of the line sender: each device line goes to the simulated device.
    void QueuePortCommand(const QString &line) override
    {
        sent << line;
        const int comma = line.indexOf(',');
        if (line.startsWith("Command-") || comma < 0 || (swallow && swallow(line)))
            return;
        deviceChannel = line.left(comma).toInt();
        const QByteArray text = line.mid(comma + 1).toLatin1();
        if (text == "QX" || text == "\x1b\x1b\x1b")
            device.Feed(text == "QX" ? text + '\r' : text);
        else
            device.Feed(text + TQx2Device::Checksum(text) + '\r');
    }

    // The fixture is the machine's hub, alarm processing and speech path.
    TQX2Links Links() { return TQX2Links{*data, *reporter, *this, *this, modules, *this}; }

    tQX2 *Machine(int channel = 1) { return Machine(channel, Links()); }
    tQX2 *Machine(int channel, const TQX2Links &links)
    {
        auto *m = new tQX2(nullptr, channel + 10, wd, links, localAlarm, speechBusy, logbook);
        m->Init(int(machines.size()), channel);
        machines << m;
        m->Start();
        return m;
    }

    // The gateway's and the hub's part: each line of the device goes to its channel's machine
    // with the text after its second word as the argument.
    void Route()
    {
        while (!fromDevice.isEmpty()) {
            const QString line = fromDevice.takeFirst();
            const int comma = line.indexOf(',');
            const QString data = line.mid(comma + 1);
            const int first = data.indexOf(' ');
            const int second = first < 0 ? -1 : data.indexOf(' ', first + 1);
            const bool split = second >= 0 && !data.contains("CH ");
            lastArgument = second >= 0 ? data.mid(second + 1) : data;
            for (QPointer<tQX2> &m : machines)
                if (m && m->Channel() == line.left(comma).toInt())
                    m->Receive(split ? data.left(second) : data);
        }
    }

    // Moves the clock ms forward, waking the machines at their deadlines as the watchdog does.
    void Run(qint64 ms)
    {
        const QDateTime end = UtcNow().addMSecs(ms);
        while (UtcNow() < end) {
            DrainEvents();
            Route();
            DrainEvents();
            QDateTime next = end;
            for (QPointer<tQX2> &m : machines)
                if (m && m->WakeAt() > UtcNow() && m->WakeAt() < next)
                    next = m->WakeAt();
            if (next <= UtcNow())
                next = UtcNow().addMSecs(10);
            clock.setUtc(qMin(next, end));
            wd->DeadlineTick();
        }
        DrainEvents();
        Route();
        DrainEvents();
    }
    // Runs until the condition holds or the time is up; true when it held.
    bool RunUntil(const std::function<bool()> &done, qint64 maxMs = 600000)
    {
        const QDateTime end = UtcNow().addMSecs(maxMs);
        while (!done() && UtcNow() < end)
            Run(100);
        return done();
    }
    // The device commands sent, without the channel prefix.
    QStringList Commands(const QString &prefix = {}) const
    {
        QStringList out;
        for (const QString &s : sent)
            if (!s.startsWith("Command-") && s.mid(s.indexOf(',') + 1).startsWith(prefix))
                out << s.mid(s.indexOf(',') + 1);
        return out;
    }
    tQX2 *Idle(int channel = 1)
    {
        tQX2 *m = Machine(channel);
        EXPECT_TRUE(RunUntil([m] { return m->InitComplete() && m->MainState() == tQX2::stIdle; }));
        return m;
    }
    // An alarm with a call row for serviceman 5 waiting to be called, and its job.
    void CallFor(int alarm, int rust = 0, int marked = 0, int jobNumber = -1)
    {
        Insert<Tbl::Statopr>({{Tbl::Statopr::AlarmVolgNummer, alarm},
                              {Tbl::Statopr::Lokatiecode, 5},
                              {Tbl::Statopr::Alarmcode, 9},
                              {Tbl::Statopr::ServicemanNummer, 0},
                              {Tbl::Statopr::OproepState, 3},
                              {Tbl::Statopr::LogboekVolgnummer, 4711}});
        Insert<Tbl::Statopr>({{Tbl::Statopr::AlarmVolgNummer, alarm},
                              {Tbl::Statopr::Lokatiecode, 5},
                              {Tbl::Statopr::Alarmcode, 9},
                              {Tbl::Statopr::ServicemanNummer, 5},
                              {Tbl::Statopr::OproepState, 10},
                              {Tbl::Statopr::Gebeld, 1},
                              {Tbl::Statopr::RetryCounter, 0},
                              {Tbl::Statopr::LogboekVolgnummer, 4711}});
        Job(jobNumber < 0 ? alarm : jobNumber, rust, marked);
    }
    void Job(int number, int rust = 0, int marked = 0, const QString &text = {})
    {
        Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 1},
                               {Tbl::Statcomm::AlarmVolgnummer, number},
                               {Tbl::Statcomm::ServicemanNummer, 5},
                               {Tbl::Statcomm::Lokatiecode, 5},
                               {Tbl::Statcomm::Alarmcode, 9},
                               {Tbl::Statcomm::State, 0},
                               {Tbl::Statcomm::RustMelding, rust},
                               {Tbl::Statcomm::MarkedForCancelation, marked},
                               {Tbl::Statcomm::OIText, text}});
    }
    TRowValues<Tbl::Statopr> CallRow(int alarm, int serviceman = 5)
    {
        for (const auto &r : Rows<Tbl::Statopr>())
            if (r[Tbl::Statopr::AlarmVolgNummer].toInt() == alarm &&
                r[Tbl::Statopr::ServicemanNummer].toInt() == serviceman)
                return r;
        return {};
    }

    std::unique_ptr<TReporter> reporter;
    TWatchdog *wd = nullptr;
    TQx2Device device;
    int deviceChannel = 1;
    QList<QPointer<tQX2>> machines;
    QStringList fromDevice;
    // A device line the device does not get (it is still noted as sent).
    std::function<bool(const QString &line)> swallow;
    // The module list: the lines the machines blank, the text shown last.
    TModuleList modules;
    QList<int> unregistered;
    QString status;
    TLocalAlarmFlag localAlarm;
    TSpeechBusyFlag speechBusy; // the channels of one test share it, as the engine's do
};
