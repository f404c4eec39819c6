#pragma once
// The e-mail report profiles: to whom the engine mails reports about an alarm, with which subject
// and header, which events the report carries and which details of the location. A profile is
// chosen from the list, made new, or deleted when no alarm definition names it; the table never
// stands empty. Changes are kept when another profile is chosen and when the form closes; Escape
// closes it without those of the shown profile. A profile is never stored without a name.
//
// The form keeps the profile it shows as values under its number and writes by that number only
// while the row still holds what was shown: a profile another program deleted or changed meanwhile
// is refused and said, and the form shows what is there now. A write the store refuses (the
// database held by another program) stores nothing and keeps the typed values on the form, so the
// operator can try again.

#include "IdleClosable.h"
#include "MailProfiles.h"

#include <QDialog>

#include <array>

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

    int CurrentId() const { return m_shown ? m_shown->Int(Tbl::mail::ID) : -1; }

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
    // Shows the profile kept in m_shown (nothing when there is none) and lists every profile.
    void Show();
    void FillChooser();
    // After a refused step: shows the profile as it is now when another program deleted or changed
    // it; a write the store refused keeps what the operator typed.
    void ShowWhatIsThere();
    void ShowFirst();
    MailProfiles::TMailProfile Typed() const;
    QString NewName() const;
    bool NameRefused();
    // The check boxes in the order of MailProfiles::kFlags.
    std::array<QCheckBox *, std::size(MailProfiles::kFlags)> Flags() const;

    TdmKuv &m_dm;
    std::optional<TMailRow> m_shown; // the profile as it was read or last stored
    bool m_loading = false;
    bool m_closed = false;
    bool m_escaped = false;
    bool m_idleClosing = false;
    QString m_storedName; // the current profile's name as it was shown
};
