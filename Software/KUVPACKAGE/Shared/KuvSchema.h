#pragma once
// The schema of the shared database, declared once: every table with its fields and indexes, in
// the order in which the rebuild creates them. Every program reads it and none creates a table or
// changes its fields by itself, so this unit is the only place where a table's structure is
// written down.

#include "tablestore/TableDef.h"

#include <QList>
#include <QString>

class TKuvSchema {
public:
    // All tables, in schema order. Names are spelled as stored (field and index names included),
    // table names without their file extension.
    static const QList<TTableDef> &Definitions();

    // A table by name, matched without regard to case or extension ("ALARM.DB", "statcomm.db",
    // "Statopr" and a full path all work); nullptr for a table that is not in the schema.
    static const TTableDef *Find(const QString &tableName);

    // Like Find, for a table the caller knows to exist; throws std::out_of_range otherwise.
    static const TTableDef &Def(const QString &tableName);

    // The table's file name as the schema spells it ("Alarm.DB", "mail.db"); empty when unknown.
    static QString FileName(const QString &tableName);
};
