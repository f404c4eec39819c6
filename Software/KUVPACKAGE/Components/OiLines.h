#pragma once
// The lines of the engine's open interface, built and read in one place: the engine's hub, the
// field interface, the open interface tool, the benches and the tests all go through here, so a
// line looks the same on the wire whoever writes it, and a line is understood alike by whoever
// reads it.
//
// A line is "[<command> <arguments>]": "[KUV RCVALARM 02,<location>,<input>,<state>...]" for a
// field alarm, "[KUV RCVALARM 00,<code>]" for a system alarm, "[KUV WD <minutes>[ <id>]]",
// "[KUV GETDB <id>]", "[KUV SYNCDB <id>]", "[KUV OUTPUT <address>,<type>,<pulse>,<state>]",
// "[KUV SETIP <key> <value>]", "[KUV SETDDE <key> <value>]", "[KUV LOGSTAT <fields>]"; over DDE
// also "[Alarm:<fields>]" and "[Registratie:<application>,<topic>,<item>]". The engine answers
// every command line with one reply: "OK" (with the logbook number when asked for), "NAK" or
// "ERROR".
//
// The engine reads a command where it finds it in the line and its arguments at fixed places
// counted from the line's start; the readers here keep that exactly, because clients in the field
// are written against it.

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

namespace OiLines {

// The command words. The line-interface device sends the first two on its serial line as well,
// without the brackets.
inline constexpr QLatin1StringView kRcvAlarm("KUV RCVALARM");
inline constexpr QLatin1StringView kRcvAccept("KUV RCVACCEPT");
inline constexpr QLatin1StringView kWd("KUV WD");
inline constexpr QLatin1StringView kGetDb("KUV GETDB");
inline constexpr QLatin1StringView kSyncDb("KUV SYNCDB");
inline constexpr QLatin1StringView kSetIp("KUV SETIP");
inline constexpr QLatin1StringView kSetDde("KUV SETDDE");
inline constexpr QLatin1StringView kOutput("KUV OUTPUT");
inline constexpr QLatin1StringView kLogstat("KUV LOGSTAT");

// The engine's replies.
inline constexpr QLatin1StringView kOk("OK");
inline constexpr QLatin1StringView kNak("NAK");
inline constexpr QLatin1StringView kError("ERROR");

// The kinds of alarm line: a field alarm (location, input, state...) and a system alarm (a code).
inline constexpr QLatin1StringView kFieldAlarm("02");
inline constexpr QLatin1StringView kSystemAlarm("00");

enum class TCommand {
    None,
    Alarm, // "[Alarm:", over DDE and TCP
    RcvAccept,
    RcvAlarm,
    Registratie, // "[Registratie:", over DDE only
    Wd,
    GetDb,
    SyncDb,
    SetIp,
    SetDde,
    Output, // engine to client
    Logstat, // engine to client
};

// How a line reached the engine: the two read some commands differently.
enum class TTransport { Tcp, Dde };

// What a command line begins with: "[KUV RCVALARM ", "[Alarm:"; empty for None.
QString Prefix(TCommand command);

// ---------------------------------------------------------------------------------------------
// Building

// "[KUV RCVALARM 02,<fields joined by commas>]": location, input, state letter, then any value,
// logbook number and text, each as given.
QString FieldAlarmLine(const QStringList &fields);
// "[KUV RCVALARM 00,<code>]": a system alarm by its code ("9999091").
QString SystemAlarmLine(const QString &code);
// "[KUV WD <minutes, at least 2 digits>]", or "[KUV WD <minutes> <id>]" for an id other than 0.
QString WatchdogLine(int minutes, int id = 0);
QString GetDbLine(int id);
QString SyncDbLine(int id);
// "[KUV OUTPUT <address>,<type>,<pulse delay>,<state>]".
QString OutputLine(const QString &address, int type, int pulseDelay, int state);
// "[KUV SETIP <key> <value>]" (command SetIp) or "[KUV SETDDE <key> <value>]" (SetDde).
QString SettingLine(TCommand command, const QString &key, const QString &value);
// "[KUV LOGSTAT <fields>]", the fields already laid out and quoted by the logbook.
QString LogstatLine(const QString &fields);
// The reply to an alarm the engine took: "OK", or with its logbook number "OK 12" ("OK 0012"
// padded to 4 digits, as the TCP clients read it).
QString AlarmTakenReply(bool withLogNumber, int logNr, bool padded);

// ---------------------------------------------------------------------------------------------
// Reading, as the engine does

// The command the line holds, looked for anywhere in the line, in the engine's order, among the
// commands the transport knows (TCP: Alarm, RcvAccept, RcvAlarm, Wd, GetDb, SyncDb, SetIp; DDE:
// Alarm, RcvAlarm, Registratie, Wd, SetDde). None for any other line.
TCommand Command(const QString &line, TTransport transport);

// The alarm message an alarm line carries for the alarm processing: RcvAlarm with its prefix and
// every ']' taken out ("02,1,2,A"); Alarm with its prefix made "00," and every ']' taken out.
QString AlarmMessage(const QString &line, TCommand command);
// The acceptance text of an RcvAccept line: its prefix taken out, every ']' made a blank.
QString AcceptText(const QString &line);

// A watchdog line's minutes (-1 when not a number) and id (0 when none). Over TCP the minutes end
// at a blank, and an id may follow it; over DDE the minutes run to the ']'.
struct TWatchdogArgs {
    int minutes = -1;
    int id = 0;
};
TWatchdogArgs WatchdogArgs(const QString &line, TTransport transport);

// The id of a GetDb or SyncDb line (-1 when not a number).
int OutputListId(const QString &line, TCommand command);

// A setting line's key (upper case) and value, for SetIp or SetDde.
struct TSettingArgs {
    QString key;
    QString value;
};
TSettingArgs SettingArgs(const QString &line, TCommand command);

// A registration line's three parts (missing ones empty).
struct TRegistration {
    QString application;
    QString topic;
    QString item;
};
TRegistration RegistrationArgs(const QString &line);

// ---------------------------------------------------------------------------------------------
// Reading, as the clients do

// Whether the line begins with the command's prefix.
bool StartsWith(const QString &line, TCommand command);
// Any alarm line ("[KUV RCVALARM "), and a field alarm ("[KUV RCVALARM 02,").
bool IsAlarmLine(const QString &line);
bool IsFieldAlarmLine(const QString &line);
// A reply of the engine: "OK...", "NAK..." or "ERROR...".
bool IsReply(const QString &line);
// The fields of an output line, after its prefix and up to the first ']', at most 9 of them (more
// are dropped): address, type, pulse delay, state.
QStringList OutputFields(const QString &line);

} // namespace OiLines
