#pragma once
// Installs a TDialogScript on the Dialogs service for the life of a test, so the test answers the
// program's questions itself and can check which ones were asked:
//
//     ScriptedDialogs dialogs;
//     dialogs.AnswerButton(TDlgButton::Cancel);
//     ... code under test ...
//     ASSERT_EQ(dialogs.Asked().size(), 1);

#include "dialogs/Dialogs.h"

class ScriptedDialogs : public TDialogScript {
public:
    ScriptedDialogs() : m_previous(Dialogs::Instance().Script()) { Dialogs::Instance().SetScript(this); }
    ~ScriptedDialogs() { Dialogs::Instance().SetScript(m_previous); }
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

private:
    TDialogScript *m_previous;
};
