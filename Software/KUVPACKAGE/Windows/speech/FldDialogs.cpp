/*
 * Runs the speech engine's settings and lexicon dialogs through one replaceable runner; only an
 * accepted dialog hands its result back to the engine.
 */
#include "FldDialogs.h"

#include "FldLexicon.h"
#include "FldLexiconForm.h"
#include "FldSettingsForm.h"
#include "FldTts.h"

#include <QDialog>

namespace {

TFldDialogRunner &Runner()
{
    // A function-local static, made on first use: it stays empty, so exec runs the dialog, until a
    // runner is set.
    static TFldDialogRunner runner;
    return runner;
}

int RunDialog(QDialog &dialog)
{
    const TFldDialogRunner &runner = Runner();
    return runner ? runner(dialog) : dialog.exec();
}

} // namespace

void FLD_Settings(QWidget *parent)
{
    TFldSettingsForm form(parent, FLD_CurrentSettings());
    if (RunDialog(form) == QDialog::Accepted)
        FLD_ApplySettings(form.Settings());
}

void FLD_Lexicon(QWidget *parent)
{
    TFldLexicon current;
    current.Load(FLD_LexiconFile()); // another program may have changed it meanwhile
    TFldLexiconForm form(parent, current.Entries());
    if (RunDialog(form) == QDialog::Accepted)
        FLD_ReplaceLexicon(form.Entries());
}

TFldDialogRunner FLD_SetDialogRunner(TFldDialogRunner runner)
{
    TFldDialogRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}
