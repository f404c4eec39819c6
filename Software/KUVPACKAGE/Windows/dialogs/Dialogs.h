#pragma once
// Every message box, modal dialog, file chooser and "open this document" of the programs goes through
// this one service, so that:
// - a test installs a TDialogScript and answers each question itself, nothing waiting for a person;
// - a program without a display (an engine run as a service, the offscreen or minimal platform, or
//   KUV_HEADLESS set) answers each question with its default button and logs it, never blocking.

#include "DialogTypes.h"
#include "TDialogScript.h"

#include <QString>
#include <QUrl>
#include <functional>

class QDialog;
class QWidget;

class Dialogs {
public:
    static Dialogs &Instance();

    // A message box; returns the button chosen.
    TDlgButton Ask(const TDlgRequest &request, QWidget *parent = nullptr);
    // Runs a dialog modally; returns its result (QDialog::Rejected when no one can answer).
    int Exec(QDialog *dialog);
    // The file chosen; empty when cancelled (or when no one can choose).
    QString OpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    QString SaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    // The same, telling which filter was chosen; *selectedFilter, given first, is the one offered.
    QString SaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                         QString *selectedFilter);
    // Opens a document or address with the desktop's program for it; false when that is impossible.
    bool OpenUrl(const QUrl &url);

    // Installs the script that answers from now on (nullptr: none). The script is not owned.
    void SetScript(TDialogScript *script) { m_script = script; }
    TDialogScript *Script() const { return m_script; }

    // Where the questions answered without a display are logged; the default is qInfo().
    using LogHook = std::function<void(const QString &line)>;
    void SetLogHook(LogHook hook) { m_log = std::move(hook); }

    static bool Headless();

private:
    Dialogs() = default;
    void Log(const TDlgRequest &request, const QString &answer) const;
    QString ChooseFile(TDlgKind kind, QWidget *parent, const QString &caption, const QString &dir,
                       const QString &filter, QString *selectedFilter = nullptr);

    TDialogScript *m_script = nullptr;
    LogHook m_log;
};

// The usual short forms. The title of ShowMessage is the application title.
void ShowMessage(const QString &text);
TDlgButton MessageDlg(const QString &text, const QString &title, TDlgButtons buttons,
                      TDlgButton defaultButton = TDlgButton::None, TDlgIcon icon = TDlgIcon::None);
