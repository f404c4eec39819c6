#include "ServicemanDuty.h"

#include "DnstDagRow.h"
#include "DnstKalRow.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "ServkrsRow.h"
#include "ServmanRow.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kOneMinuteMs = 60000;
constexpr int kPlaceLimit = 32000;
constexpr int kPlaceShift = 31000;

// The day schedule the roster gives the serviceman on a date: the entry with the lowest schedule
// number of that date (the index's order); -1 when there is none.
int RosterSchedule(TTableOf<Tbl::DNSTKAL> &kal, const QDate &date, int serviceman)
{
    if (!kal.findKey({date, serviceman}))
        return -1;
    return TDnstKalRow::Read(kal).dagindelingNummer;
}

struct Shift {
    bool active = false;
    qint64 start = 0; // milliseconds since midnight
    qint64 stop = 0;
};

// The line's shift of a day schedule; false when the schedule gives no duty at all.
bool ReadShift(TTableOf<Tbl::DNSTDAG> &dag, int schedule, int line, Shift &shift)
{
    if (schedule < 2 || !dag.findKey({schedule}))
        return false;
    const TDutyShift read = TDnstDagRow::ReadLine(dag, line == DutyLine::Second ? kSecondLine : kFirstLine);
    shift.active = read.active;
    shift.start = read.start.msecsSinceStartOfDay();
    shift.stop = read.stop.msecsSinceStartOfDay();
    return shift.active;
}

} // namespace

bool ServicemanOnDuty(const TDutyViews &v, int serviceman, int line)
{
    if (v.servMan->findKey({serviceman}) && TServmanRow::Read(*v.servMan).ziek)
        return false;
    if (line == DutyLine::NotFirst)
        return !ServicemanOnDuty(v, serviceman, DutyLine::First);

    const QDateTime now = Now();
    const qint64 t = now.time().msecsSinceStartOfDay();
    const QDate today = now.date();

    Shift shift;
    // Last night's shift runs on until its stop time (plus a minute) this morning.
    if (ReadShift(*v.dnstDag, RosterSchedule(*v.dnstKal, today.addDays(-1), serviceman), line, shift) &&
        shift.stop <= shift.start && t <= shift.stop + kOneMinuteMs)
        return true;
    if (!ReadShift(*v.dnstDag, RosterSchedule(*v.dnstKal, today, serviceman), line, shift))
        return false;
    if (shift.stop > shift.start)
        return shift.start <= t && t <= shift.stop + kOneMinuteMs;
    return t >= shift.start;
}

bool TGroupWalk::First() { return m_t.findKey({m_group}); }

bool TGroupWalk::Next()
{
    m_t.next();
    if (!OnMember()) {
        First();
        return true;
    }
    return false;
}

bool TGroupWalk::OnMember() const { return !m_t.eof() && TServkrsRow::Read(m_t).servicegroepNummer == m_group; }

int TGroupWalk::Serviceman() const { return TServkrsRow::Read(m_t).servicemanNummer; }

int TGroupWalk::Count()
{
    int n = 0;
    if (!First())
        return 0;
    do {
        ++n;
        m_t.next();
    } while (OnMember());
    First();
    return n;
}

bool RotateServiceman(TGroupWalk &walk)
{
    auto &t = walk.Table();
    const int group = walk.Group();
    const int member = walk.Serviceman();
    const TTable::KeptView kept = t.keptView();

    // The group's members in place order, with the moved one last.
    std::vector<std::pair<int, int>> places; // serviceman, place
    int highest = -1;
    if (walk.First()) {
        do {
            const TServkrsRow row = TServkrsRow::Read(t);
            const int place = row.plaatsInGroep;
            places.emplace_back(row.servicemanNummer, place);
            highest = std::max(highest, place);
            t.next();
        } while (walk.OnMember());
    }

    // By the primary key, so that changing a place does not move the cursor under the walk.
    t.setIndexFieldNames({Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::ServicermanNummer});
    auto setPlace = [&](int serviceman, int place) {
        if (!t.findKey({group, serviceman}))
            return;
        t.edit();
        t.fieldByName(Tbl::Servkrs::PlaatsInGroep).setValue(place);
        t.post();
    };
    const int moved = highest + 1;
    setPlace(member, moved);
    if (moved > kPlaceLimit) {
        int lowest = moved;
        for (const auto &p : places)
            if (p.first != member)
                lowest = std::min(lowest, p.second);
        if (lowest - kPlaceShift >= 1) {
            for (const auto &p : places)
                setPlace(p.first, (p.first == member ? moved : p.second) - kPlaceShift);
        } else {
            // A plain shift would take the front of the group below 1: number them again 1, 2, ...
            std::stable_sort(places.begin(), places.end(), [&](const auto &a, const auto &b) {
                const int pa = a.first == member ? moved : a.second;
                const int pb = b.first == member ? moved : b.second;
                return pa < pb;
            });
            int n = 1;
            for (const auto &p : places)
                setPlace(p.first, n++);
        }
    }
    t.restoreView(kept);
    walk.First();
    return true;
}
