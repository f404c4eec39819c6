/*
 * Declares the locations dialog, which also joins idle logout through TIdleClosable. Its widgets
 * are public pointers that stay null until Build creates them. Its handlers are plain methods
 * named after the widgets they serve. The form keeps references to the data module and to one of
 * its tables, so both must outlive it.
 */
#pragma once
// The locations form: the sites that raise alarms, one LOKATIE.DB row each under a four-digit
// code, with name, address, telephone numbers, reporting device and the maintenance switch; new,
// copy and delete of a location.

#include "IdleClosable.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TdmKuv;
class TTable;

class TfrmInstLokaties : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    explicit TfrmInstLokaties(TdmKuv &dm, QWidget *parent = nullptr);

    void FormShow();
    void FormClose();
    void lucLokatieSelect(int index);
    void btNieuwClick();
    void dbeLokatiecodeExit();
    void dbeLokatieExit();
    void btVerwijderClick();
    void btnKopieClick();
    void dbchkbxInOnderhoudClick();
    // The override through which the idle-logout code asks this form to close.
    bool CloseForIdleLogout() override;
    bool Busy() const { return m_busy; }

    // The same value as the highest location code that CheckDatabaseIntegrity keeps.
    static constexpr int kSystemLocation = 9999;

    QComboBox *lucLokatie = nullptr;
    QLineEdit *dbeLokatiecode = nullptr;
    QLineEdit *dbeLokatie = nullptr;
    QLineEdit *dbeAdres = nullptr;
    QLineEdit *dbePlaats = nullptr;
    QLineEdit *dbeTelNumLokatie = nullptr;
    QPlainTextEdit *dbmMemo = nullptr;
    QComboBox *lucbMelder = nullptr;
    QLineEdit *dbeTelNumMelder = nullptr;
    QCheckBox *dbchkbxInOnderhoud = nullptr;
    QPushButton *btNieuw = nullptr;
    QPushButton *btnKopie = nullptr;
    QPushButton *btVerwijder = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Build();
    QLineEdit *AddEdit(const char *name, const QString &field, int caption);
    void FillChooser();
    void GoTo(int code);
    void ShowRow();
    void StoreField(const QString &field, const QVariant &value);
    void Say(int text);
    int CurrentCode();
    bool AlarmsInLogbook(int code);
    void DeleteLocation(int code);

    // Both references are bound in the constructor and cannot be reseated later.
    TdmKuv &m_dm;
    TTable &m_lokatie;
    bool m_busy = false;
    bool m_closing = false;
    bool m_showing = false;
};
