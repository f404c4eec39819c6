/*
 * Builds and parses open-interface lines. The builders wrap a command word and its arguments in
 * brackets. The engine-side readers find the command anywhere in the line by trying kKnown in
 * order with each Prefix. They then take arguments from fixed character positions, or by removing
 * the prefix and the ']' characters. The client-side readers only test what a line begins with.
 * Numbers go through ConvertToInt, so any non-digit gives -1.
 */
#include "OiLines.h"

#include "ConvInt.h"

namespace {

constexpr QLatin1Char kComma(',');
constexpr QLatin1Char kBlank(' ');
constexpr QLatin1Char kClose(']');

// The places where the engine reads its arguments, counted from 0 at the line's start: the
// watchdog's minutes from the blank before them, an output list's id from its first character.
constexpr int kWdArgIndex = 7;
// In "[KUV GETDB 5]" the id's '5' is at index 11; in "[KUV SYNCDB 5]" it is at 12. In "[KUV WD
// 05]" index 7 is the blank.
constexpr int kGetDbArgIndex = 11;
constexpr int kSyncDbArgIndex = 12;

QString Bracketed(QLatin1StringView command, const QString &arguments)
{
    return QLatin1Char('[') + command + kBlank + arguments + kClose;
}

// AlarmLine("00", "9999091") gives "[KUV RCVALARM 00,9999091]".
QString AlarmLine(QLatin1StringView kind, const QString &rest)
{
    return Bracketed(OiLines::kRcvAlarm, kind + kComma + rest);
}

// From index start to before the first ']' (or blank, when blankEnds) after it, or to the end: the
// text and where it ended (-1 at the end of the line). The character at start is always taken.
QString ArgumentAt(const QString &line, int start, bool blankEnds, int *endIndex = nullptr)
{
    if (start >= line.size()) {
        if (endIndex)
            *endIndex = -1;
        return QString();
    }
    // The character at start is never tested, so a watchdog read starting on its blank does not
    // stop there; the blank is trimmed by the caller.
    int end = start + 1;
    while (end < line.size() && line.at(end) != kClose && !(blankEnds && line.at(end) == kBlank))
        ++end;
    if (endIndex)
        *endIndex = end < line.size() ? end : -1;
    return line.mid(start, end - start);
}

QString Without(QString text, const QString &what) { return text.remove(what); }

// One row per command the engine reads, with whether TCP and DDE accept it; Output and Logstat
// have no row.
struct TKnown {
    OiLines::TCommand command;
    bool tcp;
    bool dde;
};

// The engine's order of looking: a line that holds two commands is read as the first of them.
constexpr TKnown kKnown[] = {
    {OiLines::TCommand::Alarm, true, true},    {OiLines::TCommand::RcvAccept, true, false},
    {OiLines::TCommand::RcvAlarm, true, true}, {OiLines::TCommand::Registratie, false, true},
    {OiLines::TCommand::Wd, true, true},       {OiLines::TCommand::GetDb, true, false},
    {OiLines::TCommand::SyncDb, true, false},  {OiLines::TCommand::SetIp, true, false},
    {OiLines::TCommand::SetDde, false, true},
};

} // namespace

QString OiLines::Prefix(TCommand command)
{
    // Word commands end in a blank, so "[KUV WD " never matches inside "[KUV WDX".
    const auto open = [](QLatin1StringView word) { return QLatin1Char('[') + word + kBlank; };
    switch (command) {
    case TCommand::None: return QString();
    case TCommand::Alarm: return QStringLiteral("[Alarm:");
    case TCommand::RcvAccept: return open(kRcvAccept);
    case TCommand::RcvAlarm: return open(kRcvAlarm);
    case TCommand::Registratie: return QStringLiteral("[Registratie:");
    case TCommand::Wd: return open(kWd);
    case TCommand::GetDb: return open(kGetDb);
    case TCommand::SyncDb: return open(kSyncDb);
    case TCommand::SetIp: return open(kSetIp);
    case TCommand::SetDde: return open(kSetDde);
    case TCommand::Output: return open(kOutput);
    case TCommand::Logstat: return open(kLogstat);
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Building

QString OiLines::FieldAlarmLine(const QStringList &fields) { return AlarmLine(kFieldAlarm, fields.join(kComma)); }

QString OiLines::SystemAlarmLine(const QString &code) { return AlarmLine(kSystemAlarm, code); }

QString OiLines::WatchdogLine(int minutes, int id)
{
    // Minutes are padded to two digits: 5 gives "05", 120 stays "120".
    QString arguments = QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'));
    // An id of 0 is left out, which a reader takes back as the default id 0.
    if (id != 0)
        arguments += kBlank + QString::number(id);
    return Bracketed(kWd, arguments);
}

QString OiLines::GetDbLine(int id) { return Bracketed(kGetDb, QString::number(id)); }

QString OiLines::SyncDbLine(int id) { return Bracketed(kSyncDb, QString::number(id)); }

QString OiLines::OutputLine(const QString &address, int type, int pulseDelay, int state)
{
    return Bracketed(kOutput,
                     address + kComma + QString::number(type) + kComma + QString::number(pulseDelay) + kComma +
                         QString::number(state));
}

QString OiLines::SettingLine(TCommand command, const QString &key, const QString &value)
{
    // Any command other than SetDde builds a SETIP line.
    return Bracketed(command == TCommand::SetDde ? kSetDde : kSetIp, key + kBlank + value);
}

QString OiLines::LogstatLine(const QString &fields) { return Bracketed(kLogstat, fields); }

QString OiLines::AlarmTakenReply(bool withLogNumber, int logNr, bool padded)
{
    if (!withLogNumber)
        return kOk;
    return kOk + kBlank + (padded ? QStringLiteral("%1").arg(logNr, 4, 10, QLatin1Char('0')) : QString::number(logNr));
}

// ---------------------------------------------------------------------------------------------
// Reading, as the engine does

OiLines::TCommand OiLines::Command(const QString &line, TTransport transport)
{
    for (const TKnown &k : kKnown) {
        // Commands the transport does not know are skipped, so over DDE a SETIP line gives None.
        if (!(transport == TTransport::Tcp ? k.tcp : k.dde))
            continue;
        // contains, not startsWith: text may precede the bracket, and the first matching row wins,
        // so a line holding both "[Alarm:" and "[KUV WD " reads as Alarm.
        if (line.contains(Prefix(k.command)))
            return k.command;
    }
    return TCommand::None;
}

QString OiLines::AlarmMessage(const QString &line, TCommand command)
{
    QString message = line;
    if (command == TCommand::Alarm)
        message.replace(Prefix(TCommand::Alarm), kSystemAlarm + kComma);
    else
        message.remove(Prefix(TCommand::RcvAlarm));
    message.remove(kClose);
    return message;
}

QString OiLines::AcceptText(const QString &line)
{
    QString text = Without(line, Prefix(TCommand::RcvAccept));
    // Example: "[KUV RCVACCEPT 12]" becomes "12 ", with the trailing blank kept.
    text.replace(kClose, kBlank);
    return text;
}

OiLines::TWatchdogArgs OiLines::WatchdogArgs(const QString &line, TTransport transport)
{
    TWatchdogArgs args;
    if (transport == TTransport::Tcp) {
        int end = -1;
        // Over TCP, "[KUV WD 05 3]" gives the text " 05", so minutes are 5. Because the scan
        // stopped at a blank, id 3 is then read up to the ']'.
        args.minutes = ConvertToInt(ArgumentAt(line, kWdArgIndex, true, &end).trimmed());
        if (end >= 0 && line.at(end) == kBlank)
            args.id = ConvertToInt(ArgumentAt(line, end + 1, false).trimmed());
    } else {
        // Here a blank does not end the minutes, so "[KUV WD 05 3]" gives "05 3", which is not a
        // number: -1.
        args.minutes = ConvertToInt(ArgumentAt(line, kWdArgIndex, false).trimmed());
    }
    return args;
}

int OiLines::OutputListId(const QString &line, TCommand command)
{
    // Any command other than SyncDb reads at the GetDb position; the id stops at a blank or a ']'.
    return ConvertToInt(
        ArgumentAt(line, command == TCommand::SyncDb ? kSyncDbArgIndex : kGetDbArgIndex, true).trimmed());
}

OiLines::TSettingArgs OiLines::SettingArgs(const QString &line, TCommand command)
{
    QString rest = Without(line, Prefix(command));
    rest.remove(kClose);
    // Only the first blank splits. The key is upper-cased, and the rest, inner blanks included, is
    // the value. With no blank, the value is empty.
    const qsizetype blank = rest.indexOf(kBlank);
    return {(blank < 0 ? rest : rest.left(blank)).trimmed().toUpper(),
            blank < 0 ? QString() : rest.mid(blank + 1).trimmed()};
}

OiLines::TRegistration OiLines::RegistrationArgs(const QString &line)
{
    QString rest = Without(line, Prefix(TCommand::Registratie));
    rest.remove(kClose);
    const QStringList parts = rest.split(kComma);
    // value() gives an empty string for a missing part; parts beyond the third are ignored.
    return {parts.value(0), parts.value(1), parts.value(2)};
}

// ---------------------------------------------------------------------------------------------
// Reading, as the clients do

bool OiLines::StartsWith(const QString &line, TCommand command)
{
    // None's prefix is empty and every line starts with it, so None is excluded here.
    return command != TCommand::None && line.startsWith(Prefix(command));
}

bool OiLines::IsAlarmLine(const QString &line) { return StartsWith(line, TCommand::RcvAlarm); }

bool OiLines::IsFieldAlarmLine(const QString &line)
{
    return line.startsWith(Prefix(TCommand::RcvAlarm) + kFieldAlarm + kComma);
}

bool OiLines::IsReply(const QString &line)
{
    // Only the start counts, so a reply with a logbook number, such as "OK 0012", still counts.
    return line.startsWith(kOk) || line.startsWith(kNak) || line.startsWith(kError);
}

QStringList OiLines::OutputFields(const QString &line)
{
    constexpr int kMaxOutputFields = 9;
    // The prefix is skipped by its length, without checking that it is there.
    QString body = line.mid(Prefix(TCommand::Output).size());
    const qsizetype end = body.indexOf(kClose);
    if (end >= 0)
        body.truncate(end);
    QStringList fields = body.split(kComma);
    // Extra fields are dropped from the end: 11 comma-separated fields keep the first 9.
    while (fields.size() > kMaxOutputFields)
        fields.removeLast();
    return fields;
}
