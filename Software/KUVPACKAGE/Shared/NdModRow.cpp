/*
 * Reads an ND_Mod row into TNdModRow. The location code and address are read as plain integers
 * through Int. Every other numeric field becomes an optional that stays empty when the stored
 * field is null, so "no value" is kept apart from zero.
 */
#include "NdModRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;

namespace {

// A null field gives nullopt. Otherwise the value is read with asInteger, which suits the
// small-integer fields.
std::optional<int> SmallIntOf(const TField &f) { return f.isNull() ? std::nullopt : std::optional<int>(f.asInteger()); }

// The same as above but read with asLargeInt, which gives a qint64 for the wider integer fields.
std::optional<qint64> IntegerOf(const TField &f)
{
    return f.isNull() ? std::nullopt : std::optional<qint64>(f.asLargeInt());
}

} // namespace

TNdModRow TNdModRow::Read(TRowOf<Tbl::ND_Mod> t)
{
    using M = Tbl::ND_Mod;
    TNdModRow r;
    // These two are read through Int rather than as optionals.
    r.locationcode = Int(t, M::Locationcode);
    r.address = Int(t, M::Address);
    r.model = SmallIntOf(Fld(t, M::Model));
    r.error = SmallIntOf(Fld(t, M::Error));
    r.data = IntegerOf(Fld(t, M::Data));
    r.lastData = IntegerOf(Fld(t, M::LastData));
    r.nd = IntegerOf(Fld(t, M::ND));
    r.lnd = IntegerOf(Fld(t, M::LND));
    r.c = IntegerOf(Fld(t, M::C));
    r.dmmAddress = SmallIntOf(Fld(t, M::DMM_Address));
    r.portNr = IntegerOf(Fld(t, M::PortNr));
    r.dd = IntegerOf(Fld(t, M::DD));
    r.ldd = IntegerOf(Fld(t, M::LDD));
    r.values = Str(t, M::Values);
    r.matrix = Str(t, M::Matrix);
    r.repeat = IntegerOf(Fld(t, M::Repeat));
    return r;
}
