// The open interface's lines: each built line as it goes on the wire, read back as the engine and
// the clients read it, and malformed lines read as the engine has always read them.
#include "OiLines.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using OiLines::TCommand;
using OiLines::TTransport;

// The builders pad the watchdog minutes to two digits (5 gives "05", 120 stays "120") and add the
// id after a blank only when one is given. Field alarms get the kind "02" and system alarms "00"
// before their comma-joined fields, with empty fields kept. The taken reply is a bare "OK" without
// a number, or the number padded to four digits or left as it is.
TEST(OiLines, EachBuiltLineIsTheLineOnTheWire)
{
    struct Case {
        QString built;
        const char *wire;
    };
    const Case cases[] = {
        {OiLines::FieldAlarmLine({"0001", "01", "A", "1", "Test text"}), "[KUV RCVALARM 02,0001,01,A,1,Test text]"},
        {OiLines::FieldAlarmLine({"12", "99", "A"}), "[KUV RCVALARM 02,12,99,A]"},
        {OiLines::FieldAlarmLine({"1234", "05", "0", "", "7", "pumps"}), "[KUV RCVALARM 02,1234,05,0,,7,pumps]"},
        {OiLines::SystemAlarmLine("9999091"), "[KUV RCVALARM 00,9999091]"},
        {OiLines::WatchdogLine(5), "[KUV WD 05]"},
        {OiLines::WatchdogLine(30), "[KUV WD 30]"},
        {OiLines::WatchdogLine(120), "[KUV WD 120]"},
        {OiLines::WatchdogLine(9, 3), "[KUV WD 09 3]"},
        {OiLines::GetDbLine(7), "[KUV GETDB 7]"},
        {OiLines::SyncDbLine(12), "[KUV SYNCDB 12]"},
        {OiLines::OutputLine("A.01", 3, 0, 1), "[KUV OUTPUT A.01,3,0,1]"},
        {OiLines::SettingLine(TCommand::SetIp, "KUVLOGS", "1"), "[KUV SETIP KUVLOGS 1]"},
        {OiLines::SettingLine(TCommand::SetDde, "APP", "KuvOi"), "[KUV SETDDE APP KuvOi]"},
        {OiLines::LogstatLine("015,\"x\",\"\""), "[KUV LOGSTAT 015,\"x\",\"\"]"},
        {OiLines::AlarmTakenReply(false, 12, true), "OK"},
        {OiLines::AlarmTakenReply(true, 12, true), "OK 0012"},
        {OiLines::AlarmTakenReply(true, 12, false), "OK 12"},
        {OiLines::Prefix(TCommand::Alarm), "[Alarm:"},
        {OiLines::Prefix(TCommand::Registratie), "[Registratie:"},
        {OiLines::Prefix(TCommand::None), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.built, QString::fromLatin1(c.wire));
}

TEST(OiLines, BuiltLinesReadBackAsTheyWereBuilt)
{
    // The alarm is recognised over both transports, and AlarmMessage returns the text between
    // "[KUV RCVALARM " and "]", keeping the "02" kind.
    const QString alarm = OiLines::FieldAlarmLine({"0001", "01", "A", "1", "Test text"});
    EXPECT_EQ(OiLines::Command(alarm, TTransport::Tcp), TCommand::RcvAlarm);
    EXPECT_EQ(OiLines::Command(alarm, TTransport::Dde), TCommand::RcvAlarm);
    EXPECT_EQ(OiLines::AlarmMessage(alarm, TCommand::RcvAlarm), "02,0001,01,A,1,Test text");
    EXPECT_TRUE(OiLines::IsAlarmLine(alarm));
    EXPECT_TRUE(OiLines::IsFieldAlarmLine(alarm));
    // A system alarm line, kind "00", is an alarm line but not a field alarm line.
    const QString system = OiLines::SystemAlarmLine("9999081");
    EXPECT_TRUE(OiLines::IsAlarmLine(system));
    EXPECT_FALSE(OiLines::IsFieldAlarmLine(system));
    EXPECT_EQ(OiLines::AlarmMessage(system, TCommand::RcvAlarm), "00,9999081");

    // Each id from 0 to 9 survives the round trip next to the minutes.
    for (const int id : {0, 3, 9}) {
        const QString wd = OiLines::WatchdogLine(9, id);
        EXPECT_EQ(OiLines::Command(wd, TTransport::Tcp), TCommand::Wd);
        const OiLines::TWatchdogArgs args = OiLines::WatchdogArgs(wd, TTransport::Tcp);
        EXPECT_EQ(args.minutes, 9) << wd.toStdString();
        EXPECT_EQ(args.id, id) << wd.toStdString();
    }
    // Over DDE only the minutes are read back.
    EXPECT_EQ(OiLines::WatchdogArgs(OiLines::WatchdogLine(30), TTransport::Dde).minutes, 30);

    EXPECT_EQ(OiLines::Command(OiLines::GetDbLine(7), TTransport::Tcp), TCommand::GetDb);
    EXPECT_EQ(OiLines::OutputListId(OiLines::GetDbLine(7), TCommand::GetDb), 7);
    EXPECT_EQ(OiLines::Command(OiLines::SyncDbLine(12), TTransport::Tcp), TCommand::SyncDb);
    EXPECT_EQ(OiLines::OutputListId(OiLines::SyncDbLine(12), TCommand::SyncDb), 12);
    EXPECT_TRUE(OiLines::StartsWith(OiLines::SyncDbLine(12), TCommand::SyncDb));

    // SettingArgs upper-cases the key and trims the value: "kuvlogs" and " 1 " come back as
    // "KUVLOGS" and "1".
    const OiLines::TSettingArgs setting =
        OiLines::SettingArgs(OiLines::SettingLine(TCommand::SetIp, "kuvlogs", " 1 "), TCommand::SetIp);
    EXPECT_EQ(setting.key, "KUVLOGS");
    EXPECT_EQ(setting.value, "1");

    const QString output = OiLines::OutputLine("A.01", 3, 250, 1);
    EXPECT_TRUE(OiLines::StartsWith(output, TCommand::Output));
    // The comma-separated list between the command word and "]" is split into the output fields.
    EXPECT_EQ(OiLines::OutputFields(output), QStringList({"A.01", "3", "250", "1"}));
    EXPECT_TRUE(OiLines::StartsWith(OiLines::LogstatLine("1"), TCommand::Logstat));
}

// Which command the engine takes a line for, over each transport.
TEST(OiLines, TheEngineFindsTheFirstCommandItKnowsAnywhereInTheLine)
{
    struct Case {
        const char *line;
        TCommand tcp;
        TCommand dde;
    };
    // The command word needs its trailing blank and matches case-sensitively. RCVACCEPT, GETDB,
    // SYNCDB and SETIP count only over TCP, SETDDE and Registratie only over DDE, Alarm and WD
    // over both, and OUTPUT over neither. The commands are tried in a fixed order and the first
    // one found anywhere in the line wins, whatever its place. So "[KUV WD 5][Alarm:…]" reads as
    // Alarm, and over DDE the RCVACCEPT part is skipped for the RCVALARM that follows it.
    const Case cases[] = {
        {"hello", TCommand::None, TCommand::None},
        {"", TCommand::None, TCommand::None},
        {"[KUV RCVALARM", TCommand::None, TCommand::None}, // no blank after the word
        {"[kuv wd 5]", TCommand::None, TCommand::None},
        {"[Alarm:1234,05,A]", TCommand::Alarm, TCommand::Alarm},
        {"[KUV RCVACCEPT 0201]", TCommand::RcvAccept, TCommand::None},
        {"[KUV GETDB 3]", TCommand::GetDb, TCommand::None},
        {"[KUV SYNCDB 3]", TCommand::SyncDb, TCommand::None},
        {"[KUV SETIP KUVLOGS 1]", TCommand::SetIp, TCommand::None},
        {"[KUV SETDDE APP x]", TCommand::None, TCommand::SetDde},
        {"[Registratie:a,b,c]", TCommand::None, TCommand::Registratie},
        {"[KUV OUTPUT 1,3,0,1]", TCommand::None, TCommand::None},
        {"xx[KUV WD 5]", TCommand::Wd, TCommand::Wd},
        {"[KUV RCVACCEPT 0201][KUV RCVALARM 02,1,2,A]", TCommand::RcvAccept, TCommand::RcvAlarm},
        {"[KUV WD 5][Alarm:1,2,A]", TCommand::Alarm, TCommand::Alarm},
        {"[KUV SYNCDB 1][KUV GETDB 1]", TCommand::GetDb, TCommand::None},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OiLines::Command(QString::fromLatin1(c.line), TTransport::Tcp), c.tcp) << c.line;
        EXPECT_EQ(OiLines::Command(QString::fromLatin1(c.line), TTransport::Dde), c.dde) << c.line;
    }
}

// The watchdog's arguments are read at fixed places from the line's start (nothing there reads as 0,
// a stray character as -1); minutes below 1 are answered "NAK" by the engine, an id outside 0 to 9 counts as 0 there.
TEST(OiLines, MalformedWatchdogLinesReadAsTheEngineReadsThem)
{
    struct Case {
        const char *line;
        TTransport transport;
        int minutes;
        int id;
    };
    // Over TCP the minutes end at a blank or the "]", and what follows a blank is the id. So "[KUV
    // WD 5]" and the unclosed "[KUV WD 5" give id 0, "[KUV WD 5 3" gives id 3, and a "]" or
    // letters after that blank read as -1.
    const Case cases[] = {
        {"[KUV WD 5]", TTransport::Tcp, 5, 0},      {"[KUV WD ]", TTransport::Tcp, 0, 0},
        {"[KUV WD  5]", TTransport::Tcp, 0, 5}, // a second blank ends the minutes before they begin
        {"[KUV WD x5]", TTransport::Tcp, -1, 0},    {"[KUV WD 5 ]", TTransport::Tcp, 5, -1},
        {"[KUV WD 5 abc]", TTransport::Tcp, 5, -1}, {"[KUV WD 5 3", TTransport::Tcp, 5, 3},
        {"[KUV WD 5", TTransport::Tcp, 5, 0},       {"[KUV WD", TTransport::Tcp, 0, 0},
        {"xx[KUV WD 5]", TTransport::Tcp, -1, 5}, // the places count from the line's start
        {"[KUV WD 5 3]", TTransport::Dde, -1, 0}, // over DDE the minutes run to the ']'
        {"[KUV WD 12]", TTransport::Dde, 12, 0},
    };
    for (const Case &c : cases) {
        const OiLines::TWatchdogArgs args = OiLines::WatchdogArgs(QString::fromLatin1(c.line), c.transport);
        EXPECT_EQ(args.minutes, c.minutes) << c.line;
        EXPECT_EQ(args.id, c.id) << c.line;
    }
}

TEST(OiLines, MalformedArgumentsReadAsTheEngineReadsThem)
{
    // A list id that is not a number, or is missing, reads as -1. Only the first number counts ("4
    // 5" gives 4), and a missing "]" does no harm.
    EXPECT_EQ(OiLines::OutputListId("[KUV GETDB abc]", TCommand::GetDb), -1);
    EXPECT_EQ(OiLines::OutputListId("[KUV GETDB ]", TCommand::GetDb), -1);
    EXPECT_EQ(OiLines::OutputListId("[KUV GETDB 4 5]", TCommand::GetDb), 4);
    EXPECT_EQ(OiLines::OutputListId("[KUV SYNCDB 12", TCommand::SyncDb), 12);

    // An Alarm line gets the kind "00" put before its fields. For RCVALARM the command text and
    // the closing brackets are taken out, but text in front of it, here "xx", stays.
    EXPECT_EQ(OiLines::AlarmMessage("[Alarm:1234,05,A]", TCommand::Alarm), "00,1234,05,A");
    EXPECT_EQ(OiLines::AlarmMessage("xx[KUV RCVALARM 02,1,2,A]]", TCommand::RcvAlarm), "xx02,1,2,A");
    EXPECT_EQ(OiLines::AlarmMessage("[KUV RCVALARM ]", TCommand::RcvAlarm), "");
    // AcceptText turns each "]" into a blank, so "0201]" gives "0201 " and "02]01]" gives "02 01
    // ".
    EXPECT_EQ(OiLines::AcceptText("[KUV RCVACCEPT 0201]"), "0201 ");
    EXPECT_EQ(OiLines::AcceptText("[KUV RCVACCEPT 02]01]"), "02 01 ");

    // Without a value the key is still read and upper-cased, and the value is empty.
    const OiLines::TSettingArgs noValue = OiLines::SettingArgs("[KUV SETIP kuvlogs]", TCommand::SetIp);
    EXPECT_EQ(noValue.key, "KUVLOGS");
    EXPECT_EQ(noValue.value, "");
    // The key ends at the first blank after it. The value is trimmed at both ends but keeps its
    // inner blank.
    const OiLines::TSettingArgs spaced = OiLines::SettingArgs("[KUV SETDDE APP  My App ]", TCommand::SetDde);
    EXPECT_EQ(spaced.key, "APP");
    EXPECT_EQ(spaced.value, "My App");

    // A registration with two parts leaves the item empty.
    const OiLines::TRegistration twoParts = OiLines::RegistrationArgs("[Registratie:App,Topic]");
    EXPECT_EQ(twoParts.application, "App");
    EXPECT_EQ(twoParts.topic, "Topic");
    EXPECT_EQ(twoParts.item, "");
}

TEST(OiLines, TheClientsTellRepliesAlarmsAndOutputFields)
{
    struct ReplyCase {
        const char *line;
        bool reply;
    };
    // Only the upper-case words OK, NAK and ERROR at the very start of the line count as replies,
    // alone or followed by more, as in "OK 0012"; "ok" and " OK" do not.
    const ReplyCase replies[] = {{"OK", true},    {"OK 0012", true}, {"NAK", true},
                                 {"ERROR", true}, {"", false},       {"[KUV OUTPUT 1,3,0,1]", false},
                                 {"ok", false},   {" OK", false}};
    for (const ReplyCase &c : replies)
        EXPECT_EQ(OiLines::IsReply(QString::fromLatin1(c.line)), c.reply) << c.line;

    // Unlike Command, IsAlarmLine needs the command at the start of the line and needs its blank.
    EXPECT_FALSE(OiLines::IsAlarmLine("x[KUV RCVALARM 02,1,2,A]"));
    EXPECT_FALSE(OiLines::IsAlarmLine("[KUV RCVALARM"));
    // No text starts with the None command, not even text that is there.
    EXPECT_FALSE(OiLines::StartsWith("anything", TCommand::None));

    struct FieldCase {
        const char *line;
        QStringList fields;
    };
    // An empty list gives one empty field. Text after "]" is ignored, a missing "]" does no harm,
    // and only the first nine fields are kept, so eleven become nine.
    const FieldCase fields[] = {
        {"[KUV OUTPUT a,b]", {"a", "b"}},
        {"[KUV OUTPUT ]", {""}},
        {"[KUV OUTPUT 1,3,0,1] trailing", {"1", "3", "0", "1"}},
        {"[KUV OUTPUT 1,3,0,1", {"1", "3", "0", "1"}},
        {"[KUV OUTPUT 1,2,3,4,5,6,7,8,9,10,11]", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const FieldCase &c : fields)
        EXPECT_EQ(OiLines::OutputFields(QString::fromLatin1(c.line)), c.fields) << c.line;
}

} // namespace
