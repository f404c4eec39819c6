/*
 * Keeps the status rows of alarms in step with alarm events. UpdateAlarmStatus reads the alarm's
 * status options, maps the event's state to a status message, then hides, marks at rest, refreshes
 * or inserts status rows, matched by operator text when the event carries one and by location and
 * alarm code otherwise. Every call that gets past the two early checks ends with Tidy, which moves
 * rows to at rest and deletes rows that the options or their age mark as done.
 */
#include "AlarmStatus.h"

#include "FieldAccess.h"
#include "KuvClock.h"
#include "Taal.h"
#include "tablestore/TableStore.h"

namespace {

using namespace FieldAccess;

// An unknown message gives an empty status text; AwaitingRest and Ended share one text.
QString StatText(int m)
{
    switch (m) {
    case StatMeld::Running: return TaalTekst(412);
    case StatMeld::AwaitingRest:
    case StatMeld::Ended: return TaalTekst(413);
    case StatMeld::AtRest: return TaalTekst(414);
    default: return QString();
    }
}

int StatMeldFor(int state, const TOpties &o)
{
    // Any state from 1 to 254 counts as running; Ended becomes AwaitingRest only when the alarm
    // shows restores, and any other value gives None, which UpdateAlarmStatus drops.
    if (state >= 1 && state <= 254)
        return StatMeld::Running;
    if (state == AlarmStatusEvent::Ended)
        return o.showRestores ? StatMeld::AwaitingRest : StatMeld::Ended;
    if (state == AlarmStatusEvent::Restore)
        return StatMeld::AtRest;
    return StatMeld::None;
}

// Texts compare without surrounding blanks and case, so " Door " matches "door".
bool SameText(const QString &a, const QString &b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

// Calls f on every row for which match holds; f may edit the row (the walk is by primary key, which
// an edit does not move) or delete it (then the walk goes on from the row that took its place).
template <typename Match, typename Fn>
void ForEachRow(TTable &t, Match match, Fn f)
{
    t.first();
    while (!t.eof()) {
        if (match(t)) {
            if (f(t))
                continue; // deleted: the cursor already stands on the next row
        }
        t.next();
    }
}

void FillRow(TTable &t, int alarmCode, int m, int location, int number, const TOpties &o, const QString &oiText,
             int sysNr)
{
    // StatRec follows the show option, so a refreshed row that was hidden earlier is shown again
    // when the alarm shows status.
    const QDateTime now = Now();
    Set(t, "Datum", now.date());
    Set(t, "Tijd", now.time());
    Set(t, "Alarm", alarmCode);
    Set(t, "StatMeld", m);
    Set(t, "Locatie", location);
    Set(t, "AlarmVolgNr", number);
    Set(t, "StatTekst", StatText(m));
    Set(t, "StatRec", o.show ? 1 : 0);
    Set(t, "OIText", oiText);
    Set(t, "AlarmSysNr", sysNr);
}

void Tidy(TTable &t, int location, int alarmCode, const TOpties &o)
{
    const QDateTime now = Now();
    auto ofAlarm = [&](TTable &r) { return Int(r, "Locatie") == location && Int(r, "Alarm") == alarmCode; };
    ForEachRow(t, ofAlarm, [&](TTable &r) {
        // Rows with StatRec 0 or below are neither moved to rest nor removed by this pass.
        if (Int(r, "StatRec") <= 0)
            return false;
        if (Int(r, "StatMeld") > 1 && Int(r, "StatAlarm") == 1) {
            r.edit();
            Set(r, "StatMeld", StatMeld::AtRest);
            Set(r, "StatTekst", StatText(StatMeld::AtRest));
            Set(r, "Datum", now.date());
            Set(r, "Tijd", now.time());
            r.post();
        }
        const int m = Int(r, "StatMeld");
        // The remove option drops a row at its last stage: at rest when restores are shown, ended
        // otherwise.
        if (o.remove && m == (o.showRestores ? StatMeld::AtRest : StatMeld::Ended)) {
            r.deleteRecord();
            return true;
        }
        return false;
    });
    ForEachRow(t, ofAlarm, [&](TTable &r) {
        const QDateTime when(r.fieldByName(QStringLiteral("Datum")).asDate(),
                             r.fieldByName(QStringLiteral("Tijd")).asTime());
        // Hidden rows whose stored date and time lie more than a day back are deleted; a row
        // stamped yesterday at 09:00 goes on any call after 09:00 today.
        if (Int(r, "StatRec") == 0 && when.addDays(1) < now) {
            r.deleteRecord();
            return true;
        }
        return false;
    });
}

} // namespace

bool ReadAlarmStatusOptions(TTable &alarm, int alarmCode, int location, TOpties &options)
{
    // The options are reset before the lookup, so a failed lookup leaves only defaults behind.
    options = TOpties{};
    if (!alarm.findKey({location, alarmCode}))
        return false;
    options.alarmCode = alarmCode;
    options.location = location;
    options.Omschrijving = Str(alarm, "Omschrijving");
    options.show = Int(alarm, "status_tonen") == 1;
    options.showRestores = Int(alarm, "status_rust") == 1;
    options.remove = Int(alarm, "status_verwijder") == 1;
    return true;
}

bool UpdateAlarmStatus(const TAlarmStatusViews &v, int alarmCode, int alarmNumber, int state, int location,
                       const QString &oiText, int alarmSysNr)
{
    TOpties o;
    if (!ReadAlarmStatusOptions(*v.alarm, alarmCode, location, o))
        return false;
    const int m = StatMeldFor(state, o);
    if (m == StatMeld::None)
        return false;
    TTable &t = *v.statAlarm;
    const bool restore = state == AlarmStatusEvent::Restore;
    const QString text = oiText.trimmed();
    bool wrote = false;

    // For rows with the event's text: a restore marks the alarm side at rest; any other event
    // hides the row and, for a running alarm, also clears StatAlarm.
    auto hideOrRest = [&](TTable &r) {
        r.edit();
        if (restore) {
            Set(r, "StatAlarm", 1);
        } else {
            if (m == StatMeld::Running)
                Set(r, "StatAlarm", 0);
            Set(r, "StatRec", 0);
        }
        r.post();
        wrote = true;
        return false;
    };
    auto updateOrInsert = [&](bool found, const QString &storedText) {
        // Only a running alarm inserts a new row; other messages update a row that already exists.
        if (!found && m != StatMeld::Running)
            return;
        if (found) {
            t.edit();
        } else {
            t.insert();
            Set(t, "StatAlarm", 0);
        }
        FillRow(t, alarmCode, m, location, alarmNumber, o, storedText, alarmSysNr);
        t.post();
        wrote = true;
    };

    // With a text, rows are matched by text alone, across every location and alarm code.
    if (!text.isEmpty()) {
        ForEachRow(
            t, [&](TTable &r) { return SameText(Str(r, "OIText"), text); }, hideOrRest);
        if (!restore) {
            bool found = false;
            // A plain scan that leaves the cursor on the first match, which updateOrInsert then
            // edits.
            for (t.first(); !t.eof(); t.next())
                if (SameText(Str(t, "OIText"), text)) {
                    found = true;
                    break;
                }
            updateOrInsert(found, oiText);
        } else {
            // On a restore, rows of this alarm that carry no text are marked at rest as well.
            ForEachRow(
                t,
                [&](TTable &r) {
                    return Int(r, "Locatie") == location && Int(r, "Alarm") == alarmCode && Str(r, "OIText").isEmpty();
                },
                [&](TTable &r) {
                    r.edit();
                    Set(r, "StatAlarm", 1);
                    r.post();
                    wrote = true;
                    return false;
                });
        }
    } else {
        ForEachRow(
            t, [&](TTable &r) { return Int(r, "Locatie") == location && Int(r, "Alarm") == alarmCode; },
            [&](TTable &r) {
                if (restore) {
                    r.edit();
                    Set(r, "StatAlarm", 1);
                } else if (Str(r, "OIText").isEmpty()) {
                    r.edit();
                    Set(r, "StatRec", 0);
                } else {
                    return false;
                }
                r.post();
                wrote = true;
                return false;
            });
        if (!restore) {
            const QString index = t.indexFieldNames();
            // The lookup by alarm number needs this index; the old one is put back so later walks
            // and callers see the order they had.
            t.setIndexFieldNames(QStringLiteral("Locatie;Alarm;AlarmVolgNr"));
            const bool found = t.findKey({location, alarmCode, alarmNumber});
            updateOrInsert(found, QString());
            t.setIndexFieldNames(index);
        }
    }
    // Tidy runs even when nothing was written, and its edits do not count toward the result.
    Tidy(t, location, alarmCode, o);
    return wrote;
}
