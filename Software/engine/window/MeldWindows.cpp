/*
 * Answers the engine's window requests by forwarding each one: messages and errors go to the
 * dialog helpers, the rebuild goes to RunRebuild, and the version comes from LoadVersionText.
 */
#include "MeldWindows.h"

#include "EngineOperator.h"
#include "dialogs/Dialogs.h"
#include "frmDataForms.h"
#include "widgets/Versie.h"

TMeldWindows::TMeldWindows() = default;

TMeldWindows::~TMeldWindows() = default;

void TMeldWindows::ShowMessage(const QString &text) { ::ShowMessage(text); }

void TMeldWindows::ShowError(const QString &text) { MessageDlg(text, QString(), TDlgButtons::OK); }

RebuildOutcome TMeldWindows::RebuildDatabase(const QString &dataDirectory, int mode)
{
    return RunRebuild(dataDirectory, mode);
}

// A second call destroys the previous operator side and replaces it.
void TMeldWindows::MakeOperatorForms(TKuvEngine &engine) { m_operator = std::make_unique<TEngineOperator>(&engine); }

TEngineVersion TMeldWindows::ProgramVersion()
{
    const QString full = LoadVersionText();
    // The full version text, and the same text passed through WithoutFirstZeroPair.
    return {full, WithoutFirstZeroPair(full)};
}

void TMeldWindows::ReleaseOperatorForms() { m_operator.reset(); }
