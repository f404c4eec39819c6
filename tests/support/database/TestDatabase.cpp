/*
 * Runs the table rebuild for a directory, sending its messages and log lines to the debug log.
 */
#include "TestDatabase.h"

#include "dmMakeTables.h"
#include "logging.h"

bool MakeTestDatabase(const QString &dataDirectory)
{
    TMakeTables tables;
    tables.SetDataDirectory(dataDirectory);
    tables.ShowMessage = [](const QString &text) { LogDebug(text); };
    tables.LogLine = [](const QString &line) { LogDebug(line); };
    return tables.RebuildDatabase();
}
