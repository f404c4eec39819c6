/*
 * Imports read definitions into the location and alarm tables. Run first refreshes the database,
 * then calls Plan. Plan loads both tables into maps and compares each file entry with its stored
 * name, cut to the field's size. An unknown code becomes an add. A differing name becomes a rename
 * only when TAnswers says so. Apply writes the planned changes inside one write transaction. While
 * it works it tracks the change being written, so that any EDBEngineError can be reported with
 * that change's element place and a description of it.
 */
#include "KuvXmlImport.h"

#include "KuvTables.h"
#include "TypedTables.h"
#include "tablestore/TWriteTransaction.h"

#include <QScopeGuard>

#include <map>
#include <utility>

namespace {

using Lok = Tbl::Lokatie;
using Alm = Tbl::Alarm;

// A name as the table would keep it: cut to the field's size, so a longer name in the file is
// not taken for a change at every import.
QString Stored(const QString &name, int size) { return size > 0 ? name.left(size) : name; }

// The remembered answers of one import.
class TAnswers {
public:
    // The Ask is held by reference, so it must outlive this object. Plan meets this by using its
    // own parameter.
    explicit TAnswers(const TKuvXmlImport::Ask &ask) : m_ask(ask) { }

    // Whether the differing name is taken.
    bool Take(const TKuvXmlQuestion &question)
    {
        // Once an "all" answer is given, the callback is never called again for this import.
        if (m_overwriteAll)
            return true;
        if (m_skipAll)
            return false;
        // Without a callback every differing name is kept.
        const TKuvXmlAnswer answer = m_ask ? m_ask(question) : TKuvXmlAnswer::No;
        m_overwriteAll = answer == TKuvXmlAnswer::YesToAll;
        m_skipAll = answer == TKuvXmlAnswer::NoToAll;
        return answer == TKuvXmlAnswer::Yes || answer == TKuvXmlAnswer::YesToAll;
    }

private:
    const TKuvXmlImport::Ask &m_ask;
    bool m_overwriteAll = false;
    bool m_skipAll = false;
};

// The failure message gives the change as, for example, "adding alarm 12 of location 305".
QString ChangeText(const TKuvXmlChange &c)
{
    switch (c.kind) {
    case TKuvXmlChange::Kind::AddLocation: return QStringLiteral("adding location %1").arg(c.location);
    case TKuvXmlChange::Kind::RenameLocation: return QStringLiteral("renaming location %1").arg(c.location);
    case TKuvXmlChange::Kind::AddAlarm:
        return QStringLiteral("adding alarm %1 of location %2").arg(c.alarmCode).arg(c.location);
    case TKuvXmlChange::Kind::RenameAlarm:
        return QStringLiteral("renaming alarm %1 of location %2").arg(c.alarmCode).arg(c.location);
    }
    // Reached only for a value outside the four kinds.
    return QString();
}

} // namespace

bool TKuvXmlImport::Run(TDatabase &db, const TKuvXmlDefinitions &definitions, const Ask &ask,
                        const std::function<TKuvXmlAlarmDefaults()> &defaults, QString *error, TKuvXmlPlace *at)
{
    try {
        // This runs before Plan reads the tables. The defaults are asked for only after planning,
        // and so after every question has been answered.
        db.checkForChanges();
        const std::vector<TKuvXmlChange> changes = Plan(db, definitions, ask);
        const TKuvXmlApplied applied = Apply(db, changes, defaults());
        if (!applied.ok) {
            *error = applied.message;
            if (at)
                *at = applied.at;
        }
        return applied.ok;
    } catch (const EDBEngineError &e) {
        *error = e.message();
        return false;
    }
}

int TKuvXmlImport::FirstServiceGroup(TDatabase &db)
{
    // Takes the first row in the table's current order; an empty table gives 0.
    TTableOf<Tbl::Servgrp> groups(&db);
    groups.open();
    groups.first();
    return groups.eof() ? 0 : groups.fieldByName(Tbl::Servgrp::ServiceGroepNummer).asInteger();
}

std::vector<TKuvXmlChange> TKuvXmlImport::Plan(TDatabase &db, const TKuvXmlDefinitions &definitions, const Ask &ask)
{
    // These maps mirror the tables and are updated as changes are planned. A code that appears
    // twice in the file is therefore compared with the name planned for it, not with the stored
    // one. For example, location 5 listed first as "A" and then as "B" gives an add and then a
    // rename question.
    std::map<int, QString> locations;
    std::map<std::pair<int, int>, QString> alarms;
    {
        TTableReaderOf<Lok> t(&db);
        t.open();
        for (t.first(); !t.eof(); t.next())
            locations[t.fieldByName(Lok::Lokatiecode).asInteger()] = t.fieldByName(Lok::Naam).asString();
    }
    {
        TTableReaderOf<Alm> t(&db);
        t.open();
        for (t.first(); !t.eof(); t.next())
            alarms[{t.fieldByName(Alm::Lokatiecode).asInteger(), t.fieldByName(Alm::Alarmcode).asInteger()}] =
                t.fieldByName(Alm::Omschrijving).asString();
    }
    const int nameSize = Lok::Naam.size;
    const int descriptionSize = Alm::Omschrijving.size;
    TAnswers answers(ask);
    std::vector<TKuvXmlChange> changes;
    for (const TKuvXmlLocation &l : definitions.locations) {
        // The name is cut before comparing, so a file name that differs only beyond the field's
        // size counts as equal.
        const QString name = Stored(l.name, nameSize);
        const auto known = locations.find(l.code);
        if (known == locations.end()) {
            changes.push_back({TKuvXmlChange::Kind::AddLocation, l.code, 0, name, l.at});
            locations[l.code] = name;
        } else if (known->second != name) {
            TKuvXmlQuestion q;
            q.location = l.code;
            q.stored = known->second;
            q.imported = name;
            if (answers.Take(q)) {
                changes.push_back({TKuvXmlChange::Kind::RenameLocation, l.code, 0, name, l.at});
                // A declined rename leaves the map at the stored name.
                known->second = name;
            }
        }
        // The alarms follow also when the location kept its name.
        for (const TKuvXmlAlarm &a : l.alarms) {
            const QString description = Stored(a.name, descriptionSize);
            const auto found = alarms.find({l.code, a.code});
            if (found == alarms.end()) {
                changes.push_back({TKuvXmlChange::Kind::AddAlarm, l.code, a.code, description, a.at});
                alarms[{l.code, a.code}] = description;
            } else if (found->second != description) {
                TKuvXmlQuestion q;
                q.alarm = true;
                q.location = l.code;
                q.alarmCode = a.code;
                q.stored = found->second;
                q.imported = description;
                // The location's name is the uncut one from the file, given only to phrase the
                // question.
                q.locationName = l.name;
                if (answers.Take(q)) {
                    changes.push_back({TKuvXmlChange::Kind::RenameAlarm, l.code, a.code, description, a.at});
                    found->second = description;
                }
            }
        }
    }
    return changes;
}

TKuvXmlApplied TKuvXmlImport::Apply(TDatabase &db, const std::vector<TKuvXmlChange> &changes,
                                    const TKuvXmlAlarmDefaults &defaults)
{
    TKuvXmlApplied applied;
    // With nothing to do, no table is opened and the result is an empty success.
    if (changes.empty())
        return applied;
    // This points at the change being written, so a failure can be tied to its element.
    const TKuvXmlChange *current = nullptr;
    try {
        TTableOf<Lok> locations(&db);
        TTableOf<Alm> alarms(&db);
        TTableAppenderOf<Lok> newLocations(&db);
        TTableAppenderOf<Alm> newAlarms(&db);
        locations.open();
        alarms.open();
        // The alarm index is set so that findKey below can search on the location and alarm codes.
        alarms.setIndexName(Alm::Indexes::Alarm);
        newLocations.open();
        newAlarms.open();
        TWriteTransaction transaction(db);
        // The guard is declared after the transaction, so it runs first on every way out. It
        // cancels an edit left open on the two tables before the transaction ends. After a commit
        // both tables are no longer in Edit or Insert, so it does nothing.
        auto undo = qScopeGuard([&] {
            for (TTable *t : {static_cast<TTable *>(&locations), static_cast<TTable *>(&alarms)})
                if (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert)
                    t->cancel();
        });
        for (const TKuvXmlChange &c : changes) {
            current = &c;
            switch (c.kind) {
            case TKuvXmlChange::Kind::AddLocation:
                newLocations.append();
                newLocations.setValue(Lok::Lokatiecode, c.location);
                newLocations.setValue(Lok::Naam, c.name);
                newLocations.post();
                ++applied.locationsAdded;
                break;
            case TKuvXmlChange::Kind::RenameLocation:
                // A row that has vanished since Plan read the tables is turned into a store error.
                // That error leaves the loop and reports this change.
                if (!locations.findKey({c.location}))
                    throw EDBEngineError(0, QStringLiteral("the location is gone"), Lok::Table.FileName());
                locations.edit();
                locations.setValue(Lok::Naam, c.name);
                locations.post();
                ++applied.locationsRenamed;
                break;
            case TKuvXmlChange::Kind::AddAlarm:
                newAlarms.append();
                newAlarms.setValue(Alm::Lokatiecode, c.location);
                newAlarms.setValue(Alm::Alarmcode, c.alarmCode);
                newAlarms.setValue(Alm::Omschrijving, c.name);
                // A new alarm gets the fixed class values and the given service group; only the
                // codes and the description come from the file.
                newAlarms.setValue(Alm::AlarmType, kAlarmType);
                newAlarms.setValue(Alm::Operatormelding, kOperatorMelding);
                newAlarms.setValue(Alm::LokaalAlarm, kLokaalAlarm);
                newAlarms.setValue(Alm::Oproep, kOproep);
                newAlarms.setValue(Alm::status_tonen, kStatusTonen);
                newAlarms.setValue(Alm::status_rust, kStatusRust);
                newAlarms.setValue(Alm::status_verwijder, kStatusVerwijder);
                newAlarms.setValue(Alm::rustmelding, kRustmelding);
                newAlarms.setValue(Alm::AantalMensen, kAantalMensen);
                newAlarms.setValue(Alm::ServicegroepNummer, defaults.serviceGroup);
                newAlarms.post();
                ++applied.alarmsAdded;
                break;
            case TKuvXmlChange::Kind::RenameAlarm:
                if (!alarms.findKey({c.location, c.alarmCode}))
                    throw EDBEngineError(0, QStringLiteral("the alarm is gone"), Alm::Table.FileName());
                alarms.edit();
                alarms.setValue(Alm::Omschrijving, c.name);
                alarms.post();
                ++applied.alarmsRenamed;
                break;
            }
        }
        // The pointer is cleared before commit, so a failed commit is reported without an element
        // place.
        current = nullptr;
        transaction.commit();
    } catch (const EDBEngineError &e) {
        // The transaction has been rolled back: nothing of the file is in the tables.
        TKuvXmlApplied failed;
        failed.ok = false;
        QString where;
        if (current) {
            failed.at = current->at;
            where = QStringLiteral(" at line %1, column %2 (%3)")
                        .arg(current->at.line)
                        .arg(current->at.column)
                        .arg(ChangeText(*current));
        }
        failed.message = QStringLiteral("The import stopped%1: %2. Nothing has been changed.").arg(where, e.message());
        return failed;
    }
    return applied;
}
