/*
 * Keeps the console's alarm status rows in statalrm.DB in step with an alarm's call-out and
 * restore. UpdateAlarmStatus reads the definition's display options, maps the event to a StatMeld
 * state, and uses TAlarmOrder to switch the table to the alarm index for the length of the update.
 * Rows are found either by interface text across the whole table (RowsWithText) or by location and
 * alarm code (ForEachRowOfAlarm). They are then hidden, marked at rest, updated or inserted. Every
 * update ends with Tidy, which turns ended rows whose input is at rest into AtRest, deletes
 * finished rows when the definition asks for it and drops hidden rows older than a day, before the
 * view is put back.
 */
#include "AlarmStatus.h"

#include "FieldAccess.h"
#include "KuvClock.h"
#include "StatalrmRow.h"
#include "Taal.h"
#include "tablestore/TableStore.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace {
// The texts of the language table only this unit shows.
constexpr int kTextRunning = 412;
constexpr int kTextEnded = 413;
constexpr int kTextAtRest = 414;

using namespace FieldAccess;

// AwaitingRest and Ended show the same text; None and any unknown value show an empty one.
QString StatText(int m)
{
    switch (m) {
    case StatMeld::Running: return TaalTekst(kTextRunning);
    case StatMeld::AwaitingRest:
    case StatMeld::Ended: return TaalTekst(kTextEnded);
    case StatMeld::AtRest: return TaalTekst(kTextAtRest);
    default: return QString();
    }
}

// A running call-out is 1..254, and 255 ends it: the result is AwaitingRest only when the
// definition shows restores, so the row can later turn AtRest. A restore is -1. 0 and every other
// value give None, for which UpdateAlarmStatus writes nothing.
int StatMeldFor(int state, const TOpties &o)
{
    if (state >= 1 && state <= 254)
        return StatMeld::Running;
    if (state == AlarmStatusEvent::Ended)
        return o.showRestores ? StatMeld::AwaitingRest : StatMeld::Ended;
    if (state == AlarmStatusEvent::Restore)
        return StatMeld::AtRest;
    return StatMeld::None;
}

bool SameText(const QString &a, const QString &b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

const TTableOf<Tbl::statalrm>::Fields kAlarmIndex = {Tbl::statalrm::Locatie, Tbl::statalrm::Alarm,
                                                     Tbl::statalrm::AlarmVolgNr};

// The view stands in the alarm index while an update runs; it is left in the order it came in.
class TAlarmOrder {
public:
    // Keeps the view as it stood and changes the index only when its field names differ, compared
    // without regard to case; nothing puts the view back until Restore is called.
    explicit TAlarmOrder(TTableOf<Tbl::statalrm> &t) : m_t(t), m_kept(t.keptView())
    {
        if (t.indexFieldNames().compare(TTableOf<Tbl::statalrm>::KeysOf(kAlarmIndex), Qt::CaseInsensitive) != 0)
            t.setIndexFieldNames(kAlarmIndex);
    }
    void Restore() { m_t.restoreView(m_kept); }

private:
    TTableOf<Tbl::statalrm> &m_t;
    TTable::KeptView m_kept;
};

// An empty location or alarm code reads as 0, so the rows of code 0 include those with the field
// empty; in the index they come first.
QVariantList KeyValues(int v) { return v == 0 ? QVariantList{QVariant(), 0} : QVariantList{v}; }

// A null key value matches only an empty field, and an integer matches only a non-empty field with
// that value, so the null pass and the 0 pass of KeyValues never read the same row.
bool HasKey(TTableOf<Tbl::statalrm> &t, const TTableField<Tbl::statalrm> &field, const QVariant &v)
{
    const TField f = t.fieldByName(field);
    return v.isNull() ? f.isNull() : !f.isNull() && f.asInteger() == v.toInt();
}

// Calls f on every row of (location, alarm) in the order of the alarm index, reading only those
// rows: they lie together in it. f may edit the row (an edit leaves the key as it is) or delete it
// and return true (the cursor then already stands on the row that took its place).
template <typename Fn>
void ForEachRowOfAlarm(TTableOf<Tbl::statalrm> &t, int location, int alarmCode, Fn f)
{
    // Location 0 with code 5 makes two runs, (empty, 5) then (0, 5), and both 0 make four. findKey
    // puts the cursor on the first row of the pair, and the walk stops at the first row with
    // another key.
    for (const QVariant &loc : KeyValues(location))
        for (const QVariant &code : KeyValues(alarmCode)) {
            if (!t.findKey({loc, code}))
                continue;
            while (!t.eof() && HasKey(t, Tbl::statalrm::Locatie, loc) && HasKey(t, Tbl::statalrm::Alarm, code))
                if (!f(t))
                    t.next();
        }
}

// The rows with the given interface text, in the order of the alarm index. Texts compare trimmed
// and without regard to case, which no index answers; the text index keeps the rows without a
// text together at its start, so only rows with a text are read.
QVector<TTable::Bookmark> RowsWithText(TTableOf<Tbl::statalrm> &t, const QString &text)
{
    // order holds location, alarm code, sequence number and record, with an empty field as the
    // smallest value, so sorting on it gives the alarm index's order with empty keys first.
    struct Found {
        std::array<qint64, 4> order;
        TTable::Bookmark at;
    };
    auto key = [&](const auto &field) {
        const TField f = t.fieldByName(field);
        return f.isNull() ? std::numeric_limits<qint64>::min() : f.asLargeInt();
    };
    std::vector<Found> found;
    t.setIndexName(Tbl::statalrm::Indexes::indTekst);
    // Walking back from the end stops at the first row without a text. Texts of every location and
    // alarm are compared, not only those of one alarm.
    for (t.last(); !t.bof() && !t.fieldByName(Tbl::statalrm::OIText).isNull(); t.prior())
        if (SameText(Str(t, Tbl::statalrm::OIText), text))
            found.push_back({{key(Tbl::statalrm::Locatie), key(Tbl::statalrm::Alarm), key(Tbl::statalrm::AlarmVolgNr),
                              key(Tbl::statalrm::Record)},
                             t.bookmark()});
    // Puts back the alarm index that TAlarmOrder set, so findKey and ForEachRowOfAlarm work as
    // before once this returns.
    t.setIndexFieldNames(kAlarmIndex);
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.order < b.order; });
    QVector<TTable::Bookmark> out;
    for (const Found &f : found)
        out << f.at;
    return out;
}

// StatRec follows the definition's show option, so a definition that does not show status gets a
// hidden row (0), which Tidy later removes after a day; StatAlarm is left to the caller.
void FillRow(TTableOf<Tbl::statalrm> &t, int alarmCode, int m, int location, int number, const TOpties &o,
             const QString &oiText, int sysNr)
{
    const QDateTime now = Now();
    Set(t, Tbl::statalrm::Datum, now.date());
    Set(t, Tbl::statalrm::Tijd, now.time());
    Set(t, Tbl::statalrm::Alarm, alarmCode);
    Set(t, Tbl::statalrm::StatMeld, m);
    Set(t, Tbl::statalrm::Locatie, location);
    Set(t, Tbl::statalrm::AlarmVolgNr, number);
    Set(t, Tbl::statalrm::StatTekst, StatText(m));
    Set(t, Tbl::statalrm::StatRec, o.show ? 1 : 0);
    Set(t, Tbl::statalrm::OIText, oiText);
    Set(t, Tbl::statalrm::AlarmSysNr, sysNr);
}

void Tidy(TTableOf<Tbl::statalrm> &t, int location, int alarmCode, const TOpties &o)
{
    const QDateTime now = Now();
    // First pass, shown rows only: an ended row (StatMeld above 1) whose input has already
    // returned to rest (StatAlarm 1) turns AtRest with the current time. With the remove option, a
    // row in the definition's final state is deleted: AtRest when restores are shown, else Ended.
    ForEachRowOfAlarm(t, location, alarmCode, [&](auto &r) {
        if (Int(r, Tbl::statalrm::StatRec) <= 0)
            return false;
        if (Int(r, Tbl::statalrm::StatMeld) > 1 && Int(r, Tbl::statalrm::StatAlarm) == 1) {
            r.edit();
            Set(r, Tbl::statalrm::StatMeld, StatMeld::AtRest);
            Set(r, Tbl::statalrm::StatTekst, StatText(StatMeld::AtRest));
            Set(r, Tbl::statalrm::Datum, now.date());
            Set(r, Tbl::statalrm::Tijd, now.time());
            r.post();
        }
        const int m = Int(r, Tbl::statalrm::StatMeld);
        if (o.remove && m == (o.showRestores ? StatMeld::AtRest : StatMeld::Ended)) {
            r.deleteRecord();
            return true;
        }
        return false;
    });
    // Second pass: a hidden row (StatRec 0) more than a day old is deleted; a row with a negative
    // StatRec is never removed by either pass.
    ForEachRowOfAlarm(t, location, alarmCode, [&](auto &r) {
        const TStatalrmRow s = TStatalrmRow::Read(r);
        const QDateTime when(s.datum, s.tijd);
        if (s.statRec == 0 && when.addDays(1) < now) {
            r.deleteRecord();
            return true;
        }
        return false;
    });
}

} // namespace

bool ReadAlarmStatusOptions(TTableOf<Tbl::Alarm> &alarm, int alarmCode, int location, TOpties &options)
{
    // Cleared first, so a missing definition leaves nothing of an earlier call behind; the key is
    // location before alarm code.
    options = TOpties{};
    if (!alarm.findKey({location, alarmCode}))
        return false;
    options.alarmCode = alarmCode;
    options.location = location;
    options.Omschrijving = Str(alarm, Tbl::Alarm::Omschrijving);
    options.show = Int(alarm, Tbl::Alarm::status_tonen) == 1;
    options.showRestores = Int(alarm, Tbl::Alarm::status_rust) == 1;
    options.remove = Int(alarm, Tbl::Alarm::status_verwijder) == 1;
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
    auto &t = *v.statAlarm;
    TAlarmOrder order(t);
    const bool restore = state == AlarmStatusEvent::Restore;
    const QString text = oiText.trimmed();
    bool wrote = false;

    // A restore marks the row's input at rest. Any other event hides the row (StatRec 0), and a
    // new call-out also clears its rest mark.
    auto hideOrRest = [&](auto &r) {
        r.edit();
        if (restore) {
            Set(r, Tbl::statalrm::StatAlarm, 1);
        } else {
            if (m == StatMeld::Running)
                Set(r, Tbl::statalrm::StatAlarm, 0);
            Set(r, Tbl::statalrm::StatRec, 0);
        }
        r.post();
        wrote = true;
    };
    // Only a running call-out creates a row, with its input not at rest. An end with no row to
    // update writes nothing.
    auto updateOrInsert = [&](bool found, const QString &storedText) {
        if (!found && m != StatMeld::Running)
            return;
        if (found) {
            t.edit();
        } else {
            t.insert();
            Set(t, Tbl::statalrm::StatAlarm, 0);
        }
        FillRow(t, alarmCode, m, location, alarmNumber, o, storedText, alarmSysNr);
        t.post();
        wrote = true;
    };

    // With a text, every row carrying it is hidden or marked first. A new state then reuses the
    // first of them in index order, which FillRow shows again, so one text keeps one visible row.
    if (!text.isEmpty()) {
        const QVector<TTable::Bookmark> withText = RowsWithText(t, text);
        for (const TTable::Bookmark at : withText) {
            t.gotoBookmark(at);
            hideOrRest(t);
        }
        if (!restore) {
            if (!withText.isEmpty())
                t.gotoBookmark(withText.first());
            // The text is stored as given, untrimmed; only the matching trims it.
            updateOrInsert(!withText.isEmpty(), oiText);
        } else {
            // A restore with a text also marks the alarm's rows without a text as at rest.
            ForEachRowOfAlarm(t, location, alarmCode, [&](auto &r) {
                if (Str(r, Tbl::statalrm::OIText).isEmpty()) {
                    r.edit();
                    Set(r, Tbl::statalrm::StatAlarm, 1);
                    r.post();
                    wrote = true;
                }
                return false;
            });
        }
    } else {
        // Without a text, a restore marks every row of the alarm at rest. Other events hide only
        // the rows without a text and leave rows belonging to an interface text alone.
        ForEachRowOfAlarm(t, location, alarmCode, [&](auto &r) {
            if (restore) {
                r.edit();
                Set(r, Tbl::statalrm::StatAlarm, 1);
            } else if (Str(r, Tbl::statalrm::OIText).isEmpty()) {
                r.edit();
                Set(r, Tbl::statalrm::StatRec, 0);
            } else {
                return false;
            }
            r.post();
            wrote = true;
            return false;
        });
        if (!restore)
            updateOrInsert(t.findKey({location, alarmCode, alarmNumber}), QString());
    }
    // Tidy's writes are not counted in the result.
    Tidy(t, location, alarmCode, o);
    order.Restore();
    return wrote;
}
