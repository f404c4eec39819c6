#pragma once
// The operator accounts: new, change and delete, the rights mask bit by bit, and the idle-logout
// settings of option 25. Passwords are never shown: "change" starts with an empty password, and an
// empty password keeps the stored one.

#include "IdleClosable.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TdmKuv;
class TMenuServices;

class TfrmInstOperator : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    TfrmInstOperator(TdmKuv &dm, TMenuServices &menu, QWidget *parent = nullptr);

    bool CloseForIdleLogout() override;

    // Handlers, public so that tests drive them.
    void FormActivate();
    void FormDeactivate();
    void dluOperatorSelect(int index);
    void btWijzigClick();
    void btNieuwClick();
    void btVerwijderClick();
    void btOKClick();
    void btAnnulerenClick();
    void RightClick();
    void chkbLogoutClick();
    void edtLogoutMinutesChange(int minutes);
    void chkbStatusResetClick();

    quint32 MaskOfBoxes() const;
    QCheckBox *RightBox(quint32 bit) const;

    QComboBox *dluOperator = nullptr;
    QPushButton *btWijzig = nullptr;
    QPushButton *btNieuw = nullptr;
    QPushButton *btVerwijder = nullptr;
    QFrame *paRights = nullptr;
    QFrame *paOperator = nullptr;
    QLineEdit *edNaam = nullptr;
    QLineEdit *edWachtwoord = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btAnnuleren = nullptr;
    QCheckBox *chkbLogout = nullptr;
    QSpinBox *edtLogoutMinutes = nullptr;
    QCheckBox *chkbStatusReset = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct TRightBox {
        quint32 bit;
        QCheckBox *box;
    };
    void BuildRights();
    void BuildEditPanel();
    void BuildIdlePanel();
    void FillList();
    void ShowRow();
    void SetButtonStates();
    void ShowEditPanel(bool on);
    void ReadIdleOptions();
    void StoreOption(int field, int value);
    bool CurrentIsAnonymous() const;
    bool CurrentIsLoggedIn() const;
    void Say(int text);

    TdmKuv &m_dm;
    TMenuServices &m_menu;
    std::vector<TRightBox> m_rights;
    bool m_new = false;
    bool m_filling = false;
    int m_currentNumber = 0;
    QString m_currentName;
};
