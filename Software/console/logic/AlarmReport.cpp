/*
 * Lists every alarm definition with its location, device type and service group through one SQL
 * query, and reads each result row into a TAlarmReportLine. Col and Tab write quoted field and
 * table names behind the aliases a, l, m and g, and Sql joins them into the query. Lines then
 * reads each result column by its place, which the enum TReportColumn names. The enum and Sql's
 * column list must therefore keep the same order.
 */
#include "AlarmReport.h"

#include "KuvTables.h"

namespace {

using Alm = Tbl::Alarm;
using Lok = Tbl::Lokatie;
using Mld = Tbl::MELDERS;
using Grp = Tbl::Servgrp;

QString Col(const char *alias, const TSchemaField &field)
{
    // For alias "l" and a field named Naam this gives l."Naam".
    return QLatin1String(alias) + QStringLiteral(".\"") + field.Name() + QLatin1Char('"');
}

QString Tab(const TSchemaTableName &table, const char *alias)
{
    return QLatin1Char('"') + table.FileName() + QStringLiteral("\" ") + QLatin1String(alias);
}

// The columns in the order the line takes them.
enum TReportColumn {
    // Each enumerator is the index of its column in the SELECT, counting from 0; a column added to
    // Sql needs its enumerator at the same place here.
    kLokCode,
    kNaam,
    kAdres,
    kPlaats,
    kTelNumLokatie,
    kMelderNaam,
    kTelNumMelder,
    kAlarmcode,
    kOmschrijving,
    kAlarmType,
    kOperatormelding,
    kLokaalAlarm,
    kOproep,
    kServicegroepNaam,
    kAantalMensen,
    kStatusTonen,
    kStatusRust,
    kStatusVerwijder,
    kRustmelding
};

QString Sql()
{
    const QStringList columns = {
        Col("a", Alm::Lokatiecode),     Col("l", Lok::Naam),
        Col("l", Lok::Adres),           Col("l", Lok::Plaats),
        Col("l", Lok::TelNumLokatie),   Col("m", Mld::MelderNaam),
        Col("l", Lok::TelNumMelder),    Col("a", Alm::Alarmcode),
        Col("a", Alm::Omschrijving),    Col("a", Alm::AlarmType),
        Col("a", Alm::Operatormelding), Col("a", Alm::LokaalAlarm),
        Col("a", Alm::Oproep),          Col("g", Grp::Naam),
        Col("a", Alm::AantalMensen),    Col("a", Alm::status_tonen),
        Col("a", Alm::status_rust),     Col("a", Alm::status_verwijder),
        Col("a", Alm::rustmelding),
    };
    // The LEFT JOINs keep an alarm whose location, device type or group row is missing, with null
    // in those columns. The device join goes through the location's TypeMelder, so a missing
    // location also leaves the device name empty. AlarmSysNr orders alarms that share a location
    // and a code.
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
        Tab(Alm::Table, "a") + QStringLiteral(" LEFT JOIN ") + Tab(Lok::Table, "l") + QStringLiteral(" ON ") +
        Col("l", Lok::Lokatiecode) + QStringLiteral(" = ") + Col("a", Alm::Lokatiecode) +
        QStringLiteral(" LEFT JOIN ") + Tab(Mld::Table, "m") + QStringLiteral(" ON ") + Col("m", Mld::TypeMelder) +
        QStringLiteral(" = ") + Col("l", Lok::TypeMelder) + QStringLiteral(" LEFT JOIN ") + Tab(Grp::Table, "g") +
        QStringLiteral(" ON ") + Col("g", Grp::ServiceGroepNummer) + QStringLiteral(" = ") +
        Col("a", Alm::ServicegroepNummer) + QStringLiteral(" ORDER BY ") + Col("a", Alm::Lokatiecode) +
        QStringLiteral(", ") + Col("a", Alm::Alarmcode) + QStringLiteral(", ") + Col("a", Alm::AlarmSysNr);
}

} // namespace

std::vector<TAlarmReportLine> TAlarmReport::Lines(TDatabase &db)
{
    TQuery q(&db, Sql());
    q.open();
    std::vector<TAlarmReportLine> lines;
    // Both read the current row by column index: text for names and descriptions, number for codes
    // and flags.
    const auto text = [&q](int column) { return q.fieldValue(column).toString(); };
    const auto number = [&q](int column) { return q.fieldValue(column).toInt(); };
    for (q.first(); !q.eof(); q.next()) {
        TAlarmReportLine l;
        l.lokCode = number(kLokCode);
        l.naam = text(kNaam);
        l.adres = text(kAdres);
        l.plaats = text(kPlaats);
        l.telNumLokatie = text(kTelNumLokatie);
        l.melderNaam = text(kMelderNaam);
        l.telNumMelder = text(kTelNumMelder);
        l.alarmcode = number(kAlarmcode);
        l.omschrijving = text(kOmschrijving);
        l.alarmType = number(kAlarmType);
        l.operatormelding = number(kOperatormelding);
        l.lokaalAlarm = number(kLokaalAlarm);
        l.oproep = number(kOproep);
        l.servicegroepNaam = text(kServicegroepNaam);
        l.aantalMensen = number(kAantalMensen);
        l.statusTonen = number(kStatusTonen);
        l.statusRust = number(kStatusRust);
        l.statusVerwijder = number(kStatusVerwijder);
        l.rustmelding = number(kRustmelding);
        lines.push_back(std::move(l));
    }
    q.close();
    return lines;
}
