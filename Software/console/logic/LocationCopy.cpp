#include "LocationCopy.h"

#include "tablestore/TWriteTransaction.h"

#include <QScopeGuard>
#include <QVariantList>

#include <vector>

namespace {

constexpr TTableField<Tbl::Lokatie> kLocationFields[] = {Tbl::Lokatie::Adres,         Tbl::Lokatie::Plaats,
                                                         Tbl::Lokatie::TelNumLokatie, Tbl::Lokatie::TelNumMelder,
                                                         Tbl::Lokatie::TypeMelder,    Tbl::Lokatie::Memo};

// What a copied alarm takes over; the disabling, local output, delay and floor-plan fields stay
// empty until the repair step gives them their defaults.
// The alarm code comes first: the copy finds its row by it.
constexpr TTableField<Tbl::Alarm> kAlarmFields[] = {
    Tbl::Alarm::Alarmcode,    Tbl::Alarm::Omschrijving, Tbl::Alarm::AlarmType,          Tbl::Alarm::Operatormelding,
    Tbl::Alarm::LokaalAlarm,  Tbl::Alarm::Oproep,       Tbl::Alarm::ServicegroepNummer, Tbl::Alarm::AantalMensen,
    Tbl::Alarm::status_tonen, Tbl::Alarm::status_rust,  Tbl::Alarm::status_verwijder,   Tbl::Alarm::rustmelding,
    Tbl::Alarm::mail_id};

// The source's alarm rows; each holds the values of the copied fields, in their order.
std::vector<QVariantList> SourceAlarms(TTableOf<Tbl::Alarm> &alarms, int source)
{
    std::vector<QVariantList> rows;
    if (!alarms.findKey({source}))
        return rows;
    for (; !alarms.eof() && alarms.fieldByName(Tbl::Alarm::Lokatiecode).asInteger() == source; alarms.next()) {
        QVariantList row;
        for (const TTableField<Tbl::Alarm> &field : kAlarmFields)
            row.append(alarms.value(field));
        rows.push_back(row);
    }
    return rows;
}

} // namespace

int TLocationCopy::ProposeCode(TDatabase &db, int start)
{
    TTableOf<Tbl::Lokatie> locations(&db);
    locations.open();
    int code = start;
    int wraps = 0;
    while (wraps < 2) {
        code = code >= kMaxCode ? 1 : code + 1;
        if (code == 1)
            ++wraps;
        if (!locations.findKey({code}))
            return code;
    }
    return code;
}

bool TLocationCopy::CodeFree(TDatabase &db, int code)
{
    return code >= 1 && code <= kMaxCode && !TKeyedRow<Tbl::Lokatie>::Find(db, {code});
}

void TLocationCopy::Copy(TDatabase &db, const TKeyedRow<Tbl::Lokatie> &shown, int code, const QString &name)
{
    // Both are searched by their keys: a location by its code, an alarm by location and alarm code.
    TTableOf<Tbl::Lokatie> locations(&db);
    TTableOf<Tbl::Alarm> alarms(&db);
    locations.setIndexFieldNames(Tbl::Lokatie::Lokatiecode);
    alarms.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    alarms.open();
    locations.open();
    // The new location comes with all its alarms or not at all, also when the program stops half
    // way; and one short write holds up the engine once, where a commit per row would make it wait
    // for the database again and again.
    TWriteTransaction transaction(db);
    const auto source = shown.Reread(db);
    if (!source)
        throw ERowGone(Tbl::Lokatie::Table.FileName());
    const int sourceCode = source->Int(Tbl::Lokatie::Lokatiecode);
    auto undo = qScopeGuard([&] {
        for (TTable *t : std::initializer_list<TTable *>{&locations, &alarms})
            if (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert)
                t->cancel();
    });
    if (locations.findKey({code}))
        locations.edit();
    else
        locations.insert();
    locations.setValue(Tbl::Lokatie::Lokatiecode, code);
    locations.setValue(Tbl::Lokatie::Naam, name);
    for (const TTableField<Tbl::Lokatie> &field : kLocationFields)
        locations.setValue(field, source->Value(field));
    locations.post();
    for (const QVariantList &row : SourceAlarms(alarms, sourceCode)) {
        if (alarms.findKey({code, row.value(0)}))
            alarms.edit();
        else
            alarms.insert();
        alarms.setValue(Tbl::Alarm::Lokatiecode, code);
        for (qsizetype i = 0; i < row.size(); ++i)
            alarms.setValue(kAlarmFields[i], row.at(i));
        alarms.post();
    }
    transaction.commit();
    undo.dismiss();
}
