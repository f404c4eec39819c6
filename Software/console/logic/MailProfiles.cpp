/*
 * Reads and writes the mail report profiles through TMailProfiles cursors and TMailRow keyed rows.
 * The lookups (Choices, First, Chosen) each open a cursor of their own. The form's store and
 * delete go through the row it was shown, which checks that the row is still as read. NewProfile
 * and DeleteProfile hold a TWriteTransaction, so DeleteProfile's check, delete and replacement
 * happen under one write.
 */
#include "MailProfiles.h"

#include "FieldAccess.h"
#include "tablestore/TWriteTransaction.h"

using namespace FieldAccess;
using M = Tbl::mail;

std::vector<MailProfiles::TChoice> MailProfiles::Choices(TDatabase &db)
{
    TMailProfiles all(&db);
    all.open();
    std::vector<TChoice> choices;
    // Lists the rows in the cursor's own order, keyed by their ID field.
    for (all.first(); !all.eof(); all.next())
        choices.push_back({Int(all, M::ID), Str(all, M::Naam)});
    return choices;
}

std::optional<TMailRow> MailProfiles::First(TDatabase &db)
{
    TMailProfiles all(&db);
    all.open();
    if (all.isEmpty())
        return std::nullopt;
    all.first();
    // The row is read again by its ID, so the caller gets a keyed row that a later Write or Delete
    // can check against.
    return TMailRow::Find(db, {Int(all, M::ID)});
}

TMailRow MailProfiles::Chosen(TDatabase &db, int id)
{
    std::optional<TMailRow> row = TMailRow::Find(db, {id});
    if (!row)
        throw ERowGone(M::Table.FileName());
    return *row;
}

MailProfiles::TMailProfile MailProfiles::ProfileOf(const TMailRow &row)
{
    TMailProfile profile;
    profile.naam = row.Text(M::Naam);
    profile.adressen = row.Text(M::Adressen);
    profile.onderwerp = row.Text(M::Onderwerp);
    profile.koptekst = row.Text(M::Koptekst);
    // The flags are read in kFlags order, so flags[i] always belongs to kFlags[i].
    for (size_t i = 0; i < profile.flags.size(); ++i)
        profile.flags[i] = row.Value(kFlags[i]).toBool();
    return profile;
}

std::optional<TMailRow> MailProfiles::StoreProfile(TDatabase &db, const TMailRow &shown, const TMailProfile &profile)
{
    // An empty or blank name is refused before any write is tried.
    if (!NameValid(profile.naam))
        return std::nullopt;
    std::vector<TMailRow::Change> changes{{M::Naam, profile.naam},
                                          {M::Adressen, profile.adressen},
                                          {M::Onderwerp, profile.onderwerp},
                                          {M::Koptekst, profile.koptekst}};
    // The flags follow the four texts, again in kFlags order.
    for (size_t i = 0; i < profile.flags.size(); ++i)
        changes.emplace_back(kFlags[i], profile.flags[i]);
    return shown.Write(db, changes);
}

TMailRow MailProfiles::NewProfile(TDatabase &db, const QString &prefix)
{
    TWriteTransaction write(db);
    TMailProfiles mail(&db);
    mail.open();
    // The empty row is posted first so the store assigns its ID, which the name is then built
    // from: prefix "Profiel" and ID 7 give "Profiel 7".
    mail.append();
    mail.post();
    const int id = Int(mail, M::ID);
    mail.edit();
    Set(mail, M::Naam, prefix + QLatin1Char(' ') + QString::number(id));
    for (const auto &flag : kFlags)
        Set(mail, flag, false);
    mail.post();
    // Read back before the commit, so a missing row throws ERowGone and the commit is never
    // reached.
    TMailRow added = Chosen(db, id);
    write.commit();
    return added;
}

bool MailProfiles::InUse(TDatabase &db, int id)
{
    TTableOf<Tbl::Alarm> alarms(&db);
    alarms.setFilter(Tbl::Eq(Tbl::Alarm::mail_id, id));
    alarms.setFiltered(true);
    alarms.open();
    return !alarms.isEmpty();
}

MailProfiles::TDelete MailProfiles::DeleteProfile(TDatabase &db, const TMailRow &shown, const QString &prefix)
{
    // Under the write lock no alarm definition can take the profile between the question and the
    // delete.
    TWriteTransaction write(db);
    // Throws when another program deleted or changed the shown row, before the alarms are asked.
    shown.Verify(db);
    if (InUse(db, shown.Int(M::ID)))
        return TDelete::InUse;
    shown.Delete(db);
    // When the deleted row was the last, a fresh profile is added before the commit, so the table
    // never stands empty.
    if (!First(db))
        NewProfile(db, prefix);
    write.commit();
    return TDelete::Deleted;
}
