#include "StatusResets.h"

#include "FieldAccess.h"
#include "RowEdits.h"
#include "tablestore/TWriteTransaction.h"

using namespace FieldAccess;
using St = Tbl::statalrm;

bool TStatusResets::ResetRow(TStatAlrmView &status, int record)
{
    status.refresh();
    if (!status.locate(St::Record, {record}))
        return false;
    RowEdits::PostOrCancel(status, [&] {
        status.edit();
        Set(status, St::StatRec, 0);
    });
    return true;
}

int TStatusResets::ResetAll(TStatAlrmView &status)
{
    TWriteTransaction write(*status.database());
    status.refresh();
    status.first();
    int deleted = 0;
    while (!status.eof()) {
        if (Int(status, St::StatMeld) <= kFirstFinished && Int(status, St::StatRec) != 0) {
            status.next();
        } else {
            status.deleteRecord();
            ++deleted;
        }
    }
    write.commit();
    return deleted;
}
