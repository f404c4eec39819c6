#pragma once
// Who of a service group is on duty now, in which order a group's members are visited, and the
// rotation of a group that calls in turn. The roster gives each serviceman a day schedule per date;
// a schedule has a first-line and a second-line shift. Day schedules 0 and 1 never give duty.

#include "TypedTables.h"

namespace DutyLine {
constexpr int First = 1;
constexpr int Second = 2;
constexpr int NotFirst = 3; // not on first-line duty (the forwarding alarm's second line)
} // namespace DutyLine

// The views duty is read from; each is positioned by the routines that use it.
struct TDutyViews {
    TTableOf<Tbl::Servkrs> *servKrs = nullptr; // index ServicegroepNummer;PlaatsInGroep (the walk)
    TTableOf<Tbl::Servman> *servMan = nullptr; // by ServicemanNummer
    TTableOf<Tbl::DNSTKAL> *dnstKal = nullptr; // by Datum;ServicemanNummer;DagindelingNummer
    TTableOf<Tbl::DNSTDAG> *dnstDag = nullptr; // by DagindelingNummer
};

// Whether the serviceman is on duty on the line at the local time now.
bool ServicemanOnDuty(const TDutyViews &v, int serviceman, int line);

// The walk of one service group over the members view, in place order.
class TGroupWalk {
public:
    TGroupWalk(TTableOf<Tbl::Servkrs> &servKrs, int group) : m_t(servKrs), m_group(group) { }

    // Puts the view on the group's first member; false when the group has none.
    bool First();
    // Steps to the next member; at the group's end (or the table's) back to the first member.
    // Returns true when it wrapped.
    bool Next();
    bool OnMember() const;
    int Serviceman() const;
    int Group() const { return m_group; }
    TTableOf<Tbl::Servkrs> &Table() const { return m_t; }
    // The number of members of the group (one walk from first to last).
    int Count();

private:
    TTableOf<Tbl::Servkrs> &m_t;
    int m_group;
};

// Moves the member on which the walk stands to the end of its group and puts the walk back on
// the group's first member. Places stay 1 or more: when they have grown too large they are
// renumbered, keeping the order.
bool RotateServiceman(TGroupWalk &walk);
