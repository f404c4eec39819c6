/*
 * Reads the current row of an Alarm dataset into a TAlarmRow, one member per field, each looked up
 * by its schema constant through the FieldAccess helpers. Nothing is written back, and the
 * dataset's position is not moved.
 */
#include "AlarmRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;

TAlarmRow TAlarmRow::Read(TRowOf<Tbl::Alarm> t)
{
    using A = Tbl::Alarm;
    TAlarmRow r;
    r.alarmSysNr = Int(t, A::AlarmSysNr);
    r.lokatiecode = Int(t, A::Lokatiecode);
    r.alarmcode = Int(t, A::Alarmcode);
    r.omschrijving = Str(t, A::Omschrijving);
    r.alarmType = Int(t, A::AlarmType);
    r.operatormelding = Int(t, A::Operatormelding);
    r.lokaalAlarm = Int(t, A::LokaalAlarm);
    r.oproep = Int(t, A::Oproep);
    r.servicegroepNummer = Int(t, A::ServicegroepNummer);
    r.aantalMensen = Int(t, A::AantalMensen);
    r.statusTonen = Int(t, A::status_tonen);
    r.statusRust = Int(t, A::status_rust);
    r.statusVerwijder = Int(t, A::status_verwijder);
    r.rustmelding = Int(t, A::rustmelding);
    r.mapSherm = Int(t, A::mapSherm);
    r.mapX = Int(t, A::mapX);
    r.mapY = Int(t, A::mapY);
    r.mailId = Int(t, A::mail_id);
    r.annuleerBijRust = Int(t, A::AnnuleerBijRust);
    r.useLocalAlarm = Int(t, A::UseLocalAlarm);
    r.localId = Int(t, A::LocalID);
    r.outputAddress = Str(t, A::OutputAddress);
    r.useCallDelay = Int(t, A::UseCallDelay);
    r.callDelay = Int(t, A::CallDelay);
    r.disableDuration = Int(t, A::DisableDuration);
    r.disableActive = Int(t, A::DisableActive);
    // DisableUntil is the one field taken as a date-time rather than an integer or string, read
    // straight from the field object, so an empty field comes through just as the store reports
    // it.
    r.disableUntil = Fld(t, A::DisableUntil).asDateTime();
    return r;
}
