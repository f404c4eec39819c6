#include "CheckDatabaseIntegrity.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FieldAccess.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "RowEdits.h"

#include <QSet>

using namespace FieldAccess;

namespace {

constexpr int kTextAlarm = 169;
constexpr int kTextLocation = 170;
constexpr int kLastLocation = 9999;
// The engine's own location: its system alarms are how the engine reports its faults, and it
// writes the location back at its next start, so they are never an orphan's alarms.
constexpr int kSystemLocation = 9999;

template <class View, class Field>
void SetAndPost(View &t, const Field &field, const QVariant &value)
{
    RowEdits::PostOrCancel(t, [&] {
        t.edit();
        t.fieldByName(field).setValue(value);
    });
}

// Walks a table in primary order; check answers false for a row to delete. A deletion starts the
// walk again from the first row, as the neighbours of a deleted row are not to be trusted.
template <class View, class Check>
void Walk(TdmKuv &dm, View &t, const QString &deleteLine, const Check &check)
{
    const TTable::KeptView kept = t.keptView();
    // The view is the data module's: a repair stopped by the store (the database held by another
    // program) leaves it with the order and filter the forms gave it, as a finished one does.
    const auto putBack = [&] {
        t.close();
        t.restoreView(kept);
    };
    try {
        t.close();
        t.setIndexFieldNames({});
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
            t.first();
        }
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
}

// A valid row with an empty name gets the text of its kind and its number.
template <class View, class Field>
void NameIfEmpty(TdmKuv &dm, View &t, const Field &numberField, const Field &nameField, int text,
                 const QString &logLine)
{
    if (!Str(t, nameField).trimmed().isEmpty())
        return;
    dm.WriteConsoleLog(logLine);
    SetAndPost(t, nameField, dm.Taal().TaalTekst(text) + QLatin1Char(' ') + QString::number(Int(t, numberField)));
}

} // namespace

void CheckDatabaseIntegrity(TdmKuv &dm)
{
    QSet<int> groups, servicemen, locations;
    Walk(dm, *dm.tblServgrp, QStringLiteral("Incorrect record deleted in table SERVGRP"), [&](auto &t) {
        const int nr = Int(t, Tbl::Servgrp::ServiceGroepNummer);
        if (nr < 1)
            return false;
        NameIfEmpty(dm, t, Tbl::Servgrp::ServiceGroepNummer, Tbl::Servgrp::Naam, TextNr::kDailyCheck,
                    QStringLiteral("TBLSERVGRP: field NAAM empty"));
        const TField order = t.fieldByName(Tbl::Servgrp::OproepVolgorde);
        if (order.isNull() || (order.asInteger() != 1 && order.asInteger() != 0))
            SetAndPost(t, Tbl::Servgrp::OproepVolgorde, 0);
        groups.insert(nr);
        return true;
    });
    Walk(dm, *dm.tblServman, QStringLiteral("Incorrect record deleted in table SERVMAN"), [&](auto &t) {
        const int nr = Int(t, Tbl::Servman::ServicemanNummer);
        if (nr < 1)
            return false;
        NameIfEmpty(dm, t, Tbl::Servman::ServicemanNummer, Tbl::Servman::Naam, TextNr::kServicemanHeading,
                    QStringLiteral("TBLSERVMAN: field NAAM empty"));
        servicemen.insert(nr);
        return true;
    });
    Walk(dm, *dm.tblServkrs, QStringLiteral("Incorrect record deleted in table SERVKRS"), [&](auto &t) {
        return servicemen.contains(Int(t, Tbl::Servkrs::ServicermanNummer)) &&
            groups.contains(Int(t, Tbl::Servkrs::ServicegroepNummer));
    });
    Walk(dm, *dm.tblServOpr, QStringLiteral("Incorrect record deleted in table SERVOPR"),
         [&](auto &t) { return servicemen.contains(Int(t, Tbl::Servopr::ServicemanNummer)); });
    Walk(dm, *dm.tblLokatie, QStringLiteral("Incorrect record deleted in table LOKATIE"), [&](auto &t) {
        const int code = Int(t, Tbl::Lokatie::Lokatiecode);
        if (code < 1 || code > kLastLocation)
            return false;
        NameIfEmpty(dm, t, Tbl::Lokatie::Lokatiecode, Tbl::Lokatie::Naam, kTextLocation,
                    QStringLiteral("TBLLOKATIE: field NAAM empty"));
        locations.insert(code);
        return true;
    });
    locations.insert(kSystemLocation);
    Walk(dm, *dm.tblAlarm, QStringLiteral("Incorrect record deleted in table ALARM"), [&](auto &t) {
        // The group is cleared whatever the row's fate: a deleted row takes it along anyway.
        if (!groups.contains(Int(t, Tbl::Alarm::ServicegroepNummer)) && Int(t, Tbl::Alarm::ServicegroepNummer) != 0)
            SetAndPost(t, Tbl::Alarm::ServicegroepNummer, 0);
        if (Int(t, Tbl::Alarm::Alarmcode) < 0 || !locations.contains(Int(t, Tbl::Alarm::Lokatiecode)))
            return false;
        if (Str(t, Tbl::Alarm::Omschrijving).trimmed().isEmpty())
            SetAndPost(t, Tbl::Alarm::Omschrijving,
                       dm.Taal().TaalTekst(kTextAlarm) + QLatin1Char(' ') +
                           QString::number(Int(t, Tbl::Alarm::Alarmcode)));
        return true;
    });
}
