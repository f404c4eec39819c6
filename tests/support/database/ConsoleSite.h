#pragma once
// A throw-away site for the console's tests: a private world whose alias "KUV" holds a database
// with every table of the schema and the words of the language table, ready for a TdmKuv.

#include "SchemaTables.h"
#include "TempKuvEnvironment.h"
#include "tablestore/TableStore.h"

#include <QVariantMap>

class ConsoleSite {
public:
    ConsoleSite();

    TempKuvEnvironment &Env() { return m_env; }
    QString DataDir() const { return m_env.DataDir(); }
    // A connection of the test's own, as another program would have.
    TDatabase &Db() { return m_db; }
    template <class Table>
    void Insert(const TFieldValues<Table> &values)
    {
        InsertRow<Table>(m_db, values);
    }
    // Sets option n field f (inserting the row when missing).
    void SetOption(int option, int field, int value);

private:
    TempKuvEnvironment m_env;
    TDatabase m_db;
};
