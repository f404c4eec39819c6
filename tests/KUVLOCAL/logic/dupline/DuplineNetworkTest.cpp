// The simulated Dupline network: the answers to each command, the events a registration and a
// change cause, and a master that drops and comes back.
#include "DuplineNetwork.h"

#include <gtest/gtest.h>

namespace {

struct CommandCase {
    const char *name;
    const char *command;
    const char *answer; // the answer line; an "ERR" answer is matched by its start only
};

class NetworkCommands : public ::testing::TestWithParam<CommandCase> { };

// Every case starts from the same network: node 5 silenced, port 1 opened and channel 2 B3 forced
// on. So "GET 2 B3" answers "OK 1", "GET 2 B4" reads a channel never set as 0, and "FORCE 5 A1 1"
// is refused because node 5 is absent.
TEST_P(NetworkCommands, AnswerEachCommandAsTheDriverExpects)
{
    const CommandCase &c = GetParam();
    TDuplineNetwork net;
    net.Control(QStringLiteral("node 5 off"));
    // If OPEN failed, every ERR case after it would pass for the wrong reason, so the test stops
    // here instead.
    ASSERT_EQ(net.Command("OPEN 1").value(0), QByteArray("OK"));
    net.Command("FORCE 2 B3 1");
    // value(0) gives an empty array when no line comes back, so a missing answer fails either
    // comparison instead of reading past the list.
    const QByteArray answer = net.Command(c.command).value(0);
    // An ERR answer is matched only by its "ERR " prefix, so the reason text after it can change
    // without breaking these cases.
    if (QByteArray(c.answer) == "ERR")
        EXPECT_TRUE(answer.startsWith("ERR ")) << answer.constData();
    else
        EXPECT_EQ(answer, QByteArray(c.answer));
}

// The lambda turns each case's name into the test's name, as in
// Protocol/NetworkCommands.AnswerEachCommandAsTheDriverExpects/AddNode17, so every name must be
// unique and usable as a test name.
INSTANTIATE_TEST_SUITE_P(
    Protocol, NetworkCommands,
    ::testing::Values(CommandCase{"SetBaud", "SETBAUD 1 9600", "OK"},
                      CommandCase{"SetBaudNoRate", "SETBAUD 1 x", "ERR"},
                      CommandCase{"OpenUnknownPort", "OPEN 3", "ERR"}, CommandCase{"Close", "CLOSE", "OK"},
                      CommandCase{"Add", "ADD 3 C5", "OK"}, CommandCase{"AddLowerCase", "ADD 3 c5", "OK"},
                      CommandCase{"AddNodeZero", "ADD 0 A1", "ERR"}, CommandCase{"AddNode17", "ADD 17 A1", "ERR"},
                      CommandCase{"AddGroupQ", "ADD 1 Q1", "ERR"}, CommandCase{"AddChannel9", "ADD 1 A9", "ERR"},
                      CommandCase{"Remove", "REMOVE 3 C5", "OK"}, CommandCase{"GetForcedOn", "GET 2 B3", "OK 1"},
                      CommandCase{"GetNeverSet", "GET 2 B4", "OK 0"},
                      CommandCase{"ForceAbsentNode", "FORCE 5 A1 1", "ERR"},
                      CommandCase{"ForceBadState", "FORCE 2 A1 x", "ERR"}, CommandCase{"Unknown", "HELLO", "ERR"},
                      CommandCase{"MissingArgument", "ADD 3", "ERR"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DuplineNetwork, ChannelCommandsBeforeTheLinkIsOpenAreRefused)
{
    TDuplineNetwork net;
    EXPECT_TRUE(net.Command("ADD 1 A1").value(0).startsWith("ERR "));
    EXPECT_EQ(net.Command("CLOSE").value(0), QByteArray("OK")) << "closing a closed link is no error";
}

// ADD answers "OK" and then reports the channel as "DIGITAL valid node addr state". Channel 3 C5
// was set on beforehand, so it gives "DIGITAL 1 3 C5 1". Node 5 was silenced, so its channel gives
// valid 0 and state 0.
TEST(DuplineNetwork, AnAddedChannelIsReportedAtOnceAfterTheAnswer)
{
    TDuplineNetwork net;
    net.Control(QStringLiteral("node 5 off"));
    net.Control(QStringLiteral("set 3 C5 on"));
    net.Command("OPEN 1");
    EXPECT_EQ(net.Command("ADD 3 C5"), (QList<QByteArray>{"OK", "DIGITAL 1 3 C5 1"}));
    EXPECT_EQ(net.Command("ADD 3 C6"), (QList<QByteArray>{"OK", "DIGITAL 1 3 C6 0"}));
    EXPECT_EQ(net.Command("ADD 5 P8"), (QList<QByteArray>{"OK", "DIGITAL 0 5 P8 0"}))
        << "an absent node answers valid 0";
}

TEST(DuplineNetwork, ChangesAreReportedOnlyWhileTheChannelIsRegistered)
{
    TDuplineNetwork net;
    QList<QByteArray> events;
    // Event collects the lines the network sends outside a command's answer.
    net.Event = [&](const QByteArray &line) { events << line; };
    net.Command("OPEN 1");
    net.Command("ADD 4 A2");
    ASSERT_TRUE(net.Control(QStringLiteral("set 4 A2 on")));
    ASSERT_TRUE(net.Control(QStringLiteral("set 4 A2 on"))); // no change, no event
    ASSERT_TRUE(net.Control(QStringLiteral("set 4 A3 on"))); // not registered
    net.Command("REMOVE 4 A2");
    ASSERT_TRUE(net.Control(QStringLiteral("set 4 A2 off")));
    EXPECT_EQ(events, (QList<QByteArray>{"DIGITAL 1 4 A2 1"}));
    // FORCE on an unregistered channel still answers OK and changes its stored state: A3, set on
    // earlier, reads off afterwards.
    EXPECT_EQ(net.Command("FORCE 4 A3 0").value(0), QByteArray("OK"));
    EXPECT_FALSE(net.State(4, QStringLiteral("A3")));
}

// Node 7's drop reports its two registered channels in the order they were added, with valid 0 and
// state 0, and nothing for node 8. Its return reports the stored states, including a change made
// while it was silent.
TEST(DuplineNetwork, AMasterThatDropsReportsEachOfItsChannelsInvalidAndAgainWhenItComesBack)
{
    TDuplineNetwork net;
    QList<QByteArray> events;
    net.Event = [&](const QByteArray &line) { events << line; };
    net.Command("OPEN 1");
    net.Command("ADD 7 A1");
    net.Command("ADD 7 B8");
    net.Command("ADD 8 A1");
    net.Control(QStringLiteral("set 7 B8 on"));
    // The event from setting B8 is cleared, so only the drop's events are compared.
    events.clear();
    ASSERT_TRUE(net.Control(QStringLiteral("node 7 off")));
    EXPECT_EQ(events, (QList<QByteArray>{"DIGITAL 0 7 A1 0", "DIGITAL 0 7 B8 0"}));
    events.clear();
    ASSERT_TRUE(net.Control(QStringLiteral("set 7 A1 on"))); // changes on a silent master are not heard
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(net.Control(QStringLiteral("node 7 on")));
    EXPECT_EQ(events, (QList<QByteArray>{"DIGITAL 1 7 A1 1", "DIGITAL 1 7 B8 1"}));
}

// After CLOSE and a new OPEN, the earlier ADD no longer holds, so a change on 2 A1 raises no
// event.
TEST(DuplineNetwork, ClosingForgetsTheRegistrations)
{
    TDuplineNetwork net;
    QList<QByteArray> events;
    net.Event = [&](const QByteArray &line) { events << line; };
    net.Command("OPEN 1");
    net.Command("ADD 2 A1");
    net.Command("CLOSE");
    net.Command("OPEN 1");
    net.Control(QStringLiteral("set 2 A1 on"));
    EXPECT_TRUE(events.isEmpty());
}

// The driver goes away: the link is closed and the registrations gone, the channels keep their
// state, and a registration on the new link reports a channel that changed meanwhile.
TEST(DuplineNetwork, ADriverThatGoesForgetsTheLinkButNotTheChannels)
{
    TDuplineNetwork net;
    QList<QByteArray> events;
    net.Event = [&](const QByteArray &line) { events << line; };
    net.Command("OPEN 1");
    net.Command("ADD 2 A1");
    // DriverGone closes the link and drops registrations but keeps channel state, so the ADD on
    // the new link reports the state 1 set while nothing was registered.
    net.DriverGone();
    EXPECT_FALSE(net.IsOpen());
    EXPECT_FALSE(net.Registered(2, QStringLiteral("A1")));
    net.Control(QStringLiteral("set 2 A1 on"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(net.Command("ADD 2 A1").value(0).startsWith("ERR ")) << "not open";
    net.Command("OPEN 1");
    EXPECT_EQ(net.Command("ADD 2 A1"), QList<QByteArray>({"OK", "DIGITAL 1 2 A1 1"}));
}

TEST(DuplineNetwork, ControlLinesThatAreNotUnderstoodAreRefused)
{
    TDuplineNetwork net;
    // Each line is refused: nodes 0 and 17, a state word other than on or off, group Z, a set
    // without a state, port 0 and an unknown verb.
    for (const char *line : {"node 0 off", "node 17 on", "node 3 maybe", "set 3 Z1 on", "set 3 A1", "port 0", "hello"})
        EXPECT_FALSE(net.Control(QString::fromLatin1(line))) << line;
    // After "port 4", OPEN 4 answers OK.
    EXPECT_TRUE(net.Control(QStringLiteral("port 4")));
    EXPECT_EQ(net.Command("OPEN 4").value(0), QByteArray("OK"));
}

} // namespace
