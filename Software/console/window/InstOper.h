#pragma once
// The operator accounts: new, change and delete, the rights mask bit by bit, and the idle-logout
// settings of option 25. Passwords are never shown: "change" starts with an empty password, and an
// empty password keeps the stored one.
//
// The form keeps the operator it shows by his number with the values it read, and every change
// names that operator: one that another console deleted or changed meanwhile is refused with a word
// to the operator, and the form then shows what is there now, never a neighbour.

#include "IdleClosable.h"
#include "IdleLogoutSettings.h"
#include "OperatorAccounts.h"

#include <QAbstractSpinBox>
#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TdmKuv;
class TMenuServices;

// The idle minutes: typed as text, which the form judges when the operator is done with it (Enter or
// leaving the field), and a spin button that steps within the allowed range. What is typed stays as
// typed until then, so a number out of range is refused aloud instead of changed without a word.
class TMinutesBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    TMinutesBox(int minimum, int maximum, QWidget *parent = nullptr);

    QString Typed() const;
    void Show(int minutes);
    void stepBy(int steps) override;

    // Called after a step of the spin button (or an arrow key): the field then holds a number in range.
    std::function<void()> onStepped;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_minimum;
    int m_maximum;
};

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
    // The minutes as typed, judged when the operator is done with the field.
    void edtLogoutMinutesExit();
    void edtLogoutMinutesStep();
    void chkbStatusResetClick();

    quint32 MaskOfBoxes() const;
    QCheckBox *RightBox(quint32 bit) const;
    // The number of the operator shown; 0 for none.
    int ShownNumber() const;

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
    TMinutesBox *edtLogoutMinutes = nullptr;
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
    // Reads the operators again and shows the one with the number, or none when he is not there.
    void Load(int number);
    // After a refused or failed step: what is there now.
    void ShowNow();
    void ShowRow();
    void SetButtonStates();
    void ShowEditPanel(bool on);
    void ReadIdleOptions();
    void ShowIdleOptions();
    void StoreMinutes(int minutes);
    int ShownMinutes() const;
    bool CurrentIsAnonymous() const;
    bool CurrentIsLoggedIn() const;
    void Say(const QString &text);
    template <class Step>
    bool Guarded(Step &&step);

    TdmKuv &m_dm;
    TMenuServices &m_menu;
    std::vector<TRightBox> m_rights;
    std::vector<TOperatorShown> m_operators; // as the list shows them
    std::optional<TOperatorShown> m_shown;
    TIdleLogoutRows m_idle;
    bool m_new = false;
    bool m_filling = false;
};
