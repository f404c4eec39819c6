#pragma once
// The one way a test expects an error of the table store: the action raises EDBEngineError with
// this code (and, when given, names this table).
#include "tablestore/TableStore.h"

#include <QString>
#include <gtest/gtest.h>

#include <functional>

// The store error code the action raised; 0 when it raised none.
inline int StoreErrorOf(const std::function<void()> &action, QString *table = nullptr)
{
    try {
        action();
    } catch (const EDBEngineError &e) {
        if (table)
            *table = e.tableName();
        return e.errorCode();
    }
    return 0;
}

inline ::testing::AssertionResult RaisesStoreError(const std::function<void()> &action, int code,
                                                   const QString &table = QString())
{
    QString raisedTable;
    const int raised = StoreErrorOf(action, &raisedTable);
    if (raised != code)
        return ::testing::AssertionFailure() << "store error " << raised << ", expected " << code;
    if (!table.isEmpty() && raisedTable.compare(table, Qt::CaseInsensitive) != 0)
        return ::testing::AssertionFailure()
            << "store error on " << raisedTable.toStdString() << ", expected on " << table.toStdString();
    return ::testing::AssertionSuccess();
}
