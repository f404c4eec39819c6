#pragma once
// The database rebuild dialog. Its owner gives the data directory and the mode, shows it modally
// and afterwards reads whether the rebuild ran to its end and whether an error was reported.
//
//   TfrmRebuild dlg(directory, RebuildMode::Automatic);
//   dlg.MakeTables().ShowMessage = ...;  // the engine's message box
//   dlg.MakeTables().LogLine = ...;      // the engine's diagnostic log
//   dlg.exec();
//   if (dlg.ErrorReported()) ...

#include "MeldRebuild.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TMakeTables;

class TfrmRebuild : public QDialog {
    Q_OBJECT
public:
    TfrmRebuild(const QString &dataDirectory, int mode, QWidget *parent = nullptr);
    ~TfrmRebuild() override;

    int Mode() const { return m_mode; }
    bool RebuildCompleted() const { return m_completed; } // the rebuild ran to its end
    bool ErrorReported() const { return m_errorReported; }
    TMakeTables &MakeTables() { return *m_makeTables; }

    // The handlers, callable directly so that the dialog can be driven without a modal loop.
    void FormShow();
    void TimerTimer();
    void btnStartClick();
    void btnCancelClick();
    void chkbxClearKuvLocalClick(bool checked);

    static constexpr int ShrunkHeight = 110;
    static constexpr int StartDelayMs = 200;

    QGroupBox *pnlProgress = nullptr;
    QLineEdit *edtStep = nullptr;
    QLabel *lblRecord = nullptr;
    QGroupBox *pnlOptions = nullptr;
    QCheckBox *chkbxClearLogs = nullptr;
    QCheckBox *chkbxClearAlarms = nullptr;
    QCheckBox *chkbxClearKuvLocal = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnCancel = nullptr;
    QTimer *Timer = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowProgress();
    void Shrink();

    std::unique_ptr<TMakeTables> m_makeTables;
    int m_mode;
    bool m_completed = false;
    bool m_errorReported = false;
};

// How the engine runs the database rebuild: the dialog in the given mode, its messages in message
// boxes and its lines in the diagnostic log.
RebuildOutcome RunRebuild(const QString &dataDirectory, int mode);
