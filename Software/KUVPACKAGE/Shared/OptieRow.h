#pragma once
// An option value (a row of Optie.DB) as typed values: the one way the option catalogue, the
// engine's machines and the console's settings read a stored option. Its meaning and default are
// the option catalogue's (OptionCatalogue). Read in the header: the option catalogue, a layer below
// the shared units, reads it too.

#include <QString>

#include <optional>

#include "FieldAccess.h"

struct TOptieRow {
    int optieNummer = 0;
    int veldNummer = 0;
    std::optional<int> dataVeldNummeriek; // no value when the row leaves it empty
    QString dataVeldAlpha;

    bool operator==(const TOptieRow &) const = default;

    // The current row of a dataset over Optie.DB.
    static TOptieRow Read(TRowOf<Tbl::Optie> t)
    {
        using O = Tbl::Optie;
        TOptieRow r;
        r.optieNummer = FieldAccess::Int(t, O::OptieNummer);
        r.veldNummer = FieldAccess::Int(t, O::VeldNummer);
        const TField numeric = FieldAccess::Fld(t, O::DataVeldNummeriek);
        if (!numeric.isNull())
            r.dataVeldNummeriek = numeric.asInteger();
        r.dataVeldAlpha = FieldAccess::Str(t, O::DataVeldAlpha);
        return r;
    }
};
