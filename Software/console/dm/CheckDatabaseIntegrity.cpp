/*
 * Walks the console's tables in dependency order and deletes rows whose own numbers are out of
 * range or whose references point at rows that were not kept. Blank names and descriptions are
 * filled with a language text plus the row's number. Groups and servicemen go first and collect
 * their valid numbers in sets. The link tables, then locations, then alarms are checked against
 * those sets, so the order of the Walk calls matters. Every deletion, and every name filled by
 * NameIfEmpty, is written to the console log.
 */
#include "CheckDatabaseIntegrity.h"

#include "BedienTaal.h"
#include "KUV_DM.h"

#include <QSet>

#include <functional>

namespace {

constexpr int kTextGroup = 68;
constexpr int kTextServiceman = 49;
constexpr int kTextAlarm = 169;
constexpr int kTextLocation = 170;
constexpr int kLastLocation = 9999;

// Field names are plain Latin-1 literals; each of these helpers looks the field up by name on
// every call.
int Int(TTable &t, const char *field) { return t.fieldByName(QString::fromLatin1(field)).asInteger(); }
QString Str(TTable &t, const char *field) { return t.fieldByName(QString::fromLatin1(field)).asString(); }
// Each value is written as its own edit and post, so each change is saved on its own.
void SetAndPost(TTable &t, const char *field, const QVariant &value)
{
    t.edit();
    t.fieldByName(QString::fromLatin1(field)).setValue(value);
    t.post();
}

// Walks a table in primary order; check answers false for a row to delete. A deletion starts the
// walk again from the first row, as the neighbours of a deleted row are not to be trusted.
void Walk(TdmKuv &dm, TTable &t, const QString &deleteLine, const std::function<bool(TTable &)> &check)
{
    // The index and the filter are saved and cleared so the walk sees every row in primary order.
    // They are put back afterwards, and the table is left closed.
    const QString index = t.indexFieldNames();
    const bool wasFiltered = t.filtered();
    t.close();
    t.setIndexFieldNames(QString());
    t.setFiltered(false);
    t.open();
    t.first();
    while (!t.eof()) {
        if (check(t)) {
            t.next();
            continue;
        }
        dm.WriteConsoleLog(deleteLine);
        t.deleteRecord();
        // Each deletion restarts the scan, so a table with n bad rows is walked up to n+1 times.
        t.first();
    }
    t.close();
    t.setIndexFieldNames(index);
    t.setFiltered(wasFiltered);
}

// A valid row with an empty name gets the text of its kind and its number.
void NameIfEmpty(TdmKuv &dm, TTable &t, const char *numberField, int text, const QString &logLine)
{
    if (!Str(t, "Naam").trimmed().isEmpty())
        return;
    dm.WriteConsoleLog(logLine);
    // Example: serviceman 7 with a blank name gets the kTextServiceman text followed by " 7".
    SetAndPost(t, "Naam", dm.Taal().TaalTekst(text) + QLatin1Char(' ') + QString::number(Int(t, numberField)));
}

} // namespace

void CheckDatabaseIntegrity(TdmKuv &dm)
{
    // These sets are filled only while the groups, servicemen and locations tables are walked, and
    // they are read by the later walks.
    QSet<int> groups, servicemen, locations;
    Walk(dm, *dm.tblServgrp, QStringLiteral("Incorrect record deleted in table SERVGRP"), [&](TTable &t) {
        const int nr = Int(t, "ServiceGroepNummer");
        if (nr < 1)
            return false;
        NameIfEmpty(dm, t, "ServiceGroepNummer", kTextGroup, QStringLiteral("TBLSERVGRP: field NAAM empty"));
        const TField order = t.fieldByName(QStringLiteral("Oproepvolgorde"));
        // Oproepvolgorde keeps only 0 or 1; a null or any other value becomes 0.
        if (order.isNull() || (order.asInteger() != 1 && order.asInteger() != 0))
            SetAndPost(t, "Oproepvolgorde", 0);
        groups.insert(nr);
        return true;
    });
    Walk(dm, *dm.tblServman, QStringLiteral("Incorrect record deleted in table SERVMAN"), [&](TTable &t) {
        const int nr = Int(t, "ServicemanNummer");
        if (nr < 1)
            return false;
        NameIfEmpty(dm, t, "ServicemanNummer", kTextServiceman, QStringLiteral("TBLSERVMAN: field NAAM empty"));
        servicemen.insert(nr);
        return true;
    });
    Walk(dm, *dm.tblServkrs, QStringLiteral("Incorrect record deleted in table SERVKRS"), [&](TTable &t) {
        // A link row stays only when both its serviceman and its group were kept. The field names
        // are used as the table spells them.
        return servicemen.contains(Int(t, "ServicermanNummer")) && groups.contains(Int(t, "ServicegroepNummer"));
    });
    Walk(dm, *dm.tblServOpr, QStringLiteral("Incorrect record deleted in table SERVOPR"),
         [&](TTable &t) { return servicemen.contains(Int(t, "ServicemanNummer")); });
    Walk(dm, *dm.tblLokatie, QStringLiteral("Incorrect record deleted in table LOKATIE"), [&](TTable &t) {
        const int code = Int(t, "Lokatiecode");
        // Only location codes 1..9999 are kept.
        if (code < 1 || code > kLastLocation)
            return false;
        NameIfEmpty(dm, t, "Lokatiecode", kTextLocation, QStringLiteral("TBLLOKATIE: field NAAM empty"));
        locations.insert(code);
        return true;
    });
    Walk(dm, *dm.tblAlarm, QStringLiteral("Incorrect record deleted in table ALARM"), [&](TTable &t) {
        // The group is cleared whatever the row's fate: a deleted row takes it along anyway.
        if (!groups.contains(Int(t, "ServicegroepNummer")) && Int(t, "ServicegroepNummer") != 0)
            SetAndPost(t, "ServicegroepNummer", 0);
        // A negative alarm code, or a location that was not kept, deletes the alarm.
        if (Int(t, "Alarmcode") < 0 || !locations.contains(Int(t, "Lokatiecode")))
            return false;
        // A blank description is filled in without a log line, unlike the names set through
        // NameIfEmpty.
        if (Str(t, "Omschrijving").trimmed().isEmpty())
            SetAndPost(t, "Omschrijving",
                       dm.Taal().TaalTekst(kTextAlarm) + QLatin1Char(' ') + QString::number(Int(t, "Alarmcode")));
        return true;
    });
}
