/*
 * Keeps the scripted answers in three first-in, first-out queues, one for each kind of question.
 * Each Answer call adds to the back and each Take call removes from the front. A Take on an empty
 * queue returns nullopt, and the Dialogs service then uses the question's default answer.
 */
#include "TDialogScript.h"

void TDialogScript::AnswerButton(TDlgButton button) { m_buttons.enqueue(button); }

void TDialogScript::AnswerDialog(int result)
{
    // A fixed result becomes a handler that ignores the dialog, so both overloads share one queue
    // and keep their order.
    m_dialogs.enqueue([result](QDialog *) { return result; });
}

// enqueue() only copies; append() takes the handler over.
void TDialogScript::AnswerDialog(DialogHandler handler) { m_dialogs.append(std::move(handler)); }

void TDialogScript::AnswerFile(const QString &fileName) { m_files.enqueue({fileName, QString()}); }

void TDialogScript::AnswerFile(const QString &fileName, const QString &filter) { m_files.enqueue({fileName, filter}); }

int TDialogScript::PendingAnswers() const { return int(m_buttons.size() + m_dialogs.size() + m_files.size()); }

std::optional<TDlgButton> TDialogScript::TakeButton()
{
    if (m_buttons.isEmpty())
        return std::nullopt;
    return m_buttons.dequeue();
}

std::optional<TDialogScript::DialogHandler> TDialogScript::TakeDialog()
{
    if (m_dialogs.isEmpty())
        return std::nullopt;
    return m_dialogs.dequeue();
}

std::optional<QString> TDialogScript::TakeFile()
{
    if (m_files.isEmpty())
        return std::nullopt;
    // TakeFile and TakeFileAnswer draw from the same queue. This one drops the filter, but each
    // answer is still taken only once.
    return m_files.dequeue().fileName;
}

std::optional<TDialogScript::FileAnswer> TDialogScript::TakeFileAnswer()
{
    if (m_files.isEmpty())
        return std::nullopt;
    return m_files.dequeue();
}
