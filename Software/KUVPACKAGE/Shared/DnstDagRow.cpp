/*
 * Converts DNSTDAG rows to and from TDnstDagRow, reaching the two duty lines only through
 * kLineFields. Read loops over ReadLine, and Write sets the number and name and then hands the
 * lines to WriteLines.
 */
#include "DnstDagRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Dag = Tbl::DNSTDAG;

TDutyShift TDnstDagRow::ReadLine(TRowOf<Tbl::DNSTDAG> t, int line)
{
    // at() throws std::out_of_range for a line outside 0..1 instead of reading past the table.
    const LineFields &f = kLineFields.at(line);
    return {Fld(t, f.active).asBoolean(), Fld(t, f.start).asTime(), Fld(t, f.stop).asTime()};
}

TDnstDagRow TDnstDagRow::Read(TRowOf<Tbl::DNSTDAG> t)
{
    TDnstDagRow r;
    r.dagindelingNummer = Int(t, Dag::DagindelingNummer);
    r.naam = Str(t, Dag::Naam);
    for (int line = 0; line < int(r.lines.size()); ++line)
        r.lines[line] = ReadLine(t, line);
    return r;
}

void TDnstDagRow::WriteLines(TRowOf<Tbl::DNSTDAG> t, const TDutyLines &lines)
{
    for (int line = 0; line < int(lines.size()); ++line) {
        const LineFields &f = kLineFields.at(line);
        Set(t, f.active, lines[line].active);
        Set(t, f.start, lines[line].start);
        Set(t, f.stop, lines[line].stop);
    }
}

void TDnstDagRow::Write(TRowOf<Tbl::DNSTDAG> t) const
{
    Set(t, Dag::DagindelingNummer, dagindelingNummer);
    Set(t, Dag::Naam, naam);
    WriteLines(t, lines);
}
