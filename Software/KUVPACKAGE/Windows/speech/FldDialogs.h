#pragma once
// The Dutch speech engine's own settings and lexicon dialogs (window layer only): what they show
// comes from the engine (FldTts.h) and an accepted dialog changes it.

#include <functional>

class QDialog;
class QWidget;

// Modal to parent.
void FLD_Settings(QWidget *parent);
void FLD_Lexicon(QWidget *parent);

// How FLD_Settings and FLD_Lexicon run their dialog (QDialog::exec unless a test sets another);
// returns the previous runner. An empty runner puts exec back.
using TFldDialogRunner = std::function<int(QDialog &)>;
TFldDialogRunner FLD_SetDialogRunner(TFldDialogRunner runner);
