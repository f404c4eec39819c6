#pragma once
// The engine's windows as the engine asks for them (TEngineWindow): message boxes through the
// dialog service, the rebuild dialog, the operator side (login dialog and local alarm station) and
// the version fields. The program block makes it before the engine, so that the engine's start
// can show what it must; it owns the operator side once the engine has asked for it.

#include "EngineWindow.h"

#include <memory>

class TEngineOperator;

class TMeldWindows final : public TEngineWindow {
public:
    TMeldWindows();
    ~TMeldWindows() override;
    TMeldWindows(const TMeldWindows &) = delete;
    TMeldWindows &operator=(const TMeldWindows &) = delete;

    void ShowMessage(const QString &text) override;
    void ShowError(const QString &text) override;
    RebuildOutcome RebuildDatabase(const QString &dataDirectory, int mode) override;
    void MakeOperatorForms(TKuvEngine &engine) override;
    TEngineVersion ProgramVersion() override;

    // The operator side, once made (null before, and after ReleaseOperatorForms).
    TEngineOperator *OperatorSide() const { return m_operator.get(); }
    // Closes the login dialog and the station before the engine they look at goes.
    void ReleaseOperatorForms();

private:
    std::unique_ptr<TEngineOperator> m_operator;
};
