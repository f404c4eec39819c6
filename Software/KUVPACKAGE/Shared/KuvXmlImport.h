#pragma once
// The import of a definitions file (see KuvXml.h) into LOKATIE.DB and ALARM.DB, shared by the
// console and the field interface. It runs in two steps:
// - Plan reads the tables, compares each location and alarm of the file with its row and asks
//   about every name that would change (Yes, No, No to all, Yes to all); it writes nothing, so no
//   write of the engine waits while a person answers;
// - Apply writes the planned changes in one transaction: all of them or, when one fails, none,
//   telling which element of the file the failed change came from.
// A name that equals the stored one (as it would be stored: cut to the field's size) changes
// nothing and asks nothing, so importing the file just exported changes nothing.

#include "KuvXml.h"

#include <QString>

#include <functional>
#include <vector>

class TDatabase;

enum class TKuvXmlAnswer { Yes, No, NoToAll, YesToAll };

// A name of the file that differs from the stored one.
struct TKuvXmlQuestion {
    bool alarm = false; // false: a location's name; true: an alarm's description
    int location = 0;
    int alarmCode = 0;
    QString stored;
    QString imported;
    QString locationName; // the file's name of the location (for an alarm)
};

struct TKuvXmlChange {
    enum class Kind { AddLocation, RenameLocation, AddAlarm, RenameAlarm };
    Kind kind = Kind::AddLocation;
    int location = 0;
    int alarmCode = 0;
    QString name;
    TKuvXmlPlace at; // the element it comes from
};

// What a new alarm gets besides its codes and description.
struct TKuvXmlAlarmDefaults {
    int serviceGroup = 0;
};

struct TKuvXmlApplied {
    bool ok = true;
    QString message; // why it failed, with the element's line and column
    TKuvXmlPlace at;
    int locationsAdded = 0, locationsRenamed = 0, alarmsAdded = 0, alarmsRenamed = 0;
};

class TKuvXmlImport {
public:
    using Ask = std::function<TKuvXmlAnswer(const TKuvXmlQuestion &)>;

    // The changes the file asks for. After Yes to all every later differing name is taken without
    // asking, after No to all every one is kept; a plain Yes or No ends either. Raises the store's
    // error when a table cannot be read.
    static std::vector<TKuvXmlChange> Plan(TDatabase &db, const TKuvXmlDefinitions &definitions, const Ask &ask);

    static TKuvXmlApplied Apply(TDatabase &db, const std::vector<TKuvXmlChange> &changes,
                                const TKuvXmlAlarmDefaults &defaults);

    // A file read whole, imported: the tables read afresh, the changes planned with ask and written
    // with the defaults (asked for once the tables are fresh). False with what to tell in error when a
    // change or the store failed (and in at, when given, the element of the failed change); nothing of
    // the file is then in the tables.
    static bool Run(TDatabase &db, const TKuvXmlDefinitions &definitions, const Ask &ask,
                    const std::function<TKuvXmlAlarmDefaults()> &defaults, QString *error, TKuvXmlPlace *at = nullptr);

    // The first service group by number, 0 when there is none.
    static int FirstServiceGroup(TDatabase &db);

    // The values a new alarm gets (besides its codes, description and service group).
    static constexpr int kAlarmType = 2;
    static constexpr int kOperatorMelding = 2;
    static constexpr int kLokaalAlarm = 1;
    static constexpr int kOproep = 1;
    static constexpr int kAantalMensen = 1;
    static constexpr int kStatusTonen = 1;
    static constexpr int kStatusRust = 0;
    static constexpr int kStatusVerwijder = 0;
    static constexpr int kRustmelding = 0;
};
