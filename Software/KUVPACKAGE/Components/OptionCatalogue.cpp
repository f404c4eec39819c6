/*
 * Describes every row of the Optie settings table that the programs read: the field's meaning,
 * which of the N and A columns it uses, and what each program assumes when the row is missing.
 * buildCatalogue fills one sorted list once, which Entries hands out. Find and Has search that
 * list. The Find* readers look the row up by its full key and return nullopt when it is missing.
 * The Read* readers fall back to the program's default, and throw std::logic_error for an
 * uncatalogued row, a wrong column or a program without a default.
 */
#include "OptionCatalogue.h"

#include "KuvTables.h"
#include "OptieRow.h"
#include "settings/PlatformConfig.h"
#include "tablestore/TableStore.h"

#include <algorithm>
#include <stdexcept>

namespace {

using R = OptionCatalogue::Reading;
using E = OptionCatalogue::Entry;
using OC = OptionCatalogue;

// A reading with hasDefault set, so ReadNumeric and ReadAlpha may fall back to numeric and alpha
// for a missing row.
R value(int numeric, const QString &alpha = {})
{
    R r;
    r.hasDefault = true;
    r.numeric = numeric;
    r.alpha = alpha;
    return r;
}

R text(const QString &alpha) { return value(0, alpha); }

// hasDefault stays false: readingOf throws for this reading, and ReadTime returns nullopt instead
// of a default time.
R none() { return R{}; }

// Values below floor read as belowFloor (also for a program that has no default of its own).
R floored(R r, int floor, int belowFloor)
{
    // The floor is kept apart from hasDefault and is applied by findNumeric to every stored N,
    // even for a program with no default. The default itself is never floored.
    r.hasFloor = true;
    r.floor = floor;
    r.belowFloor = belowFloor;
    return r;
}

E entry(int option, int field, OC::Column column, const char *meaning, const R &engine, const R &console,
        const R &local)
{
    E e;
    e.option = option;
    e.field = field;
    e.column = column;
    e.meaning = QString::fromUtf8(meaning);
    // Indexed by the Program enumerators, Engine 0, Console 1 and Local 2, which must stay in step
    // with the size of Entry::reading.
    e.reading[OC::Engine] = engine;
    e.reading[OC::Console] = console;
    e.reading[OC::Local] = local;
    return e;
}

// The same reading for every program.
E same(int option, int field, OC::Column column, const char *meaning, const R &all)
{
    return entry(option, field, column, meaning, all, all, all);
}

// Engine and console differ; KuvLocal does not read the field.
E split(int option, int field, OC::Column column, const char *meaning, const R &engine, const R &console)
{
    return entry(option, field, column, meaning, engine, console, none());
}

QList<E> buildCatalogue()
{
    QList<E> c;
    // Each of channels 1 to 10 gets entries for fields 1 to 10: fields 1 to 5, the three slot
    // fields 6 to 8, then 9 and 10.
    for (int n = OC::ChannelFirst; n <= OC::ChannelLast; ++n) {
        // A channel whose mode row is missing counts as not connected: no machine is started for it.
        c << same(n, OC::ChannelMode, OC::Numeric,
                  "channel mode: 4 = port not connected; otherwise bit value 1 calls out, 2 takes incoming calls",
                  value(OC::ChannelNotConnected));
        c << same(n, OC::ChannelRings, OC::Numeric, "rings before the device answers (1 to 18)", value(0));
        c << same(n, OC::ChannelDevice, OC::Numeric,
                  "device flags: bit value 1 acceptance, 2 alarm, 4 modem, 8 pickup variant, 16 horn", value(0));
        c << same(n, OC::ChannelSlot0, OC::Numeric, "serviceman (Servman.DB) of reporter slot 0; 0, -1 or empty = none",
                  value(0));
        c << same(n, OC::ChannelUnused, OC::Numeric, "not used", value(0));
        // Slots 1 to 3 differ from slot 0: a missing row reads 0 for the engine and -1 for the
        // console. KuvLocal has no default, so ReadNumeric throws for it.
        for (int f : {OC::ChannelSlot1, OC::ChannelSlot2, OC::ChannelSlot3})
            c << split(n, f, OC::Numeric,
                       "serviceman of reporter slot 1, 2 or 3 (fields 6, 7, 8); 0, -1 or empty = none", value(0),
                       value(-1));
        c << same(n, OC::ChannelText, OC::Alpha, "channel text placed in reporter texts", text({}));
        // The hub tells a missing row apart (no line type, no line state yet) with FindNumeric.
        c << same(n, OC::ChannelLineType, OC::Numeric, "line type: 1 PSTN, 2 GSM", value(OC::LinePstn));
    }
    const char *colour = "duty-roster bar colour (0x00BBGGRR): field 1 the first line, field 2 the second line";
    c << same(OC::RosterOdd, OC::ColourFirstLine, OC::Numeric, colour, value(0x0000FF));
    c << same(OC::RosterOdd, OC::ColourSecondLine, OC::Numeric, colour, value(0x0079F2));
    c << same(OC::RosterEven, OC::ColourFirstLine, OC::Numeric, colour, value(0xBBBBFF));
    c << same(OC::RosterEven, OC::ColourSecondLine, OC::Numeric, colour, value(0x9FCFFF));
    c << same(OC::RosterSick, OC::ColourFirstLine, OC::Numeric, colour, value(0x008000));
    c << same(OC::RosterSick, OC::ColourSecondLine, OC::Numeric, colour, value(0xA00000));
    // The engine runs no 24-hour check without a time; the console shows midnight.
    c << split(OC::DailyCheck, OC::DailyCheckTime, OC::Alpha, "time of day of the engine's 24-hour check", none(),
               text(QStringLiteral("00:00:00")));
    c << same(OC::Printer, OC::PrinterOn, OC::Both,
              "N: alarm printing on (printing when N is not 0 and A is not empty); A: the port, lpt1: to lpt3:",
              value(0, {}));
    c << same(OC::Printer, OC::PrinterPerPage, OC::Numeric,
              "1 = print page by page; other values print each entry at once", value(0));
    c << same(OC::RosterChart, OC::ChartBackground, OC::Numeric, "duty-roster chart background colour",
              value(0xF4FFFE));
    c << same(OC::RosterChart, OC::ChartStripes, OC::Numeric, "duty-roster chart row-stripe colour", value(0xCCF9F7));
    c << same(OC::Speech, OC::SpeechLanguage, OC::Numeric, "language of the texts: 0 Dutch, 1 English", value(0));
    c << same(OC::Speech, OC::SpeechVoice, OC::Both, "N: voice index of the speech API; A: the voice's name",
              value(0, {}));
    c << same(OC::Speech, OC::SpeechEngine, OC::Numeric,
              "speech engine: engine 0 or 1 Fluency, 2 speech API; console 0 recorded WAV, 1 Fluency, 2 speech API",
              value(0));
    c << same(OC::Speech, OC::SpeechRate, OC::Numeric, "speech API rate (-10 to 10)", value(0));
    c << same(OC::Speech, OC::SpeechVolume, OC::Numeric, "speech API volume (0 to 100)", value(100));
    c << same(OC::Speech, OC::SpeechOutput, OC::Numeric, "index of the speech API's audio output", value(0));
    // A missing prompt reads as its default text number; the text itself is the language table's.
    for (int f = OC::SpeechPromptFirst; f <= OC::SpeechPromptLast; ++f)
        c << same(OC::Speech, f, OC::Both,
                  "spoken system prompt field - 7 (welcome, input, processing, confirmation, error message, system "
                  "failure, no message, restore): A its text, N the text number of its default text",
                  value(OC::SpeechPromptTextBase + f - OC::SpeechPromptFirst, {}));
    c << same(OC::Speech, OC::SpeechUps, OC::Numeric,
              "UPS present: 1 or more = channel devices are programmed without mains supervision", value(0));
    // The engine has no default voice, but a stored voice below 0 reads as 1 for it. The console
    // reads a missing row as 0 and leaves stored values of 0 and above unchanged.
    c << split(OC::Fluency, OC::FluencyVoice, OC::Numeric, "Fluency voice", floored(none(), 0, 1),
               floored(value(0), 0, 0));
    for (int f : {OC::FluencyTempo, OC::FluencyPitch, OC::FluencyVolume})
        c << split(OC::Fluency, f, OC::Numeric, "Fluency tempo, pitch or volume (fields 2, 3, 4)",
                   floored(none(), 1, 5), floored(value(5), 1, 5));
    c << same(OC::SpeechRetry, OC::SpeechRetryOn, OC::Numeric,
              "1 or more = a failed call through a speech or test reporter (9, 10, 11) is tried again", value(0));
    c << same(OC::Mail, OC::MailReportTime, OC::Alpha, "time of the daily e-mail report",
              text(QStringLiteral("00:00:00")));
    // Only stored negatives change here: -3 is below floor 1 and reads as 0, which is the same
    // value that means "never".
    c << same(OC::Mail, OC::MailInterval, OC::Numeric, "minutes between mail fetches; 0 = never",
              floored(value(0), 1, 0));
    c << split(OC::Mail, OC::MailFolder, OC::Alpha, "folder of the outside mailer",
               text(QStringLiteral("C:\\pellix32\\scheduler\\velmora")),
               text(QStringLiteral("c:\\pellix32\\scheduler\\velmora\\")));
    c << same(OC::Mail, OC::MailReportOn, OC::Numeric, "1 = daily report on", value(0));
    // -1 as an alarm's mail_id: no profile. Earlier consoles stored 0 for none, which no profile has either.
    c << same(OC::Mail, OC::MailProfile, OC::Numeric,
              "report profile of the daily report (mail.db ID); -1 = none, 0 (written by earlier consoles) too",
              value(-1));
    // Without the row both programs take the "Speech" value of their settings (on when absent).
    c << same(OC::SpeechOn, OC::SpeechOnFlag, OC::Numeric, "speech on when 1", none());
    c << same(OC::LocalRecover, OC::RecoverOn, OC::Numeric, "KuvLocal's general recover delay on (1 or more)",
              value(0));
    c << same(OC::LocalRecover, OC::RecoverSeconds, OC::Numeric, "KuvLocal's general recover delay in seconds",
              value(2));
    // The account form shows 5 minutes for a missing row; the main window's limit stays 0.
    c << same(OC::IdleLogout, OC::IdleOn, OC::Numeric, "idle logout of the console on (1 or more)", value(0));
    c << same(OC::IdleLogout, OC::IdleMinutes, OC::Numeric, "idle minutes (1 to 999)", value(0));
    c << same(OC::IdleLogout, OC::IdleResetPanels, OC::Numeric, "reset panels of the status list shown (above 0)",
              value(1));
    // Sorting by (option, field) gives Entries its key order. Find scans linearly, so it does not
    // depend on this order, and with duplicate keys it would return the first one.
    std::sort(c.begin(), c.end(),
              [](const E &a, const E &b) { return a.option != b.option ? a.option < b.option : a.field < b.field; });
    return c;
}

const OC::Reading &readingOf(const E &e, OC::Program who, const char *what)
{
    // Returns a reference into the static catalogue, which lives as long as the program.
    const OC::Reading &r = e.reading[who];
    if (!r.hasDefault)
        throw std::logic_error(QStringLiteral("Option %1/%2 has no default for this program; %3")
                                   .arg(e.option)
                                   .arg(e.field)
                                   .arg(QString::fromLatin1(what))
                                   .toStdString());
    return r;
}

void requireColumn(const E &e, OC::Column column)
{
    // Column is a bit set: Both (3) passes the Numeric (1) and Alpha (2) checks, while Numeric
    // alone fails an Alpha request.
    if (!(e.column & column))
        throw std::logic_error(
            QStringLiteral("Option %1/%2 has no such column").arg(e.option).arg(e.field).toStdString());
}

bool findRow(TTable &optie, int option, int field)
{
    // The table is opened on first use, so callers may pass it closed.
    if (!optie.active())
        optie.open();
    // The key list is built once, on the first call, and reused for every lookup.
    static const QString keys = TTableOf<Tbl::Optie>::KeysOf({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer});
    return optie.locate(keys, {option, field});
}

// For example, with floor 1 and belowFloor 5, a stored 0 reads 5 and a stored 3 stays 3. Without a
// floor the value passes through.
int applyFloor(const OC::Reading &r, int n) { return r.hasFloor && n < r.floor ? r.belowFloor : n; }

} // namespace

const QList<OptionCatalogue::Entry> &OptionCatalogue::Entries()
{
    // A function-local static, so the catalogue is built on the first call and that build is
    // thread-safe in C++11.
    static const QList<Entry> entries = buildCatalogue();
    return entries;
}

const OptionCatalogue::Entry &OptionCatalogue::Find(int option, int field)
{
    for (const Entry &e : Entries())
        if (e.option == option && e.field == field)
            return e;
    throw std::logic_error(QStringLiteral("Option %1/%2 is not in the catalogue").arg(option).arg(field).toStdString());
}

bool OptionCatalogue::Has(int option, int field)
{
    for (const Entry &e : Entries())
        if (e.option == option && e.field == field)
            return true;
    return false;
}

namespace {
// Takes the table twice: optie for the lookup and row for reading the record. FindNumeric passes
// the same object for both, so Read sees the record that locate searched for.
std::optional<int> findNumeric(TTable &optie, TRowOf<Tbl::Optie> row, int option, int field, OC::Program who)
{
    const E &e = OC::Find(option, field);
    requireColumn(e, OC::Numeric);
    if (!findRow(optie, option, field))
        return std::nullopt;
    // An existing row with an empty N reads as 0 before the floor is applied, so with floor 1 and
    // belowFloor 5 it reads 5.
    return applyFloor(e.reading[who], TOptieRow::Read(row).dataVeldNummeriek.value_or(0));
}
} // namespace

std::optional<int> OptionCatalogue::FindNumeric(TTableOf<Tbl::Optie> &optie, int option, int field, Program who)
{
    return findNumeric(optie, optie, option, field, who);
}

std::optional<QString> OptionCatalogue::FindAlpha(TTableOf<Tbl::Optie> &optie, int option, int field)
{
    requireColumn(Find(option, field), Alpha);
    if (!findRow(optie, option, field))
        return std::nullopt;
    return TOptieRow::Read(optie).dataVeldAlpha;
}

// The default is checked before the table is touched, so a program without a default throws even
// when the row exists.
int OptionCatalogue::ReadNumeric(TTableOf<Tbl::Optie> &optie, int option, int field, Program who)
{
    const Entry &e = Find(option, field);
    const Reading &r = readingOf(e, who, "read it with FindNumeric");
    // A missing row returns r.numeric unfloored. A present row returns the floored value from
    // FindNumeric.
    return FindNumeric(optie, option, field, who).value_or(r.numeric);
}

QString OptionCatalogue::ReadAlpha(TTableOf<Tbl::Optie> &optie, int option, int field, Program who)
{
    const Entry &e = Find(option, field);
    const Reading &r = readingOf(e, who, "read it with FindAlpha");
    return FindAlpha(optie, option, field).value_or(r.alpha);
}

// Unlike ReadNumeric, this never throws for a missing default. Find and FindAlpha still throw for
// an uncatalogued row or a Numeric-only field.
std::optional<QTime> OptionCatalogue::ReadTime(TTableOf<Tbl::Optie> &optie, int option, int field, Program who)
{
    const Entry &e = Find(option, field);
    // A stored text that is not a time falls through to the default just like a missing row. For
    // option 15, the engine then gets nullopt and the console gets midnight.
    if (const std::optional<QString> stored = FindAlpha(optie, option, field))
        if (const std::optional<QTime> t = ParseTime(*stored))
            return t;
    const Reading &r = e.reading[who];
    return r.hasDefault ? ParseTime(r.alpha) : std::nullopt;
}

std::optional<QTime> OptionCatalogue::ParseTime(const QString &text)
{
    const QString t = text.trimmed();
    // Tries the longer format first. "7:30:15" matches it, and "07:30" only matches the second. A
    // text that is empty or only blanks fits neither and gives nullopt.
    for (const char *format : {"H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

QString OptionCatalogue::MailerFolder(const QString &optionText)
{
    const QString windowsDefault = QStringLiteral("C:\\pellix32\\scheduler\\velmora");
    QString text = optionText.trimmed();
    QString bare = text;
    // Trailing separators are stripped only for the comparison. The returned text keeps them, so
    // "D:\mail\" becomes "D:/mail/".
    while (bare.endsWith(QLatin1Char('\\')) || bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    // An empty text and the old default, with or without trailing separators, both map to the
    // platform's configured mailer folder.
    if (bare.isEmpty() || bare.compare(windowsDefault, Qt::CaseInsensitive) == 0)
        return PlatformConfig().Path(QString::fromLatin1(PlatformConfig::kPathMailerFolder));
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}
