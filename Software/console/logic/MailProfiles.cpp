#include "MailProfiles.h"

#include "FieldAccess.h"
#include "RowEdits.h"
#include "tablestore/TWriteTransaction.h"

using namespace FieldAccess;

MailProfiles::TStore MailProfiles::StoreProfile(TMailProfiles &mail, int id, const TMailProfile &profile)
{
    if (!NameValid(profile.naam))
        return TStore::Refused;
    if (!mail.active())
        mail.open();
    if (!mail.findKey({id}))
        return TStore::Gone;
    RowEdits::PostOrCancel(mail, [&] {
        mail.edit();
        Set(mail, Tbl::mail::Naam, profile.naam);
        Set(mail, Tbl::mail::Adressen, profile.adressen);
        Set(mail, Tbl::mail::Onderwerp, profile.onderwerp);
        Set(mail, Tbl::mail::Koptekst, profile.koptekst);
        for (size_t i = 0; i < profile.flags.size(); ++i)
            Set(mail, kFlags[i], profile.flags[i]);
    });
    return TStore::Stored;
}

int MailProfiles::NewProfile(TMailProfiles &mail, const QString &prefix)
{
    if (!mail.active())
        mail.open();
    // Both posts in one write: a profile never stays behind without its name.
    TWriteTransaction write(*mail.database());
    mail.append();
    mail.post();
    const int id = Int(mail, Tbl::mail::ID);
    mail.edit();
    Set(mail, Tbl::mail::Naam, prefix + QLatin1Char(' ') + QString::number(id));
    for (const auto &flag : kFlags)
        Set(mail, flag, false);
    mail.post();
    write.commit();
    return id;
}

bool MailProfiles::InUse(TDatabase &db, int id)
{
    TTableOf<Tbl::Alarm> alarms(&db);
    alarms.setFilter(Tbl::Eq(Tbl::Alarm::mail_id, id));
    alarms.setFiltered(true);
    alarms.open();
    return !alarms.isEmpty();
}

MailProfiles::TDelete MailProfiles::DeleteProfile(TMailProfiles &mail, const QString &prefix)
{
    if (!mail.active())
        mail.open();
    if (mail.isEmpty()) {
        NewProfile(mail, prefix);
        return TDelete::Deleted;
    }
    if (InUse(*mail.database(), Int(mail, Tbl::mail::ID)))
        return TDelete::InUse;
    mail.deleteRecord();
    if (mail.isEmpty())
        NewProfile(mail, prefix);
    else
        mail.first();
    return TDelete::Deleted;
}
