#pragma once
// The engine's window layer in a test: it notes what the engine showed and the rebuilds it asked
// for, runs each rebuild as the self-starting rebuild dialog does (nothing cleared, messages only
// outside the silent mode) without a dialog, and gives a version of the test's choosing.

#include "EngineWindow.h"
#include "KuvEngine.h"
#include "dmMakeTables.h"
#include "logging.h"

#include <QList>
#include <QStringList>

class FakeEngineWindow : public TEngineWindow {
public:
    void ShowMessage(const QString &text) override { messages << text; }
    void ShowError(const QString &text) override { errors << text; }
    RebuildOutcome RebuildDatabase(const QString &dataDirectory, int mode) override
    {
        rebuilds << mode;
        TMakeTables tables;
        tables.SetDataDirectory(dataDirectory);
        tables.ShowMessages = mode != RebuildMode::Silent;
        tables.ShowMessage = [this](const QString &text) { messages << text; };
        tables.LogLine = [](const QString &line) { LogDebug(line); };
        const bool completed = tables.RebuildDatabase();
        return {completed, tables.ErrorReported()};
    }
    void MakeOperatorForms(TKuvEngine &engine) override
    {
        // The forms look at the data module and the logbook: both must be there by now.
        operatorForms << (engine.Data() != nullptr);
    }
    TEngineVersion ProgramVersion() override { return version; }

    QStringList messages;
    QStringList errors;
    QList<int> rebuilds; // the modes, in order
    QList<bool> operatorForms; // one entry a call: whether the data module was open then
    TEngineVersion version{QStringLiteral("5.2.0.0"), QStringLiteral("5.2")};
};
