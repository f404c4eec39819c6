#pragma once
// The e-mail report profiles of mail.db, without widgets: the profiles as values kept by their
// number, a new profile (the store numbers it, the name follows the number), the store and delete
// of the profile a form shows (refused when another program deleted or changed it meanwhile), the
// delete that refuses a profile an alarm definition still names, and the rule that the table never
// stands empty. Each change is one write: all of it is stored or none.

#include "KeyedRow.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QString>

#include <array>
#include <iterator>
#include <optional>
#include <vector>

using TMailProfiles = TTableOf<Tbl::mail>;
using TMailRow = TKeyedRow<Tbl::mail>;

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
    bool operator==(const TMailProfile &) const = default;
};

// An empty name would read as "no profile" in the alarm's and the options' choosers.
inline bool NameValid(const QString &name) { return !name.trimmed().isEmpty(); }

// A profile as a chooser lists it.
struct TChoice {
    int id = 0;
    QString naam;
};
// Every profile, in the order of their numbers.
std::vector<TChoice> Choices(TDatabase &db);
// The profile with the lowest number; nothing when the table is empty.
std::optional<TMailRow> First(TDatabase &db);
// The profile with this number; ERowGone when another program deleted it since it was listed.
TMailRow Chosen(TDatabase &db, int id);
TMailProfile ProfileOf(const TMailRow &row);

// Stores the profile in the row the form showed; nothing for an empty name. ERowGone or ERowChanged
// when another program deleted or changed the row since it was read, and the store's error when
// the write is refused: in each case nothing is stored. The row as stored.
std::optional<TMailRow> StoreProfile(TDatabase &db, const TMailRow &shown, const TMailProfile &profile);

// Appends a profile named `prefix`, " " and its number with every flag off, in one write (a
// profile never stays behind without its name). The new profile.
TMailRow NewProfile(TDatabase &db, const QString &prefix);

// Whether an alarm definition names the profile in mail_id.
bool InUse(TDatabase &db, int id);

enum class TDelete { Deleted, InUse };
// Deletes the profile the form showed unless an alarm definition names it; a fresh one takes the
// place of the last. One write: refused as StoreProfile is, and then nothing is changed.
TDelete DeleteProfile(TDatabase &db, const TMailRow &shown, const QString &prefix);

// The dependency rule of the form: the operator's acknowledgement follows the operator actions, the
// four call-out flags follow the call-out process.
inline bool OpBevEnabled(bool repOperator) { return repOperator; }
inline bool CallOutFlagsEnabled(bool repProces) { return repProces; }

} // namespace MailProfiles
