// The open interface: its command lines and replies over TCP and DDE, the output lists, the
// settings, the logbook lines to the clients and the reading of lines from the sockets.
#include "CommFixture.h"
#include "OiLines.h"
#include "TvxTimer.h"

#include "HeldWriteLock.h"
#include "TxtFile.h"
#include "dde/DdeLink.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeServerConv.h"

#include <QProcess>
#include <QTcpSocket>

namespace {

class OpenInterfaceTest : public CommFixture {
protected:
    void Create(const TFieldValues<Tbl::dde> &dde = {{Tbl::dde::LB_Callback, true}})
    {
        if (!dde.empty())
            DdeRow(dde);
        MakeHub();
        hub->FormCreate();
        DrainEvents();
        alarms.clear();
    }
    QVariant DdeField(const TTableField<Tbl::dde> &field)
    {
        TTableOf<Tbl::dde> t(&data->Database());
        t.open();
        t.first();
        return t.fieldByName(field).value();
    }
    QString Send(QTcpSocket &s, const QByteArray &bytes, int replies)
    {
        s.write(bytes);
        return QString::fromLatin1(ReadReplies(s, replies));
    }
};

TEST_F(OpenInterfaceTest, EachCommandLineGetsItsReply)
{
    Create();
    struct Case {
        QString line;
        int alarmResult;
        bool accept;
        QString reply;
        QString passed; // what reached the alarm processing, acceptance or watchdog
    } cases[] = {
        {"[KUV RCVALARM 02,1234,05,A]", 1, true, "OK 0042", "02,1234,05,A"},
        {"[KUV RCVALARM 02,1234,05,A]", 0, true, "NAK", "02,1234,05,A"},
        {"[Alarm:1234051]", 1, true, "OK 42", "00,1234051"},
        {"xx[Alarm:12]34051]", 0, true, "NAK", "xx00,1234051"},
        {"[KUV RCVACCEPT 0412X]", 1, true, "OK", "0412X "},
        {"[KUV RCVACCEPT 0412X]", 1, false, "NAK", "0412X "},
        {"[KUV WD 09 3]", 1, true, "OK", "9/3"},
        {"[KUV WD 09]", 1, true, "OK", "9/0"},
        {"[KUV WD 15", 1, true, "OK", "15/0"},
        {"[KUV WD 0]", 1, true, "NAK", ""},
        {"[KUV WD x1]", 1, true, "NAK", ""},
        {"[XYZ]", 1, true, "", ""},
        {"", 1, true, "", ""},
    };
    for (const Case &c : cases) {
        alarms.clear();
        accepts.clear();
        kicks.clear();
        alarmResult = c.alarmResult;
        acceptResult = c.accept;
        EXPECT_EQ(hub->HandleOICommand(c.line, nullptr), c.reply) << c.line.toStdString();
        const QStringList passed = alarms + accepts + kicks;
        EXPECT_EQ(passed.join("|"), c.passed) << c.line.toStdString();
    }
}

TEST_F(OpenInterfaceTest, WithoutTheLogbookCallbackAnAcceptedAlarmIsPlainOK)
{
    Create({{Tbl::dde::LB_Callback, false}});
    EXPECT_EQ(hub->HandleOICommand("[KUV RCVALARM 02,1234,05,A]", nullptr), "OK");
    EXPECT_EQ(hub->HandleOICommand("[Alarm:1234051]", nullptr), "OK");
}

TEST_F(OpenInterfaceTest, SettingsAreCheckedAndStored)
{
    Create({{Tbl::dde::LB_Callback, false}, {Tbl::dde::Application, "old"}});
    struct Case {
        QString line;
        bool dde;
        QString reply;
        TTableField<Tbl::dde> field;
        QVariant value;
    } cases[] = {
        {"[KUV SETIP KUVLOGS 2]", false, "ERROR", Tbl::dde::LB_Callback, false},
        {"[KUV SETIP kuvlogs 1]", false, "OK", Tbl::dde::LB_Callback, true},
        {"[KUV SETIP APP x]", false, "ERROR", Tbl::dde::Application, "old"},
        {"[KUV SETDDE APP x]", true, "OK", Tbl::dde::Application, "x"},
        {"[KUV SETDDE TOPIC  the topic ]", true, "OK", Tbl::dde::Topic, "the topic"},
        {"[KUV SETIP KUVSENDS 1]", false, "OK", Tbl::dde::SendToYours, true},
        {"[KUV SETDDE KUVSENDVNR 1]", true, "OK", Tbl::dde::sendVNR, true},
        {"[KUV SETIP KUVPROCS 0]", false, "OK", Tbl::dde::ProcesAlarm, false},
        {"[KUV SETIP LBITEMS 4;7]", false, "OK", Tbl::dde::LB_Fields, "4;7"},
        {"[KUV SETIP NOSUCHKEY 1]", false, "ERROR", Tbl::dde::LB_Fields, "4;7"},
        // A value is stored as it is, never read as part of a statement.
        {"[KUV SETIP LBITEMS 1'); DELETE FROM dde; --]", false, "OK", Tbl::dde::LB_Fields, "1'); DELETE FROM dde; --"},
        // Too long for the field: cut to its 80 characters.
        {"[KUV SETDDE ITEM " + QString(100, 'i') + "]", true, "OK", Tbl::dde::Item, QString(80, 'i')},
    };
    for (const Case &c : cases) {
        QString reply;
        if (c.dde) {
            hub->ServExternExecuteMacro({c.line});
            reply = hub->ServExternItemText();
        } else {
            reply = hub->HandleOICommand(c.line, nullptr);
        }
        EXPECT_EQ(reply, c.reply) << c.line.toStdString();
        EXPECT_EQ(DdeField(c.field), c.value) << c.line.toStdString();
    }
    // The logbook switch and filter follow the settings.
    EXPECT_TRUE(hub->LogbookCallback());
    EXPECT_EQ(hub->LogbookFilter(), "[1][][]"); // the digit and the two semicolons
    EXPECT_TRUE(Debug()->pokes.contains("DdeDebug=set APP to: x")) << Debug()->pokes.join("\n").toStdString();
}

TEST_F(OpenInterfaceTest, WithoutAnOpenInterfaceRowSettingsFailAndOneWarningIsLogged)
{
    Create({});
    EXPECT_EQ(hub->HandleOICommand("[KUV SETIP KUVLOGS 1]", nullptr), "ERROR");
    EXPECT_EQ(hub->HandleOICommand("[KUV SETIP LBITEMS 1]", nullptr), "ERROR");
    EXPECT_FALSE(hub->LogbookCallback());
    EXPECT_FALSE(hub->PokeExtern("[KUV RCVALARM 02,1,1,A]"));
    EXPECT_EQ(DiagnosticsWith("dde.DB has no row"), 1);
    // Alarms still get their answer.
    EXPECT_EQ(hub->HandleOICommand("[KUV RCVALARM 02,1234,05,A]", nullptr), "OK");
}

TEST_F(OpenInterfaceTest, LogbookFilterFromTheFields)
{
    struct Case {
        QString fields;
        QString filter;
    } cases[] = {{"1,5;12", "[1][5][12]"}, {"", "[]"}, {"4;7", "[4][7]"}, {"a4 x", "[4]"}};
    Create();
    for (const Case &c : cases) {
        hub->HandleOICommand("[KUV SETIP LBITEMS " + c.fields + "]", nullptr);
        EXPECT_EQ(hub->LogbookFilter(), c.filter) << c.fields.toStdString();
    }
}

TEST_F(OpenInterfaceTest, LogbookLinesReachEveryClientThatTheFilterLetsThrough)
{
    Create({{Tbl::dde::LB_Callback, true}, {Tbl::dde::LB_Fields, "4;7"}});
    QTcpSocket *a = Connect();
    QTcpSocket *b = Connect();
    // The logbook asks first, and builds only the lines that go somewhere.
    EXPECT_FALSE(hub->TakesLogbookLine(5));
    EXPECT_TRUE(hub->TakesLogbookLine(7));
    EXPECT_TRUE(hub->TakesLogbookLine(4));
    EXPECT_FALSE(hub->SendLogbookLine("[KUV LOGSTAT kind5]", 5));
    EXPECT_FALSE(hub->SendLogbookLine("[KUV LOGSTAT kind7]", 7)); // no DDE client: false, but sent
    ASSERT_EQ(logbook.Subscriber(), hub.get()); // the logbook machine's way in
    logbook.Subscriber()->SendLogbookLine("[KUV LOGSTAT kind4]", 4);
    EXPECT_EQ(ReadReplies(*a, 2), "[KUV LOGSTAT kind7]\r\n[KUV LOGSTAT kind4]\r\n");
    EXPECT_EQ(ReadReplies(*b, 2), "[KUV LOGSTAT kind7]\r\n[KUV LOGSTAT kind4]\r\n");

    // An empty filter lets everything through; the callback off lets nothing through.
    hub->HandleOICommand("[KUV SETIP LBITEMS ]", nullptr);
    EXPECT_TRUE(hub->TakesLogbookLine(5));
    hub->SendLogbookLine("[KUV LOGSTAT kind5]", 5);
    EXPECT_EQ(ReadReplies(*b, 1), "[KUV LOGSTAT kind5]\r\n");
    hub->HandleOICommand("[KUV SETIP KUVLOGS 0]", nullptr);
    for (const int kind : {4, 5, 7})
        EXPECT_FALSE(hub->TakesLogbookLine(kind)) << kind;
    hub->SendLogbookLine("[KUV LOGSTAT off]", 5);
    DrainEvents();
    b->write("[KUV WD 5]\r");
    EXPECT_EQ(ReadReplies(*b, 1), "OK\r"); // the reply and nothing before it
}

// The lines of one logbook step: each client gets those the filter lets through, in order, in
// one write; the outside client one poke per line; a link that cannot be opened is tried once.
TEST_F(OpenInterfaceTest, TheLinesOfALogbookStepGoOutTogetherInOrderAndFiltered)
{
    Create({{Tbl::dde::LB_Callback, true},
            {Tbl::dde::LB_Fields, "4;7"},
            {Tbl::dde::Application, "other"},
            {Tbl::dde::Topic, "top"},
            {Tbl::dde::Item, "it"}});
    QTcpSocket *a = Connect();
    QTcpSocket *b = Connect();
    const QList<TLogbookLine> lines = {
        {"[KUV LOGSTAT a]", 7}, {"[KUV LOGSTAT b]", 5}, {"[KUV LOGSTAT c]", 4}, {"[KUV LOGSTAT d]", 7}};
    const QByteArray expected = "[KUV LOGSTAT a]\r\n[KUV LOGSTAT c]\r\n[KUV LOGSTAT d]\r\n";
    logbook.Subscriber()->SendLogbookLines(lines);
    EXPECT_EQ(ReadReplies(*a, 3), expected);
    EXPECT_EQ(ReadReplies(*b, 3), expected);
    EXPECT_EQ(Extern()->pokes, QStringList({"it=[KUV LOGSTAT a]", "it=[KUV LOGSTAT c]", "it=[KUV LOGSTAT d]"}));

    // The outside client cannot be reached: the clients get the lines all the same.
    Extern()->reachable = false;
    hub->ExternClientConvClose();
    Extern()->open = false;
    Extern()->pokes.clear();
    const int opens = Extern()->opens;
    hub->SendLogbookLines(lines);
    EXPECT_EQ(ReadReplies(*a, 3), expected);
    EXPECT_EQ(ReadReplies(*b, 3), expected);
    EXPECT_EQ(Extern()->opens, opens + 1);
    EXPECT_TRUE(Extern()->pokes.isEmpty());

    // Nothing that the filter lets through: nothing is written, the link is not tried.
    hub->SendLogbookLines({{"[KUV LOGSTAT e]", 5}});
    EXPECT_EQ(Extern()->opens, opens + 1);
    DrainEvents();
    b->write("[KUV WD 5]\r");
    EXPECT_EQ(ReadReplies(*b, 1), "OK\r"); // the reply and nothing before it
}

TEST_F(OpenInterfaceTest, AnOutsideDdeClientGetsLogbookLinesAndForwardedAlarms)
{
    Create({{Tbl::dde::LB_Callback, true},
            {Tbl::dde::Application, "other"},
            {Tbl::dde::Topic, "top"},
            {Tbl::dde::Item, "it"}});
    EXPECT_TRUE(hub->SendLogbookLine("[KUV LOGSTAT x]", 3));
    EXPECT_EQ(Extern()->service, "other");
    EXPECT_EQ(Extern()->topic, "top");
    EXPECT_TRUE(Extern()->pokes.contains("it=[KUV LOGSTAT x]"));
    EXPECT_TRUE(hub->PokeExtern("[KUV RCVALARM 02,1,1,A]"));
    Extern()->reachable = false;
    hub->ExternClientConvClose();
    Extern()->open = false;
    EXPECT_FALSE(hub->PokeExtern("[KUV RCVALARM 02,1,1,A]"));
}

TEST_F(OpenInterfaceTest, TheSameAlarmOverDdeIsAnsweredInTheItemAndPokedBack)
{
    Create({{Tbl::dde::LB_Callback, true},
            {Tbl::dde::Application, "other"},
            {Tbl::dde::Topic, "top"},
            {Tbl::dde::Item, "it"}});
    hub->ServExternOpen();
    hub->ServExternExecuteMacro({"[KUV RCVALARM 02,1234,05,A]", "ignored second line"});
    EXPECT_EQ(alarms, QStringList{"02,1234,05,A"});
    EXPECT_EQ(hub->ServExternItemText(), "OK 0042");
    EXPECT_TRUE(Extern()->pokes.contains("it=OK 0042"));

    // "[Alarm:" answers to the registered item.
    hub->ServExternExecuteMacro({"[Registratie:app2,topic2,item2]"});
    EXPECT_EQ(hub->RegistrationItem(), "item2");
    EXPECT_EQ(Extern()->service, "app2");
    EXPECT_EQ(hub->ServExternItemText(), "OK 0042"); // registration leaves the item
    hub->ServExternExecuteMacro({"[Alarm:1234051]"});
    EXPECT_EQ(hub->ServExternItemText(), "OK 42");
    EXPECT_TRUE(Extern()->pokes.contains("item2=OK 42"));

    // Over DDE the watchdog has no id: "09 3" is no number.
    hub->ServExternExecuteMacro({"[KUV WD 09 3]"});
    EXPECT_EQ(hub->ServExternItemText(), "NAK");
    hub->ServExternExecuteMacro({"[KUV WD 09]"});
    EXPECT_EQ(hub->ServExternItemText(), "OK");
    EXPECT_EQ(kicks, QStringList{"9/0"});
    // Unknown and TCP-only lines change nothing.
    hub->ServExternExecuteMacro({"[KUV GETDB 3]"});
    EXPECT_EQ(hub->ServExternItemText(), "OK");
    hub->ServExternClose();
    EXPECT_FALSE(hub->ServExternConnected());
    EXPECT_FALSE(Extern()->IsOpen());
}

class OutputsTest : public OpenInterfaceTest {
protected:
    void SetUp() override
    {
        OpenInterfaceTest::SetUp();
        // Monday 10:30 local: bit 10 of WeekHoursD1.
        Output("A1", 3, 3, 0, 1, 1u << 10); // week-hour output, allowed now
        Output("A2", 3, 3, 0, 1, ~(1u << 10) & 0xFFFFFF); // week-hour output, not allowed now
        Output("B1", 3, 1, 7, 1, 0, 0); // a pulse output, changed
        Output("C1", 2, 0, 0, 1, 0, 1); // another interface
    }
    void Output(const QString &address, int localId, int type, int pulse, int state, quint32 monday,
                int synchronised = 1)
    {
        Insert<Tbl::Outputs>({{Tbl::Outputs::Address, address},
                              {Tbl::Outputs::LocalID, localId},
                              {Tbl::Outputs::Type, type},
                              {Tbl::Outputs::PulseDelay, pulse},
                              {Tbl::Outputs::State, state},
                              {Tbl::Outputs::Synchonized, synchronised},
                              {Tbl::Outputs::WeekHoursD1, qint64(monday)},
                              {Tbl::Outputs::WeekHoursD2, 0}});
    }
    // The output's State and Synchonized.
    std::pair<int, int> Row(const QString &address)
    {
        TTableOf<Tbl::Outputs> t(&data->Database());
        t.open();
        EXPECT_TRUE(t.locate(Tbl::Outputs::Address, {address}));
        return {t.fieldByName(Tbl::Outputs::State).asInteger(), t.fieldByName(Tbl::Outputs::Synchonized).asInteger()};
    }
};

TEST_F(OutputsTest, GetDbListsTheInterfacesOutputsAndSwitchesOffWeekHoursOutsideTheirHours)
{
    Create();
    QTcpSocket *s = Connect();
    EXPECT_EQ(Send(*s, "[KUV GETDB 3]\r", 4),
              "[KUV OUTPUT A1,3,0,1]\r[KUV OUTPUT A2,3,0,0]\r[KUV OUTPUT B1,1,7,1]\rOK\r");
    EXPECT_EQ(Row("A2"), std::make_pair(0, 0));
    EXPECT_EQ(Row("A1"), std::make_pair(1, 1));
    EXPECT_EQ(Send(*s, "[KUV GETDB 9]\r", 1), "OK\r");
}

TEST_F(OutputsTest, SyncDbSendsOnlyChangedOutputsAndMarksThemSynchronised)
{
    Create();
    QTcpSocket *s = Connect();
    EXPECT_EQ(Send(*s, "[KUV SYNCDB 3]\r", 3), "[KUV OUTPUT A2,3,0,0]\r[KUV OUTPUT B1,1,7,1]\rOK\r");
    EXPECT_EQ(Row("A2"), std::make_pair(0, 1));
    EXPECT_EQ(Row("B1"), std::make_pair(0, 1)); // a pulse goes back to 0
    EXPECT_EQ(Send(*s, "[KUV SYNCDB 3]\r", 1), "OK\r");
    EXPECT_EQ(DiagnosticsWith("IP Received: [KUV SYNCDB"), 0);
    EXPECT_EQ(DiagnosticsWith("Send: [KUV OUTPUT B1,1,7,1]"), 1);
}

// ---- Reading lines from the sockets ----

TEST_F(OpenInterfaceTest, TwoLinesInOneReadAreAnsweredInOrder)
{
    Create();
    QTcpSocket *s = Connect();
    EXPECT_EQ(Send(*s, "[KUV WD 09]\r[XYZ]\r", 2), "OK\r\r");
    EXPECT_EQ(DiagnosticsWith("OI refused (unknown) from 127.0.0.1: [XYZ]"), 1);
}

// A client that sends a stream of lines the engine refuses writes the first of each minute in full
// and the rest as one count with its address, also for lines handled after it went; the log no
// longer rolls over with every few thousand of them. A line of no command is no "IP Received" line.
TEST_F(OpenInterfaceTest, RefusedLinesOfAClientAreLoggedInSummaryWithItsAddress)
{
    Create();
    QTcpSocket *s = Connect();
    QByteArray junk;
    for (int i = 0; i < 500; ++i)
        junk += "[XYZ " + QByteArray::number(i) + "]\r";
    EXPECT_EQ(Send(*s, junk, 500), QByteArray(500, '\r'));
    EXPECT_EQ(DiagnosticsWith("OI refused (unknown) from 127.0.0.1: [XYZ 0]"), 1);
    EXPECT_EQ(DiagnosticsWith("OI refused (unknown)"), 1);
    EXPECT_EQ(DiagnosticsWith("IP Received: [XYZ"), 0);
    // The minute ends: its count is written, with the last line refused.
    clock.advanceSeconds(61);
    ASSERT_TRUE(hub->RefusalTimer().Enabled());
    hub->RefusalTimer().Tick();
    EXPECT_FALSE(hub->RefusalTimer().Enabled()); // nothing left to count
    EXPECT_EQ(DiagnosticsWith("OI refused from 127.0.0.1: 499 more lines since"), 1);
    EXPECT_EQ(DiagnosticsWith("(last (unknown): [XYZ 499])"), 1);
    // A client that sends and leaves at once: its lines are still handled, and logged with its address.
    QTcpSocket *gone = Connect();
    gone->write("[XYZ gone]\r");
    gone->flush();
    gone->disconnectFromHost();
    QElapsedTimer t;
    t.start();
    while (DiagnosticsWith("[XYZ gone]") == 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(DiagnosticsWith("OI refused (unknown) from 127.0.0.1: [XYZ gone]"), 1);
}

TEST_F(OpenInterfaceTest, ALineSplitAtEveryByteIsJoined)
{
    Create();
    QTcpSocket *s = Connect();
    const QByteArray line = "[KUV RCVALARM 02,1234,05,A]\r\n";
    for (int cut = 1; cut < line.size(); ++cut) {
        alarms.clear();
        s->write(line.left(cut));
        s->flush();
        // The first part is read alone before the rest is sent.
        for (int i = 0; i < 5; ++i)
            DrainEvents();
        EXPECT_TRUE(alarms.isEmpty() || cut >= line.size() - 1) << cut;
        s->write(line.mid(cut));
        EXPECT_EQ(ReadReplies(*s, 1), "OK 0042\r") << cut;
        EXPECT_EQ(alarms, QStringList{"02,1234,05,A"}) << cut;
    }
}

TEST_F(OpenInterfaceTest, LineEndsAndOverlongLines)
{
    Create();
    QTcpSocket *s = Connect();
    // CR LF, CR, and the LF of a pair arriving in the next read.
    EXPECT_EQ(Send(*s, "[KUV WD 1]\r\n[KUV WD 2]\r", 2), "OK\rOK\r");
    EXPECT_EQ(Send(*s, "[KUV WD 3]\r", 1), "OK\r");
    EXPECT_EQ(Send(*s, "\n[KUV WD 4]\r", 1), "OK\r");
    EXPECT_EQ(kicks, (QStringList{"1/0", "2/0", "3/0", "4/0"}));

    // A line beyond 4 KiB is refused alone, in one read or many, and the connection stays.
    const QByteArray longLine = "[KUV RCVALARM 02,1234,05,A," + QByteArray(5000, 'x') + "]";
    EXPECT_EQ(Send(*s, longLine + "\r[KUV WD 5]\r", 2), "ERROR\rOK\r");
    s->write(longLine.left(3000));
    for (int i = 0; i < 5; ++i)
        DrainEvents();
    s->write(longLine.mid(3000, 1500));
    for (int i = 0; i < 5; ++i)
        DrainEvents();
    EXPECT_EQ(Send(*s, longLine.mid(4500) + "\r[KUV WD 6]\r", 2), "ERROR\rOK\r");
    EXPECT_TRUE(alarms.filter("02,1234").isEmpty()); // the overlong alarm is never processed
    EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
    // The second refusal within the minute is counted, not written out.
    EXPECT_EQ(DiagnosticsWith("OI refused (line too long) from 127.0.0.1"), 1);
    // Exactly 4 KiB is still a line.
    const QByteArray edge = "[KUV WD 7]" + QByteArray(4096 - 10, ' ');
    EXPECT_EQ(Send(*s, edge + "\r", 1), "OK\r");

    // A long line without a command word gets the empty reply of any line the engine does not know;
    // one with a command word anywhere, even cut between two reads, is refused.
    const QByteArray noWord = QByteArray(6000, 'y');
    EXPECT_EQ(Send(*s, noWord + "\r[KUV WD 8]\r", 2), "\rOK\r");
    const QByteArray lateWord = QByteArray(4990, 'y') + "[KUV WD 9]" + QByteArray(3000, 'y');
    s->write(lateWord.left(4995));
    for (int i = 0; i < 5; ++i)
        DrainEvents();
    EXPECT_EQ(Send(*s, lateWord.mid(4995) + "\r", 1), "ERROR\r");
    EXPECT_EQ(kicks.size(), 8); // neither long line's watchdog was handled
}

// A line feed inside a line must not write a line of its own into KUVMELD.LOG.
TEST_F(OpenInterfaceTest, ALineFeedInsideALineCannotForgeALogLine)
{
    Create();
    QTcpSocket *s = Connect();
    EXPECT_EQ(Send(*s, "[XYZ\nKuvMeld;5-3-26;7:08:09;;;Einde Kuvmeld;]\r", 1), "\r");
    TTextFile log;
    log.SetFileName(env.DataDir() + "/KUVMELD.LOG");
    TLogbook writer(logbookHost, &log);
    writer.WriteDiagnosticLines();
    QFile file(log.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    int withTheLine = 0;
    for (const QByteArray &line : lines.mid(0, lines.size() - 1)) {
        EXPECT_TRUE(line.startsWith("KuvMeld;") && line.endsWith(";\r")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("KuvMeld;5-3-26;7:08:09;")) << line.toStdString();
        withTheLine += line.contains("[XYZ\\nKuvMeld;5-3-26;7:08:09;;;Einde Kuvmeld;]") ? 1 : 0;
    }
    EXPECT_EQ(lines.last(), QByteArray());
    EXPECT_EQ(withTheLine, 1); // refused as unknown (a line of no command is no "IP Received" line)
}

TEST_F(OpenInterfaceTest, SetIpLogsThePeer)
{
    Create();
    QTcpSocket *s = Connect();
    EXPECT_EQ(Send(*s, "[KUV SETIP KUVLOGS 1]\r", 1), "OK\r");
    EXPECT_EQ(DiagnosticsWith("SETIP from 127.0.0.1: [KUV SETIP KUVLOGS 1]"), 1);
    EXPECT_EQ(DiagnosticsWith("Connection from: 127.0.0.1"), 1);
}

TEST_F(OpenInterfaceTest, LinesOfOneBurstAreCommittedTogetherBeforeAnyReply)
{
    Create();
    // The alarm processing writes a buffer row for every alarm, as a real one does for an alarm
    // without a free number; each reply must find its row on disk.
    QList<bool> inTransaction;
    int n = 0;
    onAlarm = [&](const QString &m) {
        inTransaction << data->Database().inTransaction();
        TTableOf<Tbl::Meld_Buf> buf(&data->Database());
        buf.open();
        buf.insert();
        buf.fieldByName(Tbl::Meld_Buf::VolgNummer).setValue(++n);
        buf.fieldByName(Tbl::Meld_Buf::Tekst).setValue(m);
        buf.post();
    };
    QTcpSocket *a = Connect();
    QTcpSocket *b = Connect();
    a->write("[KUV RCVALARM 02,1,01,A]\r[KUV RCVALARM 02,1,02,A]\r");
    b->write("[KUV RCVALARM 02,2,01,A]\r");
    a->flush();
    b->flush();
    EXPECT_EQ(ReadReplies(*a, 2), "OK 0042\rOK 0042\r");
    EXPECT_EQ(ReadReplies(*b, 1), "OK 0042\r");
    EXPECT_EQ(inTransaction, (QList<bool>{true, true, true}));
    EXPECT_FALSE(data->Database().inTransaction());
    // Another connection sees every row.
    TDatabase other(env.DataDir());
    other.open();
    TTableOf<Tbl::Meld_Buf> buf(&other);
    buf.open();
    EXPECT_EQ(buf.recordCount(), 3);
    // Each client's lines in their order.
    EXPECT_LT(alarms.indexOf("02,1,01,A"), alarms.indexOf("02,1,02,A"));
}

// Another program holds the database longer than the lines wait for it: they get "ERROR" after that
// one wait (the answer that has a sender send a line again; "NAK" would say the alarm was delivered),
// none is handled (so none is stored and answered besides), and the same lines succeed after.
TEST_F(OpenInterfaceTest, LinesThatFindTheDatabaseHeldAreAnsweredErrorAtOnceAndSucceedAfter)
{
    adjustSetup = [](TKuvCommSetup &s) { s.intakeBusyTimeoutMs = 50; };
    Create();
    data->Database().setBusyTimeout(TKuvData::kStepBusyTimeoutMs);
    onAlarm = [&](const QString &m) {
        TTableOf<Tbl::Meld_Buf> buf(&data->Database());
        buf.open();
        buf.insert();
        buf.fieldByName(Tbl::Meld_Buf::VolgNummer).setValue(int(alarms.size()));
        buf.fieldByName(Tbl::Meld_Buf::Tekst).setValue(m);
        buf.post();
    };
    auto stored = [&] {
        TDatabase other(env.DataDir());
        other.open();
        TTableOf<Tbl::Meld_Buf> buf(&other);
        buf.open();
        return buf.recordCount();
    };
    QTcpSocket *s = Connect();
    const QByteArray lines = "[KUV RCVALARM 02,1,01,A]\r[Alarm:0001021A]\r[KUV WD 09]\r";
    {
        HeldWriteLock other(env.DataDir());
        ASSERT_TRUE(other.Held());
        QElapsedTimer waited;
        waited.start();
        for (int burst = 0; burst < 2; ++burst)
            EXPECT_EQ(Send(*s, lines, 3), "ERROR\rERROR\rERROR\r");
        hub->ServExternExecuteMacro({"[Alarm:0001031A]"});
        EXPECT_EQ(hub->ServExternItemText(), "ERROR");
        EXPECT_LT(waited.elapsed(), 5000); // one wait of the default is ten seconds
        EXPECT_TRUE(alarms.isEmpty());
        EXPECT_TRUE(kicks.isEmpty());
        EXPECT_EQ(DiagnosticsWith("OI lines refused (ERROR), the database is not free: database is locked"), 1);
    }
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(Send(*s, lines, 3), "OK 0042\rOK 42\rOK\r");
    hub->ServExternExecuteMacro({"[Alarm:0001031A]"});
    EXPECT_EQ(hub->ServExternItemText(), "OK 42");
    EXPECT_EQ(alarms, (QStringList{"02,1,01,A", "00,0001021A", "00,0001031A"}));
    EXPECT_EQ(stored(), 3);
}

TEST_F(OpenInterfaceTest, AlarmsSentJustBeforeTheClientLeavesAreStillProcessed)
{
    Create();
    QTcpSocket *s = Connect();
    s->write("[KUV RCVALARM 02,9,09,A]\r");
    s->flush();
    s->disconnectFromHost();
    QElapsedTimer t;
    t.start();
    while (alarms.isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(alarms, QStringList{"02,9,09,A"});
    DrainEvents();
    EXPECT_EQ(hub->ssOI()->ClientCount(), 0);
}

} // namespace

namespace {

// The command-line client against the server: replies, output lines, and listening.
TEST_F(OutputsTest, TheCommandLineClientPrintsEachReply)
{
    Create({{Tbl::dde::LB_Callback, true}});
    QProcess client;
    client.start(QStringLiteral(KUV_BUILD_DIR "/bin/oiclient"),
                 {"--port", QString::number(hub->ssOI()->ListeningPort()), "--listen", "--count", "1", "[KUV WD 5]",
                  "[XYZ]", "[KUV GETDB 3]", "[KUV RCVALARM 02,1234,05,A]"});
    QElapsedTimer t;
    t.start();
    bool sent = false;
    while (client.state() != QProcess::NotRunning && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Once the lines are answered, a logbook line for the listening client.
        if (!sent && alarms.size() == 1) {
            DrainEvents();
            hub->SendLogbookLine("[KUV LOGSTAT 0042]", 7);
            sent = true;
        }
    }
    ASSERT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_EQ(
        QString::fromLatin1(client.readAllStandardOutput()),
        "OK\n\n[KUV OUTPUT A1,3,0,1]\n[KUV OUTPUT A2,3,0,0]\n[KUV OUTPUT B1,1,7,1]\nOK\nOK 0042\n[KUV LOGSTAT 0042]\n");
}

TEST(OiClient, NoServerIsExitCodeOne)
{
    QProcess client;
    client.start(QStringLiteral(KUV_BUILD_DIR "/bin/oiclient"),
                 {"--port", QString::number(FreePort()), "--timeout", "2000", "[KUV WD 5]"});
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.exitCode(), 1);
}

} // namespace

namespace {

// A program of the user executes the alarm on the "ServExtern" topic and reads the item.
TEST_F(OpenInterfaceTest, TheSameAlarmOverTheDdeTopic)
{
    Create();
    ASSERT_TRUE(hub->ServExtern() && hub->ServExtern()->Serving());
    TDdeClientConv client;
    client.SetConnectMode(TDataMode::ddeManual);
    client.SetLink(DdeServiceName(), "ServExtern");
    ASSERT_TRUE(client.OpenLink());
    EXPECT_EQ(client.RequestData("ServExternItem"), "NAK"); // before any macro
    ASSERT_TRUE(client.ExecuteMacro("[KUV RCVALARM 02,1234,05,A]", true));
    EXPECT_EQ(client.RequestData("ServExternItem"), "OK 0042");
    EXPECT_EQ(alarms, QStringList{"02,1234,05,A"});
    EXPECT_TRUE(hub->ServExternConnected());
    client.CloseLink();
    QElapsedTimer t;
    t.start();
    while (hub->ServExternConnected() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(hub->ServExternConnected());
}

} // namespace

namespace {

// A client that sends many lines at once does not keep another waiting for all of them: each burst
// takes a limited number of lines of every client in turn.
TEST_F(OpenInterfaceTest, AFloodFromOneClientDoesNotStarveAnother)
{
    Create();
    QTcpSocket *flood = Connect();
    QTcpSocket *single = Connect();
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many +=
            OiLines::FieldAlarmLine({QStringLiteral("1"), QString::number(i), QStringLiteral("A")}).toLatin1() + '\r';
    flood->write(many);
    flood->flush();
    single->write("[KUV RCVALARM 02,2,99,A]\r");
    single->flush();
    // Both arrive before the first burst runs.
    QElapsedTimer t;
    t.start();
    while (hub->ssOI()->ClientCount() == 2 && alarms.isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ReadReplies(*single, 1), "OK 0042\r");
    EXPECT_EQ(ReadReplies(*flood, 200).count('\r'), 200);
    const int at = int(alarms.indexOf("02,2,99,A"));
    ASSERT_GE(at, 0);
    // In the first burst that sees it, or the next when it arrived just after one began.
    EXPECT_LE(at, 2 * TOIServerSocket::kLinesPerClientPerBurst) << "processed after " << at << " flood lines";
    for (int i = 1; i < 200; ++i)
        EXPECT_LT(alarms.indexOf(QStringLiteral("02,1,%1,A").arg(i - 1)),
                  alarms.indexOf(QStringLiteral("02,1,%1,A").arg(i)));
}

} // namespace
