/*
 * Shows operator messages and OK/Cancel questions as dialogs, with texts from the data module's
 * language table. It also checks the current operator's rights, offering the menu's login when a
 * right is missing. MayReset chains these checks in a fixed order: first the running call-out,
 * then the right, then the question.
 */
#include "StatusPrompts.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "MenuServices.h"
#include "OperatorAccounts.h"
#include "dialogs/Dialogs.h"

namespace { } // namespace

bool TStatusPrompts::HasRight(quint32 right)
{
    if ((m_dm.Operator().rights & right) != 0)
        return true;
    // Any operator may log in here; the new operator's rights then decide.
    m_menu.ShowLogin();
    // The rights are read again because ShowLogin may have replaced the current operator.
    return (m_dm.Operator().rights & right) != 0;
}

void TStatusPrompts::Say(int text)
{
    MessageDlg(m_dm.Taal().TaalTekst(text), m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK,
               TDlgButton::OK, TDlgIcon::Information);
}

bool TStatusPrompts::Ask(int text)
{
    return MessageDlg(m_dm.Taal().TaalTekst(text), m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OKCancel,
                      TDlgButton::OK, TDlgIcon::Question) == TDlgButton::OK;
}

bool TStatusPrompts::MayReset(bool finished)
{
    if (!finished) {
        Say(TextNr::kCallOutStillRunning);
        return false;
    }
    if (!HasRight(OperatorRights::kResetStat)) {
        Say(TextNr::kNoResetRight);
        return false;
    }
    return Ask(TextNr::kAskReset);
}
