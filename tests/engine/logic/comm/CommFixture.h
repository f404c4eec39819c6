#pragma once
// A hub on a temporary database, with the rest of the engine played by recorders: the alarm
// processing, the acceptance, the watchdogs, the gateway's command queue, the console link, the
// timer machines' start, the channel machines and the DDE conversations; the module list is a real one. Time is a
// FakeClock and waits drain the event queue.
#include "Adata.h"
#include "FakeAlarmProcessing.h"
#include "FakeClock.h"
#include "FakeCommStartUp.h"
#include "FakeConsoleLink.h"
#include "FakeLineSender.h"
#include "FreePort.h"
#include "KuvClock.h"
#include "ModuleList.h"
#include "OIServerSocket.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"
#include "TestLogbookHost.h"
#include "TimerDriver.h"
#include "frmComm.h"
#include "logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QVariant &v, std::ostream *os) { *os << v.toString().toStdString(); }

// A channel machine that only records what the hub does to it.
class FakeQX2 : public TChannelMachine {
public:
    using TChannelMachine::TChannelMachine;
    void Init(int index, int channel) override
    {
        m_index = index;
        m_channel = channel;
    }
    int Channel() const override { return m_channel; }
    int Index() const { return m_index; }
    void ReleaseChannelResources() override { ++released; }
    bool InStoppedState() const override { return stopped; }
    void Receive(const QString &line) override { received << line; }
    void RunState() override { SleepFor(3600000); }

    int released = 0;
    bool stopped = false;
    QStringList received;

private:
    int m_index = -1;
    int m_channel = 0;
};

// A client conversation that records its link and pokes.
class FakeConversation : public TDdeConversation {
public:
    void SetLink(const QString &service, const QString &topic) override
    {
        this->service = service;
        this->topic = topic;
    }
    bool OpenLink() override
    {
        ++opens;
        open = reachable;
        return open;
    }
    void CloseLink() override { open = false; }
    bool IsOpen() const override { return open; }
    bool PokeData(const QString &item, const QString &text) override
    {
        pokes << item + QLatin1Char('=') + text;
        return open;
    }
    QString service, topic;
    bool reachable = true;
    bool open = false;
    int opens = 0;
    QStringList pokes;
};

class CommFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TZ", "UTC");
        lastLogNr = 41;
        {
            TDatabase db(env.DataDir());
            db.open();
            CreateSchemaTables(db);
        }
        CreateDiagnosticList();
    }
    void TearDown() override
    {
        hub.reset();
        data.reset();
        DrainEvents();
        FreeDiagnosticList();
    }

    template <class Table>
    void Insert(const TFieldValues<Table> &values)
    {
        TDatabase db(env.DataDir());
        db.open();
        InsertRow<Table>(db, values);
    }
    void Option(int option, int field, int number, const QString &text = QString())
    {
        Insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, option},
                            {Tbl::Optie::VeldNummer, field},
                            {Tbl::Optie::DataVeldNummeriek, number},
                            {Tbl::Optie::DataVeldAlpha, text}});
    }
    void DdeRow(const TFieldValues<Tbl::dde> &values = {}) { Insert<Tbl::dde>(values); }

    // Opens the data module and makes the hub (not yet created).
    // A test changes the hub's setup here before MakeHub makes the hub.
    std::function<void(TKuvCommSetup &)> adjustSetup;
    // Runs at the start of each wait of the hub (what the others do meanwhile).
    std::function<void()> adjustWait;

    void MakeHub()
    {
        hub.reset();
        conversations.clear();
        data = std::make_unique<TKuvData>(env.DataDir());
        ASSERT_TRUE(data->Open()) << PendingDiagnosticLines().join("").toStdString();
        TKuvCommSetup s(TKuvCommLinks{port, alarm, modules, consoleLink, startUp});
        s.data = data.get();
        s.oiPort = FreePort();
        s.oiAddress = QHostAddress::LocalHost;
        s.kickOIWatchdog = [this](int minutes, int id) { kicks << QStringLiteral("%1/%2").arg(minutes).arg(id); };
        s.createChannelMachine = [this](TKuvComm *h, int id, TWatchdog *w) {
            auto *m = new FakeQX2(h, nullptr, w, id);
            made << id;
            return m;
        };
        s.createDdeConversation = [this]() -> std::unique_ptr<TDdeConversation> {
            auto c = std::make_unique<FakeConversation>();
            conversations << c.get();
            return c;
        };
        s.handleMessages = [this](int ms, const std::function<bool()> &done) {
            waits << ms;
            if (adjustWait)
                adjustWait();
            for (int i = 0; i < 20; ++i) {
                DrainEvents();
                if (done && done())
                    return true;
            }
            clock.advance(ms);
            return done ? done() : false;
        };
        s.registrySpeech = [this] { return registrySpeech; };
        if (adjustSetup)
            adjustSetup(s);
        hub = std::make_unique<TKuvComm>(s, logbook);
    }
    FakeConversation *Extern() const { return conversations.value(0); }
    FakeConversation *Debug() const { return conversations.value(1); }

    QList<FakeQX2 *> Machines() const
    {
        QList<FakeQX2 *> out;
        for (TChannelMachine *m : hub->Machines())
            out << static_cast<FakeQX2 *>(m);
        return out;
    }
    FakeQX2 *MachineOf(int channel) const
    {
        for (FakeQX2 *m : Machines())
            if (m->Channel() == channel)
                return m;
        return nullptr;
    }
    QStringList Diagnostics() const { return PendingDiagnosticLines(); }
    int DiagnosticsWith(const QString &part) const { return int(Diagnostics().filter(part).size()); }

    // Runs the event loop until the socket has received n CRs (bounded, so a fault fails the test).
    static QByteArray ReadReplies(QTcpSocket &s, int crs)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.count('\r') < crs && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            got += s.readAll();
        }
        return got;
    }
    QTcpSocket *Connect()
    {
        auto *s = new QTcpSocket;
        sockets.emplace_back(s);
        s->connectToHost(QHostAddress::LocalHost, hub->ssOI()->ListeningPort());
        QElapsedTimer t;
        t.start();
        while (hub->ssOI()->ClientCount() < int(sockets.size()) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return s;
    }

    FakeClock clock{QDateTime(QDate(2026, 3, 16), QTime(10, 30), Qt::UTC)}; // a Monday
    TempKuvEnvironment env;
    TTestLogbookHost logbookHost;
    TLogbook logbook{logbookHost, nullptr}; // the engine's, which the parts under test queue into
    std::unique_ptr<TKuvData> data;
    // The parts the hub is joined to; they outlive it.
    TFakeLineSender port; // the lines for the gateway
    TFakeAlarmProcessing alarm;
    TModuleList modules;
    TFakeConsoleLink consoleLink;
    TFakeCommStartUp startUp;
    std::unique_ptr<TKuvComm> hub;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // What the alarm processing was given and answers, by their names here.
    QStringList &alarms = alarm.alarms;
    QStringList &accepts = alarm.acceptances;
    std::function<void(const QString &)> &onAlarm = alarm.onAlarm;
    int &alarmResult = alarm.alarmAnswer;
    bool &acceptResult = alarm.acceptAnswer;
    int &lastLogNr = alarm.logNumbers;
    QStringList kicks;
    QList<int> made, waits;
    QList<FakeConversation *> conversations;
    bool registrySpeech = true;
};
