#pragma once
// The service groups form: the groups (SERVGRP.DB) with their members in call order (SERVKRS.DB),
// the servicemen (SERVMAN.DB) with the reporter that reaches them and the values that reporter
// needs (SERVOPR.DB), and their call-back settings. The engine calls out from what is kept here.

#include "KuvTables.h"
#include "ServiceGroupEdits.h"

#include "IdleClosable.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TdmKuv;
class TKuvBedienLink;

class TfrmInstServiceGroep : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    explicit TfrmInstServiceGroep(TdmKuv &dm, QWidget *parent = nullptr);
    ~TfrmInstServiceGroep() override;

    static constexpr int kFields = TServiceGroupEdits::kReporterFields;
    static constexpr int kTestReporter = 11;
    static constexpr int kSpeechReporterType = TServiceGroupEdits::kSpeechReporterType;

    void FormShow();
    void FormActivate();
    // Runs the checks of the field in hand; false when one refused and the form stays open.
    bool FormClose();

    // Groups.
    void btGNieuwClick();
    void btGVerwijderClick();
    void dbeServiceGroepNaamExit();
    void DBLookupComboBox1CloseUp(int index);
    void rdgrpOproepvolgordeClick(int index);
    void dbeServiceGroepNummerChange();

    // Members.
    void btNaarGroepClick();
    void sbPlaatsOmhoogClick();
    void sbPlaatsOmlaagClick();
    void sbUitGroepClick();
    void UpdateGroepButtons();

    // Servicemen.
    void llbServiceManClick();
    void llbServiceManNummerClick();
    void btMNieuwClick();
    void btMVerwijderClick();
    void dbeServiceManNaamExit();
    void dbeServiceManNummerExit();

    // Reporter and call-back.
    void dbluMeldenNaarCloseUp();
    void edRep1Exit();
    void edRep2Exit();
    void ComboBox1CloseUp(int index);
    void ComboBox2CloseUp(int index);
    void chkbxAcceptClick();
    void chkbxInternBellenAcceptClick();
    void dbeAcceptTijdExit();
    // Stores the serviceman's detail field in hand, as leaving it would.
    void UpdateTabel();
    // The printed list of every group with its members, in the modal preview.
    void btnPrintClick();
    // The test call to the serviceman on show, through the engine.
    void btnTestClick();
    TKuvBedienLink &TestLink() { return *m_testLink; }

    bool CloseForIdleLogout() override;

    // The serviceman on show (0: none).
    int ShownServiceman() const { return m_shown; }
    // The group that is current (0: none, also while a new group has no name yet).
    int CurrentGroup() const { return m_group; }
    // A new group is being made: it is stored once it has a name.
    bool MakingGroup() const { return m_newGroup; }
    // Selects a group by number, as choosing it in the drop-down does.
    void ChooseGroup(int group);
    // Selects a serviceman by number in the lists and shows him.
    void ChooseServiceman(int serviceman);
    // Selects the member of the current group at a row of the member list.
    void ChooseMember(int row);
    bool MayClose() const { return m_mayClose; }

    // Keeps the digits (and with commas, also commas) of the first maxLength characters (0: all).
    static QString CheckText(const QString &text, int maxLength, bool commas);

    QLineEdit *dbeServiceGroepNaam = nullptr;
    QLineEdit *dbeServiceGroepNummer = nullptr; // hidden: the current group's number
    QComboBox *DBLookupComboBox1 = nullptr;
    QPushButton *btGNieuw = nullptr, *btGVerwijder = nullptr;
    QListWidget *llbServicemensenInGroep = nullptr;
    QToolButton *sbPlaatsOmhoog = nullptr, *sbPlaatsOmlaag = nullptr, *sbUitGroep = nullptr;
    QButtonGroup *rdgrpOproepvolgorde = nullptr;
    QRadioButton *rbFirstChoice = nullptr, *rbSecondChoice = nullptr;
    QLineEdit *dbeServiceManNummer = nullptr, *dbeServiceManNaam = nullptr;
    QPushButton *btnTest = nullptr, *btMNieuw = nullptr, *btMVerwijder = nullptr;
    QListWidget *llbServiceManNummer = nullptr, *llbServiceMan = nullptr;
    QPushButton *btNaarGroep = nullptr;
    QLineEdit *dbeAdres = nullptr, *dbePlaats = nullptr, *dbeTelnummer = nullptr;
    QPlainTextEdit *dbmMemo = nullptr;
    QComboBox *dbluMeldenNaar = nullptr;
    QLineEdit *edRep[kFields] = {};
    QLabel *lblRep[kFields] = {};
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QCheckBox *chkbxInternBellenAccept = nullptr, *chkbxAccept = nullptr;
    QLabel *lblAccept = nullptr, *lblAcceptTijd = nullptr, *lblMinuten = nullptr, *lblIntern = nullptr;
    QLineEdit *dbeAcceptTijd = nullptr;
    QPushButton *btnPrint = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // However the form ends, a serviceman it made and left without a name goes again.
    void done(int result) override;

private:
    void Build();
    QWidget *BuildGroupBar();
    QWidget *BuildServicemanBar();
    QWidget *BuildDetails();
    QLineEdit *AddEdit(const char *name, int caption, std::optional<TTableField<Tbl::Servman>> field);
    QToolButton *AddToolButton(const char *name, Qt::ArrowType arrow, const QString &accessible);
    void SetCaptions();
    QString Text(int number) const;
    void Say(int text);
    bool Ask(const QString &text);
    // The test call cannot be made: the engine does not run or does not answer.
    void SayNoEngine();
    void Focus(QWidget *widget);
    void ExitCheck(QWidget *field);
    // Runs a step of the form in the one guard; when it fails (told to the operator) the form shows
    // what is there now. True when the step ran through.
    bool Guarded(const std::function<void()> &step);
    // Everything shown read again by its key: a group or serviceman another program deleted is
    // shown no more, never a neighbour in its place.
    void Reload();
    // The first group by name (0: none).
    int FirstGroup();

    // Groups.
    void FillGroupChooser();
    void ShowGroup();
    void SetGroupControls();
    // Members.
    void FillMembers();
    int SelectedMember() const;
    void SwapWith(int neighbour);
    bool IsMember(int serviceman);
    void SelectShownMember();
    // Servicemen.
    void FillServicemanLists();
    void ShowServiceman(int serviceman);
    void ShowFirstServiceman();
    void SetServicemanControls(bool on);
    void StoreServicemanField(TTableField<Tbl::Servman> field, const QVariant &value);
    // Reporter.
    int CurrentReporter();
    void ShowReporterFields();
    void SetReporterControlsVisible(bool visible);
    void UpdateAcceptControls();
    bool SpeechCodeValid();
    bool CheckSpeechCode();
    void FieldExit(int field);
    void ChooseValue(QComboBox *choices, int index, int field);
    void CheckNumberText();
    void CheckTimeText();
    void ReadOptions();

    TdmKuv &m_dm;
    TServiceGroupEdits m_edits; // every change the form makes
    TKuvBedienLink *m_testLink; // the test call's own link with the engine
    int m_group = 0;
    std::optional<TGroupRow> m_groupRow; // the group on show as read
    bool m_newGroup = false; // a new group without a name yet: nothing of it is stored
    int m_newOrder = 0; // its call order until it is stored
    int m_shown = 0;
    std::optional<TManRow> m_manRow; // the serviceman on show as read
    std::vector<int> m_newMen; // the servicemen made in this opening: each goes again unless named
    std::vector<TGroupMember> m_members;
    int m_reporter = 0; // the reporter remembered for the change event
    bool m_controlsOn = false;
    bool m_mayClose = true;
    bool m_created = false;
    bool m_printing = false;
    bool m_speechAccept = false;
    bool m_showing = false;
    bool m_reloading = false;
    QWidget *m_inHand = nullptr; // the field the operator is in, whose checks run on closing
};
