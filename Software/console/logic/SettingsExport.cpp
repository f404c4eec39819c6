/*
 * Builds the settings export as text lines and writes them to a file. Each section is one function
 * that opens its own cursors on the database. It writes a translated title and a header of
 * translated column names, then one ';'-joined line per row. Every value taken from a table goes
 * through Field, so the export file's quoting applies. Lines picks the sections in a fixed order,
 * and Write builds all of them before it opens the file, then writes line by line and commits.
 */
#include "SettingsExport.h"

#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "ExportFile.h"
#include "KuvTables.h"
#include "OperatorAccounts.h"
#include "OptieRow.h"
#include "TypedTables.h"

#include <map>
#include <utility>

namespace SettingsExport {

namespace {

// Channels 1 to 10 are read from the options table, and each channel's number is its option
// number.
constexpr int kChannels = 10;
// A channel whose kind (option field 1) has this value gets no line at all.
constexpr int kChannelUnused = 4;
// The option whose field 1 text follows the check-time label on the last line.
constexpr int kCheckTimeOption = 15;

// Every value taken from a table goes through here; the header texts and the fixed "V" and "-"
// marks do not.
QString Field(const QString &text) { return TExportFile::QuotedWhenNeeded(text); }

template <class Table>
QString Text(TTableOf<Table> &t, const TTableField<Table> &f)
{
    // Reads the field at the cursor's current row, so the caller must position the cursor first,
    // as Lookup does with findKey.
    return Field(t.fieldByName(f).asString());
}

template <class Table>
QString Number(TTableOf<Table> &t, const TTableField<Table> &f)
{
    // An invalid value gives an empty column rather than "0"; any other value is written as a
    // whole number through toLongLong.
    const QVariant v = t.value(f);
    return v.isValid() ? QString::number(v.toLongLong()) : QString();
}

// A name looked up by its key; empty when no row has it.
template <class Table>
QString Lookup(TTableOf<Table> &t, const QVariant &key, const TTableField<Table> &f)
{
    // findKey moves the cursor onto the found row, which Text then reads; an invalid or null key
    // is never looked up.
    if (!key.isValid() || key.isNull() || !t.findKey({key}))
        return {};
    return Text(t, f);
}

// Texts by number for the coded fields; any other value gives an empty field.
QString Coded(TTaal &taal, const std::map<int, int> &texts, const QVariant &value)
{
    // An invalid value is looked up as -1, which no map holds. Example: AlarmType 2 gives the text
    // numbered kNormallyOpen, while 4 or a missing value gives an empty column.
    const auto it = texts.find(value.isValid() ? value.toInt() : -1);
    return it == texts.end() ? QString() : Field(taal.TaalTekst(it->second));
}

QStringList Header(TTaal &taal, std::initializer_list<int> numbers)
{
    QStringList h;
    for (int n : numbers)
        h << taal.TaalTekst(n);
    return h;
}

QString Flag(bool on) { return on ? QStringLiteral("V") : QStringLiteral("-"); }

// Option n field f: its number and its text, when the row exists.
struct TOption {
    bool exists = false;
    int number = 0;
    QString text;
};
// findKey takes option number and field number together, so the cursor must be indexed on both, as
// ChannelLines sets it before its first call. A missing row leaves exists false, number 0 and
// empty text; a row without a numeric value gives number 0.
TOption Option(TTableOf<Tbl::Optie> &options, int option, int field)
{
    TOption o;
    if (options.findKey({option, field})) {
        o.exists = true;
        const TOptieRow row = TOptieRow::Read(options);
        o.number = row.dataVeldNummeriek.value_or(0);
        o.text = row.dataVeldAlpha;
    }
    return o;
}

} // namespace

// Either right on its own is enough; an operator with neither gets false.
bool Allowed(quint32 rights) { return (rights & (OperatorRights::kServicegroepen | OperatorRights::kOpties)) != 0; }

// The locations section comes first, then a blank line and the alarm definitions; in each line the
// columns follow the header order.
QStringList AlarmLines(TTaal &taal, TDatabase &db)
{
    QStringList lines;
    TTableOf<Tbl::Lokatie> locations(&db);
    locations.open();
    TTableOf<Tbl::MELDERS> detectors(&db);
    detectors.open();
    lines << taal.TaalTekst(TextNr::kExportLocations)
          << Header(taal,
                    {TextNr::kLocation, TextNr::kAddress, TextNr::kCity, TextNr::kLocationPhone, TextNr::kDeviceType,
                     TextNr::kDevicePhone})
                 .join(QLatin1Char(';'));
    // A location whose device type matches no row of MELDERS gets an empty last column.
    for (locations.first(); !locations.eof(); locations.next()) {
        using L = Tbl::Lokatie;
        lines << QStringList{Text(locations, L::Naam),
                             Text(locations, L::Adres),
                             Text(locations, L::Plaats),
                             Text(locations, L::TelNumLokatie),
                             Text(locations, L::TelNumMelder),
                             Lookup(detectors, locations.value(L::TypeMelder), Tbl::MELDERS::MelderNaam)}
                     .join(QLatin1Char(';'));
    }
    lines << QString() << taal.TaalTekst(TextNr::kExportAlarmDefinitions)
          << Header(taal,
                    {TextNr::kLocation, TextNr::kAlarms, TextNr::kAlarmKind, TextNr::kOperatorMessage,
                     TextNr::kLocalAlarm, TextNr::kCallOutType, TextNr::kServiceGroup, TextNr::kNumberOfPeople})
                 .join(QLatin1Char(';'));
    TTableOf<Tbl::Alarm> alarms(&db);
    alarms.open();
    TTableOf<Tbl::Servgrp> groups(&db);
    groups.open();
    TTableOf<Tbl::Lokatie> alarmLocation(&db);
    alarmLocation.open();
    // Each coded column prints the text mapped to its stored number; a number outside its map
    // prints empty.
    const std::map<int, int> types{{1, TextNr::kNormallyClosed}, {2, TextNr::kNormallyOpen}, {3, TextNr::kDailyCheck}};
    const std::map<int, int> messages{
        {1, TextNr::kNone}, {2, TextNr::kWhenAlarmComesIn}, {3, TextNr::kWhenCallOutFails}};
    const std::map<int, int> local{{1, TextNr::kNone},
                                   {2, TextNr::kLocalImmediately},
                                   {3, TextNr::kLocalAfterOneMinute},
                                   {4, TextNr::kLocalAfterFiveMinutes},
                                   {5, TextNr::kLocalAfterThirtyMinutes}};
    const std::map<int, int> callOut{{1, TextNr::kNone},         {2, TextNr::kUrgentShort1},
                                     {3, TextNr::kUrgentShort2}, {4, TextNr::kUrgentShort3},
                                     {5, TextNr::kUrgentShort4}, {6, TextNr::kUrgentShort5},
                                     {7, TextNr::kNotUrgent},    {8, TextNr::kOnlyWhenOnDuty}};
    for (alarms.first(); !alarms.eof(); alarms.next()) {
        using A = Tbl::Alarm;
        // An alarm whose location or service group cannot be found gets an empty column in that
        // place.
        lines << QStringList{Lookup(alarmLocation, alarms.value(A::Lokatiecode), Tbl::Lokatie::Naam),
                             Text(alarms, A::Omschrijving),
                             Coded(taal, types, alarms.value(A::AlarmType)),
                             Coded(taal, messages, alarms.value(A::Operatormelding)),
                             Coded(taal, local, alarms.value(A::LokaalAlarm)),
                             Coded(taal, callOut, alarms.value(A::Oproep)),
                             Lookup(groups, alarms.value(A::ServicegroepNummer), Tbl::Servgrp::Naam),
                             Number(alarms, A::AantalMensen)}
                     .join(QLatin1Char(';'));
    }
    return lines;
}

// Two sections, each behind a blank line: the group memberships as group name and serviceman name,
// then the servicemen.
QStringList ServicemanLines(TTaal &taal, TDatabase &db)
{
    QStringList lines;
    lines << QString() << taal.TaalTekst(TextNr::kExportGroupMembership)
          << Header(taal, {TextNr::kGroup, TextNr::kServiceman}).join(QLatin1Char(';'));
    TTableOf<Tbl::Servkrs> members(&db);
    members.open();
    TTableOf<Tbl::Servgrp> groups(&db);
    groups.open();
    TTableOf<Tbl::Servman> servicemen(&db);
    servicemen.open();
    // Every membership, the first one too.
    for (members.first(); !members.eof(); members.next())
        lines << Lookup(groups, members.value(Tbl::Servkrs::ServicegroepNummer), Tbl::Servgrp::Naam) +
                QLatin1Char(';') +
                Lookup(servicemen, members.value(Tbl::Servkrs::ServicermanNummer), Tbl::Servman::Naam);

    QStringList header =
        Header(taal, {TextNr::kServiceman, TextNr::kAddress, TextNr::kCity, TextNr::kTelephone, TextNr::kReportTo});
    // The two screen-data columns have fixed headings that are not translated.
    header << QStringLiteral("NR1") << QStringLiteral("NR2") << taal.TaalTekst(TextNr::kCallBackTime);
    lines << QString() << taal.TaalTekst(TextNr::kExportServicemen) << header.join(QLatin1Char(';'));
    TTableOf<Tbl::REPORTER> reporters(&db);
    reporters.open();
    TTableOf<Tbl::Servopr> screens(&db);
    screens.open();
    TTableOf<Tbl::Servman> list(&db);
    list.open();
    for (list.first(); !list.eof(); list.next()) {
        using S = Tbl::Servman;
        const QVariant number = list.value(S::ServicemanNummer);
        // The first two screen-data rows of the serviceman, in their order.
        QStringList screenData;
        // findKey on the serviceman's number puts the cursor on a screen row of his; the loop
        // walks on while the rows still carry his number and stops after two.
        if (number.isValid() && screens.findKey({number})) {
            for (; !screens.eof() && screenData.size() < 2 &&
                 screens.value(Tbl::Servopr::ServicemanNummer).toInt() == number.toInt();
                 screens.next())
                screenData << Text(screens, Tbl::Servopr::Schermdata);
        }
        // With no screen rows, one empty field is written in their place; a serviceman with one
        // row gets only that one.
        if (screenData.isEmpty())
            screenData << QString();
        QStringList fields{Text(list, S::Naam), Text(list, S::Adres), Text(list, S::Plaats), Text(list, S::Telnummer),
                           Lookup(reporters, list.value(S::ReporterID), Tbl::REPORTER::ReporterNaam)};
        fields << screenData << Number(list, S::TerugBelTijd);
        lines << fields.join(QLatin1Char(';'));
    }
    return lines;
}

// One line per channel in use, then a blank line and the check-time line. The columns are the
// channel number, two bits of the kind, four bits of option field 3, the opposite of bit 8, the
// rings from field 2 and the serviceman's name.
QStringList ChannelLines(TTaal &taal, TDatabase &db)
{
    QStringList lines;
    QStringList header{QStringLiteral("Com")};
    header << Header(taal,
                     {TextNr::kChannelCallIn, TextNr::kChannelCallOut, TextNr::kChannelAcceptances,
                      TextNr::kChannelAlarms, TextNr::kChannelModem, TextNr::kChannelPickupTdk,
                      TextNr::kChannelPickupIdk, TextNr::kChannelRings, TextNr::kChannelServicemen});
    lines << QString() << taal.TaalTekst(TextNr::kExportChannelSettings) << header.join(QLatin1Char(';'));
    TTableOf<Tbl::Optie> options(&db);
    options.open();
    options.setIndexFieldNames({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer});
    TTableOf<Tbl::Servman> servicemen(&db);
    servicemen.open();
    for (int n = 1; n <= kChannels; ++n) {
        // Example: kind 3 prints V for both call-in and call-out, kind 2 only for call-in, kind 1
        // only for call-out. A channel with no kind row counts as 0, not as unused, so it still
        // gets a line.
        const int kind = Option(options, n, 1).number;
        if (kind == kChannelUnused)
            continue;
        const int flags = Option(options, n, 3).number;
        const TOption serviceman = Option(options, n, 4);
        // Field 4 holds the serviceman's number; a missing row, or a number that finds no
        // serviceman, prints "-".
        QString name = serviceman.exists ? Lookup(servicemen, serviceman.number, Tbl::Servman::Naam) : QString();
        if (name.isEmpty())
            name = QStringLiteral("-");
        lines << QStringList{QString::number(n),
                             Flag(kind & 2),
                             Flag(kind & 1),
                             Flag(flags & 1),
                             Flag(flags & 2),
                             Flag(flags & 4),
                             Flag(flags & 8),
                             Flag(!(flags & 8)),
                             QString::number(Option(options, n, 2).number),
                             name}
                     .join(QLatin1Char(';'));
    }
    lines << QString()
          << taal.TaalTekst(TextNr::kExportCheckTime) + QLatin1Char(' ') + Option(options, kCheckTimeOption, 1).text;
    return lines;
}

// The sections always come in the order alarms, servicemen, channels. Only the alarm section
// starts without a blank line, so an export without it begins with an empty line.
QStringList Lines(TTaal &taal, TDatabase &db, const TSections &sections)
{
    QStringList lines;
    if (sections.alarms)
        lines << AlarmLines(taal, db);
    if (sections.servicemen)
        lines << ServicemanLines(taal, db);
    if (sections.channels)
        lines << ChannelLines(taal, db);
    return lines;
}

// error must point to a string; it is set only when false is returned.
bool Write(TTaal &taal, TDatabase &db, const TSections &sections, const QString &fileName, QString *error)
{
    // Every table is read before the file is made, so a table that cannot be read leaves no file.
    const QStringList lines = Lines(taal, db, sections);
    TExportFile file(fileName);
    // When the file cannot be opened, no line is written.
    if (!file.Open()) {
        *error = file.Error();
        return false;
    }
    for (const QString &line : lines)
        file.WriteLine(line);
    // A failed commit reports the export file's error text, as a failed open does.
    if (!file.Commit()) {
        *error = file.Error();
        return false;
    }
    return true;
}

} // namespace SettingsExport
