#pragma once
// Tables of the schema in a test database, and rows put in them by field name.
#include "tablestore/TableStore.h"

#include <QStringList>
#include <QVariantMap>

// Creates the named tables of the schema ("Alarm", "Logboek", ...); every table when none is named.
void CreateSchemaTables(TDatabase &db, const QStringList &tables = {});
// Appends one row with the given field values and posts it.
void InsertRow(TDatabase &db, const QString &table, const QVariantMap &values);
