/*
 * Exercises conversations over local sockets. A TDdeServerConv serves a topic under the service
 * name set in SetUp, and clients link to it by service and topic. They send waited and unwaited
 * macros, poke and request items, and follow advised items through TDdeClientItem. Waited calls
 * keep handling messages until the answer comes, which the nested tests rely on, both within one
 * process and with a child process started through KUV_TEST_CHILD_ROLE. Raw sockets, stale socket
 * files, a fake server and a refusing peer check show that failures end only the conversation
 * concerned and never hang.
 */
#include "dde/DdeLink.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeClientItem.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"

#include "clock/HandleMessages.h"
#include "kernelobjects/KuvRuntimeFolder.h"

#include "FakeClock.h"
#include "TempKuvEnvironment.h"
#include "TestChild.h"
#include "TimerDriver.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Handles messages until the condition holds; false when it never does.
bool Eventually(const std::function<bool()> &done) { return WaitHandlingMessages(10000, done); }

class DdeConversation : public ::testing::Test {
protected:
    // Every test serves under the kuvtest service name that the clients below link to, and
    // TearDown clears the name again.
    void SetUp() override { SetDdeServiceName(QStringLiteral("kuvtest")); }
    void TearDown() override { SetDdeServiceName(QString()); }

    TempKuvEnvironment env;
};

TEST_F(DdeConversation, OpenAndCloseFromEitherSide)
{
    TDdeServerConv server(QStringLiteral("Topic1"));
    ASSERT_TRUE(server.Serving());
    QSignalSpy serverOpen(&server, &TDdeServerConv::Open);
    QSignalSpy serverClose(&server, &TDdeServerConv::Close);

    TDdeClientConv client;
    // In manual mode SetLink only records the names; OpenLink makes the connection.
    client.SetConnectMode(TDataMode::ddeManual);
    QSignalSpy clientOpen(&client, &TDdeClientConv::Open);
    QSignalSpy clientClose(&client, &TDdeClientConv::Close);
    ASSERT_TRUE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Topic1")));
    EXPECT_FALSE(client.Linked()) << "manual mode waits for OpenLink";
    ASSERT_TRUE(client.OpenLink());
    EXPECT_TRUE(client.Linked());
    // The client's own signals arrive before OpenLink returns, but the server learns of the link
    // through its event loop, hence the waits.
    EXPECT_EQ(clientOpen.count(), 1);
    ASSERT_TRUE(Eventually([&] { return serverOpen.count() == 1; }));
    EXPECT_EQ(server.ConversationCount(), 1);

    client.CloseLink();
    EXPECT_FALSE(client.Linked());
    EXPECT_EQ(clientClose.count(), 1);
    ASSERT_TRUE(Eventually([&] { return serverClose.count() == 1; }));
    EXPECT_EQ(server.ConversationCount(), 0);

    // Open again, then the server goes away: the client learns it.
    ASSERT_TRUE(client.OpenLink());
    ASSERT_TRUE(Eventually([&] { return serverOpen.count() == 2; }));
    {
        TDdeServerConv other(QStringLiteral("Topic1"));
        // While the first server lives, a second one on the same topic does not serve, and
        // destroying it leaves the client's link alone.
        EXPECT_FALSE(other.Serving()) << "a live server keeps its names";
    }
    EXPECT_TRUE(client.Linked());
}

TEST_F(DdeConversation, TheClientLearnsThatTheServerWentAway)
{
    auto server = std::make_unique<TDdeServerConv>(QStringLiteral("Gone"));
    TDdeClientConv client;
    QSignalSpy clientClose(&client, &TDdeClientConv::Close);
    ASSERT_TRUE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Gone")));
    // Destroying the server closes its end, and the client notices only while handling messages.
    server.reset();
    ASSERT_TRUE(Eventually([&] { return clientClose.count() == 1; }));
    EXPECT_FALSE(client.Linked());
    EXPECT_FALSE(client.ExecuteMacro(QStringLiteral("x"), false)) << "nobody serves it any more";
}

TEST_F(DdeConversation, NamesIgnoreCase)
{
    TDdeServerConv server(QStringLiteral("KuvMeld"), QStringLiteral("KuvmeldServConv"));
    TDdeServerItem item(&server, QStringLiteral("KuvmeldString"));
    item.SetText(QStringLiteral("hello"));
    // Service and topic are lower-cased into a socket file named service.topic, so any spelling
    // reaches the same server.
    EXPECT_EQ(DdeSocketPath(QStringLiteral("KuvMeld"), QStringLiteral("KuvmeldServConv")),
              DdeSocketPath(QStringLiteral("kuvmeld"), QStringLiteral("KUVMELDSERVCONV")));
    EXPECT_TRUE(DdeSocketPath(QStringLiteral("KuvMeld"), QStringLiteral("X")).endsWith(QStringLiteral("/kuvmeld.x")));

    TDdeClientConv client;
    ASSERT_TRUE(client.SetLink(QStringLiteral("KUVMELD"), QStringLiteral("kuvmeldservconv")));
    bool ok = false;
    EXPECT_EQ(client.RequestData(QStringLiteral("KUVMELDSTRING"), &ok), QStringLiteral("hello"));
    EXPECT_TRUE(ok);
}

TEST_F(DdeConversation, AServiceNobodyServesFailsAtOnce)
{
    // The installed clock never moves: any wait for a time-out would never end.
    FakeClock clock;
    // With a clock that never moves and a day-long timeout, the failures below must come from
    // refused connections, not from a timeout.
    TDdeClientConv client;
    client.SetTimeout(24 * 3600 * 1000);
    EXPECT_FALSE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Nobody")));
    EXPECT_FALSE(client.Linked());

    // A socket file that a killed server left behind.
    const QString stale = DdeSocketPath(QStringLiteral("kuvtest"), QStringLiteral("Stale"));
    // Binding without listening leaves a socket file that nobody accepts on, like one left by a
    // killed server.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, QFile::encodeName(stale).constData(), sizeof addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(stale));
    EXPECT_FALSE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Stale")));
    EXPECT_FALSE(client.ExecuteMacro(QStringLiteral("x"), true));
    EXPECT_FALSE(client.PokeData(QStringLiteral("i"), QStringLiteral("x")));

    // A server started later takes the stale name over.
    TDdeServerConv server(QStringLiteral("Stale"));
    // The new server reuses the stale path, and the earlier client, which still holds its names,
    // can now link.
    EXPECT_TRUE(server.Serving());
    EXPECT_TRUE(client.OpenLink());
}

TEST_F(DdeConversation, MacrosWithAndWithoutWaiting)
{
    TDdeServerConv server(QStringLiteral("Macros"));
    QList<QStringList> macros;
    QObject::connect(&server, &TDdeServerConv::ExecuteMacro, &server,
                     [&](const QStringList &lines) { macros.append(lines); });
    TDdeClientConv client;
    ASSERT_TRUE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Macros")));

    // An unwaited macro returns true once sent, and runs only when the server handles messages.
    EXPECT_TRUE(client.ExecuteMacro(QStringLiteral("GiveUsedPorts"), false));
    EXPECT_TRUE(macros.isEmpty()) << "not waited for, so not run yet";
    ASSERT_TRUE(Eventually([&] { return macros.size() == 1; }));
    EXPECT_EQ(macros[0], QStringList{QStringLiteral("GiveUsedPorts")});

    EXPECT_TRUE(client.ExecuteMacroLines({QStringLiteral("first"), QStringLiteral("second")}, true));
    ASSERT_EQ(macros.size(), 2) << "a waited macro has run when the call returns";
    EXPECT_EQ(macros[1], (QStringList{QStringLiteral("first"), QStringLiteral("second")}));

    // Order is kept between waited and unwaited macros.
    client.ExecuteMacro(QStringLiteral("a"), false);
    client.ExecuteMacro(QStringLiteral("b"), false);
    // The waited c is answered only after a and b, so all three have run, in order, when the call
    // returns.
    EXPECT_TRUE(client.ExecuteMacro(QStringLiteral("c"), true));
    ASSERT_EQ(macros.size(), 5);
    EXPECT_EQ(macros[2].value(0) + macros[3].value(0) + macros[4].value(0), QStringLiteral("abc"));
}

TEST_F(DdeConversation, AServerWithoutMacroHandlerRefusesWaitedMacros)
{
    TDdeServerConv server(QStringLiteral("Deaf"));
    TDdeClientConv client;
    ASSERT_TRUE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Deaf")));
    // With nothing connected to ExecuteMacro, the waited macro is refused, yet the link stays
    // open.
    EXPECT_FALSE(client.ExecuteMacro(QStringLiteral("x"), true));
    EXPECT_TRUE(client.Linked());
}

TEST_F(DdeConversation, PokeAndRequest)
{
    TDdeServerConv server(QStringLiteral("Items"));
    TDdeServerItem item(&server, QStringLiteral("ServExternItem"));
    item.SetText(QStringLiteral("NAK"));
    QSignalSpy poked(&item, &TDdeServerItem::PokeData);
    TDdeClientConv client;
    ASSERT_TRUE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Items")));

    bool ok = false;
    EXPECT_EQ(client.RequestData(QStringLiteral("ServExternItem"), &ok), QStringLiteral("NAK"));
    EXPECT_TRUE(ok);

    // Item names match regardless of case; the poked lines are stored as a list and read back
    // joined with CR LF.
    EXPECT_TRUE(client.PokeDataLines(QStringLiteral("servexternitem"), {QStringLiteral("OK"), QStringLiteral("0042")}));
    EXPECT_EQ(poked.count(), 1);
    EXPECT_EQ(item.Lines(), (QStringList{QStringLiteral("OK"), QStringLiteral("0042")}));
    EXPECT_EQ(client.RequestData(QStringLiteral("ServExternItem")), QStringLiteral("OK\r\n0042"));

    // An unknown item refuses the poke, the request gives an empty string with ok false, and no
    // PokeData is emitted.
    EXPECT_FALSE(client.PokeData(QStringLiteral("NoSuchItem"), QStringLiteral("x")));
    EXPECT_EQ(client.RequestData(QStringLiteral("NoSuchItem"), &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(poked.count(), 1);
}

TEST_F(DdeConversation, AnAdvisedItemFollowsTheServer)
{
    TDdeServerConv server(QStringLiteral("Advise"));
    TDdeServerItem reply(&server, QStringLiteral("Reply"));
    TDdeServerItem other(&server, QStringLiteral("Other"));
    reply.SetText(QStringLiteral("first"));
    TDdeClientConv client;
    TDdeClientItem linked;
    linked.SetDdeConv(&client);
    // The item name is set before the link exists; on linking, the server sends the current text,
    // so the client item follows the server without asking.
    linked.SetDdeItem(QStringLiteral("REPLY"));
    QSignalSpy changes(&linked, &TDdeClientItem::Change);
    ASSERT_TRUE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Advise")));

    ASSERT_TRUE(Eventually([&] { return linked.Text() == QStringLiteral("first"); })) << "the current text on linking";
    reply.SetText(QStringLiteral("second"));
    ASSERT_TRUE(Eventually([&] { return linked.Text() == QStringLiteral("second"); }));
    other.SetText(QStringLiteral("not this one"));
    reply.SetLines({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(Eventually([&] { return linked.Lines().size() == 2; }));
    EXPECT_EQ(linked.Lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The three changes are the text on linking, "second" and the two lines; the change to Other
    // is not delivered.
    EXPECT_EQ(changes.count(), 3);

    // Linked to another item, the first one's changes no longer arrive.
    linked.SetDdeItem(QStringLiteral("Other"));
    ASSERT_TRUE(Eventually([&] { return linked.Text() == QStringLiteral("not this one"); }));
    const int before = changes.count();
    reply.SetText(QStringLiteral("third"));
    client.ExecuteMacro(QStringLiteral("x"), true); // a round trip: anything sent before it has arrived
    DrainEvents();
    EXPECT_EQ(changes.count(), before);
    EXPECT_EQ(linked.Text(), QStringLiteral("not this one"));
}

TEST_F(DdeConversation, CallsFromInsideHandlersDoNotLockUp)
{
    // Two conversations in opposite directions, as between the engine and the console.
    TDdeServerConv engine(QStringLiteral("EngineTopic"));
    // Both servers and both clients live in this one process, so each waited call must keep
    // serving while it waits.
    TDdeServerConv console(QStringLiteral("ConsoleTopic"));
    TDdeServerItem consoleItem(&console, QStringLiteral("ConsoleString"));
    consoleItem.SetText(QStringLiteral("console data"));
    TDdeClientConv engineToConsole;
    TDdeClientConv consoleToEngine;
    QStringList consoleGot;
    QString requested;
    QObject::connect(&console, &TDdeServerConv::ExecuteMacro, &console, [&](const QStringList &m) { consoleGot += m; });
    // When consoleToEngine links, the engine links back to the console from inside its own Open
    // handler.
    QObject::connect(&engine, &TDdeServerConv::Open, &engine,
                     [&] { engineToConsole.SetLink(QStringLiteral("kuvtest"), QStringLiteral("ConsoleTopic")); });
    QObject::connect(&engine, &TDdeServerConv::ExecuteMacro, &engine, [&](const QStringList &) {
        // Answered while the caller still waits for this macro's acknowledgement.
        engineToConsole.ExecuteMacro(QStringLiteral("answer"), true);
        requested = engineToConsole.RequestData(QStringLiteral("ConsoleString"));
        engineToConsole.PokeData(QStringLiteral("ConsoleString"), QStringLiteral("poked back"));
    });
    ASSERT_TRUE(consoleToEngine.SetLink(QStringLiteral("kuvtest"), QStringLiteral("EngineTopic")));
    // When this returns, the console has handled the engine's nested macro, request and poke.
    ASSERT_TRUE(consoleToEngine.ExecuteMacro(QStringLiteral("question"), true));
    EXPECT_EQ(consoleGot, QStringList{QStringLiteral("answer")});
    EXPECT_EQ(requested, QStringLiteral("console data"));
    EXPECT_EQ(consoleItem.Text(), QStringLiteral("poked back"));
}

// A server in a process of its own: on a macro it calls back into the caller's own server (waiting
// for that), and only then returns. On "die" it ends without answering.
KUV_TEST_CHILD_ROLE(CallingBackServer)
{
    // The child serves under its own service name, kuvchild, apart from the parent's kuvtest.
    SetDdeServiceName(QStringLiteral("kuvchild"));
    TDdeServerConv server(QStringLiteral("Nested"));
    TDdeClientConv back;
    QObject::connect(&server, &TDdeServerConv::ExecuteMacro, &server, [&](const QStringList &m) {
        // _exit ends the process at once, without answering the macro or closing the link in
        // order.
        if (m.value(0) == QStringLiteral("die"))
            ::_exit(0);
        // The link back to the parent's Back topic is made on the first macro, which the parent
        // serves by then.
        if (!back.Linked())
            back.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Back"));
        // This call is waited, so the child answers the parent's macro only after the parent has
        // handled this one.
        back.ExecuteMacro(QStringLiteral("called back: ") + m.value(0), true);
    });
    SignalChildReady();
    return RunChildUntilKilled();
}

TEST_F(DdeConversation, NestedCallsBetweenTwoProgramsDoNotLockUp)
{
    TDdeServerConv mine(QStringLiteral("Back"));
    QStringList got;
    QObject::connect(&mine, &TDdeServerConv::ExecuteMacro, &mine, [&](const QStringList &m) { got += m; });
    TestChild child(QStringLiteral("CallingBackServer"));
    ASSERT_TRUE(child.Start());
    TDdeClientConv client;
    ASSERT_TRUE(client.SetLink(QStringLiteral("kuvchild"), QStringLiteral("Nested")));
    // This waited call returns only after the child's call back has been served here, so this
    // program must handle messages while it waits.
    ASSERT_TRUE(client.ExecuteMacro(QStringLiteral("one"), true));
    EXPECT_EQ(got, QStringList{QStringLiteral("called back: one")}) << "handled while this program waited";
    ASSERT_TRUE(client.ExecuteMacro(QStringLiteral("two"), true));
    EXPECT_EQ(got.size(), 2);

    // The server dies in the middle of a waited macro: the call fails, the link is closed.
    QSignalSpy closed(&client, &TDdeClientConv::Close);
    // The child exits while this call waits, so the call fails and the link is closed instead of
    // hanging.
    EXPECT_FALSE(client.ExecuteMacro(QStringLiteral("die"), true));
    EXPECT_FALSE(client.Linked());
    EXPECT_TRUE(Eventually([&] { return closed.count() == 1; }));
}

// A client in a process of its own that sends half a frame and waits to be killed.
KUV_TEST_CHILD_ROLE(HalfFrameClient)
{
    QLocalSocket socket;
    socket.connectToServer(args.value(0));
    if (!socket.waitForConnected(5000))
        return 3;
    // A whole Open frame is sent, then only the first 9 bytes of an Execute frame, so the server
    // sees a conversation begin but never a complete macro.
    socket.write(EncodeDdeFrame({DdeFrameKind::Open, 1, false, {}, {}}));
    socket.write(EncodeDdeFrame({DdeFrameKind::Execute, 2, false, {}, QStringLiteral("whole macro")}).left(9));
    socket.waitForBytesWritten(5000);
    SignalChildReady();
    return RunChildUntilKilled();
}

TEST_F(DdeConversation, AClientKilledInTheMiddleOfAFrame)
{
    TDdeServerConv server(QStringLiteral("Dead"));
    QSignalSpy opened(&server, &TDdeServerConv::Open);
    QSignalSpy closed(&server, &TDdeServerConv::Close);
    QSignalSpy macros(&server, &TDdeServerConv::ExecuteMacro);
    TestChild child(QStringLiteral("HalfFrameClient"),
                    {DdeSocketPath(QStringLiteral("kuvtest"), QStringLiteral("Dead"))});
    ASSERT_TRUE(child.Start());
    ASSERT_TRUE(Eventually([&] { return opened.count() == 1; }));
    // Killing the child in the middle of the frame must close that conversation without running
    // the partial macro.
    child.Kill();
    ASSERT_TRUE(Eventually([&] { return closed.count() == 1; }));
    EXPECT_EQ(macros.count(), 0);
    EXPECT_EQ(server.ConversationCount(), 0);

    TDdeClientConv client;
    ASSERT_TRUE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Dead")));
    EXPECT_TRUE(client.ExecuteMacro(QStringLiteral("still serving"), true));
}

TEST_F(DdeConversation, GarbageEndsOnlyTheConversationThatSentIt)
{
    TDdeServerConv server(QStringLiteral("Garbage"));
    QSignalSpy opened(&server, &TDdeServerConv::Open);
    QSignalSpy macros(&server, &TDdeServerConv::ExecuteMacro);
    // A handler is connected so that the good client's waited macro is accepted, unlike on the
    // Deaf server.
    QObject::connect(&server, &TDdeServerConv::ExecuteMacro, &server, [](const QStringList &) {});
    TDdeClientConv good;
    ASSERT_TRUE(good.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Garbage")));

    // Each entry goes out on a fresh raw connection; the last two open properly and then send
    // bytes the server rejects.
    const QByteArray garbage[] = {
        QByteArray("[KUV WD 05]\r\n"), // text where a frame belongs, before any open
        EncodeDdeFrame({DdeFrameKind::Open, 1, false, {}, {}}) + QByteArray(64, '\xff'),
        EncodeDdeFrame({DdeFrameKind::Open, 1, false, {}, {}}) +
            EncodeDdeFrame({DdeFrameKind::Execute, 2, false, {}, "x"}).left(6) + QByteArray(4, '\0') +
            QByteArray(20, 'z'),
    };
    for (const QByteArray &bytes : garbage) {
        QLocalSocket raw;
        raw.connectToServer(DdeSocketPath(QStringLiteral("kuvtest"), QStringLiteral("Garbage")));
        ASSERT_TRUE(raw.waitForConnected(5000));
        raw.write(bytes);
        raw.flush();
        ASSERT_TRUE(Eventually([&] { return raw.state() == QLocalSocket::UnconnectedState; }))
            << "the server hangs up on garbage";
    }
    EXPECT_EQ(macros.count(), 0);
    EXPECT_TRUE(good.ExecuteMacro(QStringLiteral("fine"), true));
    EXPECT_EQ(macros.count(), 1);
    // The raw connections leave no conversation behind; only the good one counts.
    EXPECT_EQ(server.ConversationCount(), 1);
}

TEST_F(DdeConversation, AServerAnsweringGarbageIsNoConversation)
{
    QLocalServer fake;
    // A plain local server listens on the path a conversation server would use, and answers each
    // connection with fixed bytes that the client does not accept.
    ASSERT_TRUE(fake.listen(DdeSocketPath(QStringLiteral("kuvtest"), QStringLiteral("Liar"))));
    QObject::connect(&fake, &QLocalServer::newConnection, &fake, [&] {
        QLocalSocket *s = fake.nextPendingConnection();
        s->write(QByteArray("\x00\x00\x00\x02ok", 6));
        s->flush();
    });
    TDdeClientConv client;
    EXPECT_FALSE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Liar")));
    EXPECT_FALSE(client.Linked());
}

TEST_F(DdeConversation, APeerOfAnotherUserGetsNoConversation)
{
    TDdeServerConv server(QStringLiteral("Private"));
    QSignalSpy opened(&server, &TDdeServerConv::Open);
    QSignalSpy macros(&server, &TDdeServerConv::ExecuteMacro);
    // Every peer looks like a program of the next user.
    server.SetPeerCheck([](qintptr fd) {
        const std::optional<uid_t> uid = DdePeerUid(fd);
        return uid && DdeAcceptsPeerUid(*uid + 1, ::getuid());
    });
    TDdeClientConv client;
    EXPECT_FALSE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Private")));
    // The refused link leaves no connection, so even an unwaited macro fails.
    EXPECT_FALSE(client.ExecuteMacro(QStringLiteral("HoldPorts"), false));
    DrainEvents();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(macros.count(), 0);
    EXPECT_EQ(server.ConversationCount(), 0);

    server.SetPeerCheck({}); // back to the same-user check alone
    EXPECT_TRUE(client.OpenLink());
}

TEST_F(DdeConversation, AProbeThatOnlyConnectsRaisesNoEvents)
{
    TDdeServerConv server(QStringLiteral("Probe"));
    QSignalSpy opened(&server, &TDdeServerConv::Open);
    QSignalSpy closed(&server, &TDdeServerConv::Close);
    // LocalSocketIsLive only connects and leaves, sending nothing.
    EXPECT_TRUE(LocalSocketIsLive(DdeSocketPath(QStringLiteral("kuvtest"), QStringLiteral("Probe"))));
    TDdeClientConv client; // a round trip after the probe
    ASSERT_TRUE(client.SetLink(QStringLiteral("kuvtest"), QStringLiteral("Probe")));
    DrainEvents();
    // The one Open is the client's, so the probe raised neither Open nor Close.
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(closed.count(), 0);
}

TEST(HandleMessages, TheWaitEndsOnTheConditionOrOnTheInstalledClock)
{
    // The installed FakeClock moves only when the test advances it.
    FakeClock clock;
    bool flag = false;
    QTimer::singleShot(0, [&] { flag = true; });
    EXPECT_TRUE(WaitHandlingMessages(1000, [&] { return flag; }));

    // Five seconds pass on the hand-driven clock while the wait handles messages.
    QTimer::singleShot(0, [&] { clock.advanceSeconds(5); });
    // The wait measures its five seconds on the fake clock, so the message advancing it by 5 s
    // ends the wait with false at exactly 5000 ms.
    const QDateTime start = clock.utcNow();
    EXPECT_FALSE(WaitHandlingMessages(5000, [] { return false; }));
    EXPECT_EQ(start.msecsTo(clock.utcNow()), 5000);
    // 4999 ms is one short of the 5000 ms wait; the last 1 ms comes from a timer 20 ms later in
    // real time, which clears flag first.
    QTimer::singleShot(0, [&] { clock.advance(4999); });
    QTimer::singleShot(20, [&] {
        flag = false;
        clock.advance(1);
    });
    // With no condition, the wait runs out its full time and returns true.
    EXPECT_TRUE(WaitHandlingMessages(5000));
    EXPECT_FALSE(flag) << "not before the full time";
}

} // namespace
