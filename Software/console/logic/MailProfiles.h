#pragma once
// The e-mail report profiles of mail.db, without widgets: a new profile (the store numbers it, the
// name follows the number), the delete that refuses a profile an alarm definition still names, and
// the rule that the table never stands empty.

#include "KuvTables.h"
#include "TypedTables.h"

#include <QString>

#include <array>
#include <iterator>

using TMailProfiles = TTableOf<Tbl::mail>;

namespace MailProfiles {

// The thirteen report flags, in the order of the form.
inline constexpr TTableField<Tbl::mail> kFlags[] = {
    Tbl::mail::Rep_ontv,      Tbl::mail::Rep_herst,   Tbl::mail::Rep_operator, Tbl::mail::Rep_op_bev,
    Tbl::mail::Rep_proces,    Tbl::mail::Rep_oproep,  Tbl::mail::Rep_sm_bev,   Tbl::mail::Rep_mislukt,
    Tbl::mail::Rep_opr_einde, Tbl::mail::Voormelding, Tbl::mail::Loc_Adres,    Tbl::mail::Loc_telefoon,
    Tbl::mail::Loc_memo};

// What the form shows of a profile and stores back.
struct TMailProfile {
    QString naam, adressen, onderwerp, koptekst;
    std::array<bool, std::size(kFlags)> flags{}; // in the order of kFlags
};

// An empty name would read as "no profile" in the alarm's and the options' choosers.
inline bool NameValid(const QString &name) { return !name.trimmed().isEmpty(); }

enum class TStore { Stored, Refused, Gone };
// Stores the profile in its row: Refused (nothing changed) for an empty name, Gone when no profile
// has the ID any more (there is nothing to keep it in). A refused post leaves the row as it was;
// the store's error passes on.
TStore StoreProfile(TMailProfiles &mail, int id, const TMailProfile &profile);

// Appends a profile and posts it, so that the store gives its ID; then names it `prefix`, " " and
// the ID with every flag off. The new profile is the current row. Returns its ID.
int NewProfile(TMailProfiles &mail, const QString &prefix);

// Whether an alarm definition names the profile in mail_id.
bool InUse(TDatabase &db, int id);

enum class TDelete { Deleted, InUse };
// Deletes the current profile unless an alarm definition names it. Afterwards the first profile is
// current, or a new one when none is left.
TDelete DeleteProfile(TMailProfiles &mail, const QString &prefix);

// The dependency rule of the form: the operator's acknowledgement follows the operator actions, the
// four call-out flags follow the call-out process.
inline bool OpBevEnabled(bool repOperator) { return repOperator; }
inline bool CallOutFlagsEnabled(bool repProces) { return repProces; }

} // namespace MailProfiles
