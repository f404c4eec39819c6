#pragma once
// The engine's own login dialog: checks a name and password against Operator.DB and hands the
// operator to the local alarm station, which holds the session. Anonymous is the operator "--"
// with the empty password; the dialog falls back to it when a login is cancelled or not completed
// within five minutes.

#include <QDateTime>
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
#include "TypedTables.h"

namespace KuvMeld {

class TfrmOperator : public QDialog {
    Q_OBJECT
public:
    // operators: a view of Operator.DB, looked at only.
    explicit TfrmOperator(TTableOf<Tbl::Operator> *operators, QWidget *parent = nullptr);

    // Called after a good login with the operator's number (the station's OperatorLoggedIn).
    std::function<void(int operatorNumber)> onLoggedIn;

    // Shown by the station, not modal: counts as open until it is closed; a login only hides it.
    void ShowFromStation();
    bool IsOpen() const { return m_open; }
    // Shown modally by the main window (through the Dialogs service); the dialog's result.
    int ShowModal();
    // After a login through the station: out of view, still open.
    void HideFromView();

    // Handlers, public so that tests drive them.
    void btOKClick();
    void AnnulerenClick();
    void FormShow();
    void FormActivate();
    void cbxAnoniemClick();
    void tmrMinuutTimer();
    // Minutes the dialog has been open without a login (0..4).
    int IdleMinutes() const;

    QLabel *Operator = nullptr;
    QLabel *Wachtwoord = nullptr;
    QLineEdit *edOperator = nullptr;
    QLineEdit *edWachtwoord = nullptr;
    QCheckBox *cbxAnoniem = nullptr;
    QPushButton *btOK = nullptr;
    QTimer *tmrMinuut = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusFirst();
    void restartIdle();
    void refuse(int text);

    TTableOf<Tbl::Operator> *m_operators;
    bool m_open = false;
    bool m_modal = false;
    QDateTime m_idleSince;
};

} // namespace KuvMeld
