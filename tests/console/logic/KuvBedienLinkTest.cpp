// The console's DDE link with the engine, against a scripted engine that serves the engine's
// conversation and answers on the console's own, as the engine does.
#include "KuvBedienLink.h"
#include "TempKuvEnvironment.h"
#include "TimerDriver.h"
#include "clock/HandleMessages.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"
#include "kernelobjects/TNamedSemaphore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Until the events in flight between the two ends have been handled.
bool Eventually(const std::function<bool()> &done) { return WaitHandlingMessages(10000, done); }

// The engine's side: its conversation records what the console executes; when the console opens
// it, the engine opens the console's conversation in return.
class ScriptedEngine {
public:
    ScriptedEngine()
        : server(QStringLiteral("kuvmeld"), QStringLiteral("KuvmeldServConv")),
          item(&server, QStringLiteral("KuvmeldString"))
    {
        client.SetConnectMode(TDataMode::ddeManual);
        QObject::connect(&server, &TDdeServerConv::Open, &server, [this] {
            client.SetLink(QStringLiteral("kuv"), QStringLiteral("KUVBEDIENServConv"));
            client.OpenLink();
        });
        QObject::connect(&server, &TDdeServerConv::ExecuteMacro, &server, [this](const QStringList &m) {
            received << m.value(0);
            if (m.value(0) == QLatin1String("DisConnect"))
                client.CloseLink();
            else if (m.value(0) == QLatin1String("GiveUsedPorts"))
                client.ExecuteMacro(QStringLiteral("Ports,%1").arg(mask), false);
        });
    }
    // Runs a macro on the console's conversation and lets the console handle it.
    void Answer(const QString &macro)
    {
        ASSERT_TRUE(client.ExecuteMacro(macro, true)) << macro.toStdString();
        DrainEvents();
    }

    TDdeServerConv server;
    TDdeServerItem item;
    TDdeClientConv client;
    QStringList received;
    int mask = 0;
};

class KuvBedienLinkTest : public ::testing::Test {
protected:
    KuvBedienLinkTest()
    {
        link.SetPortProbe([this](int port) { return presentPorts.contains(port); });
        // Every pause is noted and lets the events through, as the wait on the clock would.
        link.SetWait([this](qint64 ms) {
            waits << ms;
            DrainEvents();
        });
    }
    void StartEngine()
    {
        meldBestaat = std::make_unique<TNamedSemaphore>(QStringLiteral("MeldBestaat"), 0, 1);
        engine = std::make_unique<ScriptedEngine>();
    }
    // The engine's requests as it has handled them.
    QStringList Received()
    {
        DrainEvents();
        DrainEvents();
        return engine->received;
    }

    TempKuvEnvironment env;
    TKuvBedienLink link{TKuvBedienLink::kServing};
    QList<int> presentPorts;
    QList<qint64> waits;
    std::unique_ptr<TNamedSemaphore> meldBestaat;
    std::unique_ptr<ScriptedEngine> engine;
};

TEST_F(KuvBedienLinkTest, TheEngineIsFoundByItsSemaphoreOnly)
{
    EXPECT_FALSE(TKuvBedienLink::EngineRuns());
    EXPECT_FALSE(link.ConnectKuvMeld());
    EXPECT_TRUE(link.ChannelPageVisited());
    EXPECT_FALSE(link.EngineFound());
    EXPECT_FALSE(link.Linked());
    // The look took nothing: the engine still gets its semaphore afterwards.
    StartEngine();
    EXPECT_FALSE(meldBestaat->AlreadyExisted());
    EXPECT_TRUE(TKuvBedienLink::EngineRuns());
}

TEST_F(KuvBedienLinkTest, AnEngineThatRunsWithoutAnsweringIsNotFoundAndTheCloseNeitherSendsNorWaits)
{
    meldBestaat = std::make_unique<TNamedSemaphore>(QStringLiteral("MeldBestaat"), 0, 1);
    presentPorts = {1};
    EXPECT_FALSE(link.ConnectKuvMeld());
    EXPECT_FALSE(link.EngineFound());
    EXPECT_FALSE(link.Linked());
    EXPECT_FALSE(link.PortPresent(1));
    EXPECT_FALSE(link.Disconnect());
    EXPECT_TRUE(waits.isEmpty());
    TKuvBedienLink testLink(TKuvBedienLink::kClientOnly);
    EXPECT_FALSE(testLink.LinkForTestCall());
}

TEST_F(KuvBedienLinkTest, TheScanLinksAsksForThePortsAndTheAnswerAddsButtons)
{
    StartEngine();
    engine->mask = 515; // channels 1, 2 and 10
    presentPorts = {3};
    QSignalSpy announced(&link, &TKuvBedienLink::PortsAnnounced);
    ASSERT_TRUE(link.ConnectKuvMeld());
    EXPECT_TRUE(link.Linked());
    EXPECT_TRUE(link.EngineFound());
    EXPECT_TRUE(link.PortPresent(3));
    EXPECT_FALSE(link.PortPresent(1));
    EXPECT_EQ(Received(), QStringList{QStringLiteral("GiveUsedPorts")});
    ASSERT_TRUE(Eventually([&] { return !announced.isEmpty(); }));
    EXPECT_EQ(announced.at(0).at(0).toInt(), 515);
}

TEST_F(KuvBedienLinkTest, APortsLineIsTakenOnlyWithANumberAfterItsComma)
{
    const QList<QPair<QString, int>> cases{{"Ports,1", 1},   {"Ports,0", 0},    {"Ports,515", 515},
                                           {"Ports, 4", 4},  {"Ports,x", -1},   {"Ports,", -1},
                                           {"Ports,-1", -1}, {"Ports,3,4", -1}, {"x,8", 8}};
    for (const auto &[line, mask] : cases)
        EXPECT_EQ(TKuvBedienLink::PortsMask(line), mask) << line.toStdString();
    QSignalSpy announced(&link, &TKuvBedienLink::PortsAnnounced);
    link.KUVBEDIENServConvExecuteMacro({QStringLiteral("Ports,abc")});
    EXPECT_EQ(announced.size(), 0);
    link.KUVBEDIENServConvExecuteMacro({QStringLiteral("Ports,0"), QStringLiteral("HoldTimeOut")});
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.at(0).at(0).toInt(), 0);
}

TEST_F(KuvBedienLinkTest, TheEnginesMacrosOnTheConsolesConversation)
{
    StartEngine();
    ASSERT_TRUE(link.ConnectKuvMeld());
    Received();
    ASSERT_TRUE(Eventually([&] { return engine->client.Linked(); }));
    QSignalSpy timedOut(&link, &TKuvBedienLink::HoldTimedOut);
    engine->Answer(QStringLiteral("PortsHoldOK"));
    EXPECT_TRUE(link.PortsHoldAcknowledged());
    engine->Answer(QStringLiteral("HoldTimeOut"));
    EXPECT_EQ(timedOut.size(), 1);
    engine->Answer(QStringLiteral("Something else"));
    EXPECT_EQ(Received(), QStringList{QStringLiteral("GiveUsedPorts")});
    // "Exit": the console closes the engine's link to it.
    // The engine sends it without waiting, as the conversation it goes over is closed in answer.
    ASSERT_TRUE(engine->client.ExecuteMacro(QStringLiteral("Exit"), false));
    ASSERT_TRUE(Eventually([&] { return !link.Linked(); })); // the engine closed its side, and the console its own
    EXPECT_EQ(Received(), (QStringList{QStringLiteral("GiveUsedPorts"), QStringLiteral("DisConnect")}));
    EXPECT_FALSE(link.EngineFound());
    EXPECT_TRUE(waits.contains(TKuvBedienLink::kDisConnectPauseMs));
    EXPECT_TRUE(waits.contains(TKuvBedienLink::kClosePauseMs));
}

TEST_F(KuvBedienLinkTest, ExitWhileNotLinkedSendsNothing)
{
    StartEngine();
    link.KUVBEDIENServConvExecuteMacro({QStringLiteral("Exit")});
    EXPECT_TRUE(Received().isEmpty());
    EXPECT_TRUE(waits.isEmpty());
}

TEST_F(KuvBedienLinkTest, DisconnectAfterAScanSendsEndHoldAndWaitsTenSecondsInSteps)
{
    StartEngine();
    ASSERT_TRUE(link.ConnectKuvMeld());
    QList<int> steps;
    EXPECT_TRUE(link.Disconnect([&](int step) { steps << step; }));
    EXPECT_EQ(Received(), (QStringList{QStringLiteral("GiveUsedPorts"), QStringLiteral("EndHold")}));
    QList<int> expectedSteps;
    for (int i = 1; i <= 20; ++i)
        expectedSteps << i;
    expectedSteps << 0;
    EXPECT_EQ(steps, expectedSteps);
    qint64 total = 0;
    for (qint64 w : waits)
        total += w;
    EXPECT_EQ(waits.first(), 100);
    EXPECT_EQ(total, 100 + 10000);
    EXPECT_FALSE(link.ChannelPageVisited());
    // A second close without a new scan sends nothing more.
    waits.clear();
    EXPECT_TRUE(link.Disconnect());
    link.ResetFlags();
    EXPECT_FALSE(link.Disconnect());
    EXPECT_EQ(Received().count(QStringLiteral("EndHold")), 2);
}

TEST_F(KuvBedienLinkTest, DisconnectWithoutARunningEngineSendsNothing)
{
    ASSERT_FALSE(link.ConnectKuvMeld());
    EXPECT_FALSE(link.Disconnect());
    EXPECT_TRUE(waits.isEmpty());
}

TEST_F(KuvBedienLinkTest, TheTestCallGoesOverAClientOnlyLink)
{
    TKuvBedienLink testLink(TKuvBedienLink::kClientOnly);
    EXPECT_EQ(testLink.KUVBEDIENServConv, nullptr);
    EXPECT_FALSE(testLink.LinkForTestCall());
    EXPECT_FALSE(testLink.SendTestMessage(4));
    StartEngine();
    ASSERT_TRUE(testLink.LinkForTestCall());
    EXPECT_TRUE(testLink.SendTestMessage(4));
    EXPECT_EQ(Received(), QStringList{QStringLiteral("TestMessage [4]")});
    // The engine gone, the link is gone with it.
    engine.reset();
    EXPECT_TRUE(Eventually([&] { return !testLink.Linked(); }));
}

TEST_F(KuvBedienLinkTest, TheEndOfTheConsoleTakesTheLinkDownOnlyWhenThereIsOne)
{
    link.FormDestroy();
    EXPECT_TRUE(waits.isEmpty());
    StartEngine();
    ASSERT_TRUE(link.ConnectKuvMeld());
    Received();
    link.FormDestroy();
    EXPECT_EQ(Received().last(), QStringLiteral("DisConnect"));
    EXPECT_FALSE(link.Linked());
    EXPECT_EQ(waits.first(), TKuvBedienLink::kDisConnectPauseMs);
}

} // namespace
