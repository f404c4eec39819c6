#include "MeldRebuild.h"

#include "dialogs/Dialogs.h"
#include "dmMakeTables.h"
#include "frmDataForms.h"
#include "logging.h"

RebuildOutcome RunRebuild(const QString &dataDirectory, int mode)
{
    TfrmRebuild dialog(dataDirectory, mode);
    dialog.MakeTables().ShowMessage = [](const QString &text) { ShowMessage(text); };
    dialog.MakeTables().LogLine = [](const QString &line) { LogDebug(line); };
    // The automatic and silent modes run themselves and close; only the operator's mode waits for
    // a person, and so goes through the dialog service (which answers itself without a display).
    if (mode == RebuildMode::Manual)
        Dialogs::Instance().Exec(&dialog);
    else
        dialog.exec();
    return {dialog.RebuildCompleted(), dialog.ErrorReported()};
}
