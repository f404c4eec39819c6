#pragma once
// The first administrator of a database where nobody may manage accounts: a name and a password
// typed twice; the operator gets every right. There is no built-in password anywhere.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TdmKuv;

class TfrmFirstAdmin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFirstAdmin(TdmKuv &dm, QWidget *parent = nullptr);

    // Handler of OK, public so that tests drive it: makes the operator, or says what is missing.
    void btOKClick();
    int CreatedNumber() const { return m_number; }
    QString CreatedName() const { return m_name; }

    QLineEdit *edNaam = nullptr;
    QLineEdit *edWachtwoord = nullptr;
    QLineEdit *edHerhaal = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btAnnuleren = nullptr;

private:
    void Say(const QString &text);

    TdmKuv &m_dm;
    int m_number = 0;
    QString m_name;
};
