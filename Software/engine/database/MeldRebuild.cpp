#include "MeldRebuild.h"

#include "dmMakeTables.h"
#include "logging.h"
#include "tablestore/TableStore.h"

RebuildOutcome RunRebuild(const QString &dataDirectory, int mode)
{
    Q_UNUSED(mode);
    RebuildOutcome out;
    try {
        TDatabase db(dataDirectory);
        db.open(true);
        for (const TTableDef &def : TMakeTables::Definitions())
            if (!db.tableExists(def.name))
                db.createTable(def);
        out.completed = true;
    } catch (const std::exception &e) {
        LogDebug(QStringLiteral("Rebuild DB: ") + QString::fromUtf8(e.what()));
        out.errorReported = true;
    }
    return out;
}
