#pragma once
// What the engine asks of its windows. The engine shows nothing itself: its messages to the person
// at the machine, the database rebuild with its progress, the operator's login dialog and local
// alarm station, and the program's version (read by the version captions' unit) come from the
// window layer, which the program block hands the engine when it makes it (a test gives a double).

#include "MeldRebuild.h"

#include <QString>

class TKuvEngine;

// The program's version from its own version fields: in full ("5.2.0.0") and as the version table
// holds it ("5.2"); both empty when the program has no readable version fields.
struct TEngineVersion {
    QString full;
    QString stored;
};

class TEngineWindow {
public:
    virtual ~TEngineWindow() = default;
    // A message under the program's title, with an OK button.
    virtual void ShowMessage(const QString &text) = 0;
    // An error message without a title of its own, with an OK button.
    virtual void ShowError(const QString &text) = 0;
    // The rebuild of the data directory's database in a RebuildMode, shown while it runs.
    virtual RebuildOutcome RebuildDatabase(const QString &dataDirectory, int mode) = 0;
    // The login dialog and the local alarm station, at their place in the engine's start.
    virtual void MakeOperatorForms(TKuvEngine &engine) = 0;
    virtual TEngineVersion ProgramVersion() = 0;
};
