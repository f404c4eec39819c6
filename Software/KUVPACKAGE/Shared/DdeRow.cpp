/*
 * Moves the dde row between a dataset and a TDdeRow: Read takes each field of the current row, and
 * Write puts each member back in the same order.
 */
#include "DdeRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Dde = Tbl::dde;

TDdeRow TDdeRow::Read(TRowOf<Tbl::dde> t)
{
    TDdeRow r;
    r.application = Str(t, Dde::Application);
    r.topic = Str(t, Dde::Topic);
    r.item = Str(t, Dde::Item);
    r.sendToYours = Fld(t, Dde::SendToYours).asBoolean();
    r.procesAlarm = Fld(t, Dde::ProcesAlarm).asBoolean();
    r.lbCallback = Fld(t, Dde::LB_Callback).asBoolean();
    r.lbFields = Str(t, Dde::LB_Fields);
    r.sendVNR = Fld(t, Dde::sendVNR).asBoolean();
    return r;
}

// Only sets field values; the caller must put the dataset in edit or insert mode first, and post
// it afterwards.
void TDdeRow::Write(TRowOf<Tbl::dde> t) const
{
    Set(t, Dde::Application, application);
    Set(t, Dde::Topic, topic);
    Set(t, Dde::Item, item);
    Set(t, Dde::SendToYours, sendToYours);
    Set(t, Dde::ProcesAlarm, procesAlarm);
    Set(t, Dde::LB_Callback, lbCallback);
    Set(t, Dde::LB_Fields, lbFields);
    Set(t, Dde::sendVNR, sendVNR);
}
