#pragma once
// The console's login dialog: checks a name and password against Operator.DB and hands the
// operator to the main window, whose menu then follows the operator's rights. It cannot be closed
// without a login; the way in without an account is the anonymous operator "--". Where nobody may
// manage accounts (a new or emptied table), it first offers to make the first administrator.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TdmKuv;
class TMenuServices;

namespace KuvBedien {

class TfrmOperator : public QDialog {
    Q_OBJECT
public:
    TfrmOperator(TdmKuv &dm, TMenuServices &menu, QWidget *parent = nullptr);

    // Shown modally through the Dialogs service (after the first-administrator offer when needed);
    // the dialog's result.
    int ShowModal();
    bool Showing() const { return m_showing; }

    // Handlers, public so that tests drive them.
    void btOKClick();
    void cbxAnoniemClick();
    void FormActivate();
    // Offers the first administrator when nobody may manage accounts; true when one was made and
    // logged in.
    bool OfferFirstAdministrator();

    QLabel *lbOperator = nullptr;
    QLabel *lbWachtwoord = nullptr;
    QLineEdit *edOperator = nullptr;
    QLineEdit *edWachtwoord = nullptr;
    QCheckBox *cbxAnoniem = nullptr;
    QPushButton *btOK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void SetCaptions();
    void Refuse(int text);
    void LogIn(int number, const QString &name);

    TdmKuv &m_dm;
    TMenuServices &m_menu;
    bool m_showing = false;
};

} // namespace KuvBedien
