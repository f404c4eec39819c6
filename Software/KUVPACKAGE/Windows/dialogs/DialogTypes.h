#pragma once
// The kinds of questions the Dialogs service asks and the answers it gives.

#include <QList>
#include <QString>

// Numbered as the other platform's message box answers.
enum class TDlgButton {
    None = 0,
    OK = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
    NoToAll = 9,
    YesToAll = 10
};
enum class TDlgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, YesNoNoToAllYesToAll };
enum class TDlgIcon { None, Information, Warning, Error, Question };
enum class TDlgKind { Message, Modal, OpenFile, SaveFile, OpenUrl };

struct TDlgRequest {
    TDlgKind kind = TDlgKind::Message;
    QString title;
    QString text; // message; a dialog's class name; a chooser's start folder; the address opened
    QString filter; // file choosers only
    TDlgButtons buttons = TDlgButtons::OK;
    TDlgIcon icon = TDlgIcon::None;
    TDlgButton defaultButton = TDlgButton::None; // None: the first button of the set
};

// The buttons of a set, in the order shown.
QList<TDlgButton> ButtonsOf(TDlgButtons buttons);
// The default button when it is one of the set, else the set's first.
TDlgButton DefaultAnswer(const TDlgRequest &request);
QString ButtonText(TDlgButton button); // "OK", "Cancel", "Yes", ...
