#pragma once
// Scripted answers for the Dialogs service, so tests drive every question, modal dialog and file
// choice of a program without a window ever waiting for a person. Each kind of question takes the
// next answer of its own queue; an empty queue gives the question's default answer. Every question
// is recorded in the order asked.

#include "DialogTypes.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <functional>
#include <optional>

class QDialog;

class TDialogScript {
public:
    using DialogHandler = std::function<int(QDialog *dialog)>; // returns the dialog's result

    void AnswerButton(TDlgButton button);
    void AnswerDialog(int result);
    void AnswerDialog(DialogHandler handler); // may fill in the dialog's fields first
    void AnswerFile(const QString &fileName); // empty: the chooser was cancelled
    // A file and the filter chosen with it (one of the filters offered).
    void AnswerFile(const QString &fileName, const QString &filter);

    const QList<TDlgRequest> &Asked() const { return m_asked; }
    void ClearAsked() { m_asked.clear(); }
    // Answers given to the script that no question has taken yet.
    int PendingAnswers() const;

    // For the Dialogs service.
    void Record(const TDlgRequest &request) { m_asked.append(request); }
    std::optional<TDlgButton> TakeButton();
    std::optional<DialogHandler> TakeDialog();
    std::optional<QString> TakeFile();
    struct FileAnswer {
        QString fileName;
        QString filter; // empty: the filter offered first
    };
    std::optional<FileAnswer> TakeFileAnswer();

private:
    QList<TDlgRequest> m_asked;
    QQueue<TDlgButton> m_buttons;
    QQueue<DialogHandler> m_dialogs;
    QQueue<FileAnswer> m_files;
};
