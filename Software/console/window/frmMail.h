#pragma once
// The e-mail report profiles: to whom the engine mails reports about an alarm, with which subject
// and header, which events the report carries and which details of the location. A profile is
// chosen from the list, made new, or deleted when no alarm definition names it; the table never
// stands empty. Changes are kept when another profile is chosen and when the form closes; Escape
// closes it without those of the shown profile. A profile is never stored without a name.

#include "IdleClosable.h"
#include "MailProfiles.h"

#include <QDialog>

#include <array>

class EDBEngineError;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TdmKuv;

class TfrmMailReport : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    explicit TfrmMailReport(TdmKuv &dm, QWidget *parent = nullptr);
    ~TfrmMailReport() override;

    void FormShow();
    void btnNieuwClick();
    void btnVerwijderClick();
    // The profile at a position of the chooser becomes the current one.
    void dblucProfielChange(int index);
    // The enabling of the dependent flags.
    void ApplyDependencies();
    // Keeps the shown values in the current profile; false (and said) when its name is empty, which
    // is then not stored.
    bool Store();
    bool CloseForIdleLogout() override;

    int CurrentId() const { return m_currentId; }

    QComboBox *dblucProfiel = nullptr;
    QPushButton *btnNieuw = nullptr;
    QPushButton *btnVerwijder = nullptr;
    QLineEdit *dbeProfiel = nullptr;
    QGroupBox *grpMsg = nullptr;
    QPlainTextEdit *dbmAdres = nullptr;
    QLineEdit *dbeOnderwep = nullptr;
    QPlainTextEdit *dbmKop = nullptr;
    QGroupBox *grpReport = nullptr;
    QCheckBox *dbcbOntv = nullptr, *dbcbHerst = nullptr, *dbcbOperator = nullptr, *dbcbOpBev = nullptr,
              *dbcbOprProc = nullptr, *dbcbOproep = nullptr, *dbcbSmBev = nullptr, *dbcbMislukt = nullptr,
              *dbcbBeeindig = nullptr;
    QGroupBox *grpVoormelding = nullptr;
    QCheckBox *dbcbVoormelding = nullptr;
    QGroupBox *grpLoc = nullptr;
    QCheckBox *dbcbAdres = nullptr, *dbcbTelefoon = nullptr, *dbcbMemo = nullptr;

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Build();
    void Load();
    void FillChooser();
    QString NewName() const;
    void Failed(const EDBEngineError &e);
    bool NameRefused();
    // The check boxes in the order of MailProfiles::kFlags.
    std::array<QCheckBox *, std::size(MailProfiles::kFlags)> Flags() const;

    TdmKuv &m_dm;
    TMailProfiles &m_mail;
    int m_currentId = -1;
    bool m_loading = false;
    bool m_closed = false;
    bool m_escaped = false;
    bool m_idleClosing = false;
    QString m_storedName; // the current profile's name as it was shown
};
