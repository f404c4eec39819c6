/*
 * Runs a database rebuild through TMakeTables inside a fixed-size dialog. The constructor points
 * TMakeTables at the data directory, routes its progress reports to ShowProgress and lays out the
 * widgets. On a programmatic show, FormShow acts by mode: Automatic shrinks the dialog and starts
 * a single-shot timer; Silent also turns messages off and unticks the boxes; any other mode waits
 * for Start. The timer runs the rebuild with nothing cleared and accepts. Start runs it with the
 * ticked options and then becomes an exit button. RunRebuild sets the message and log callbacks,
 * runs the dialog and returns whether the rebuild completed and whether an error was reported.
 */
#include "frmDataForms.h"

#include "dialogs/Dialogs.h"
#include "dmMakeTables.h"
#include "logging.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 250;
} // namespace

TfrmRebuild::TfrmRebuild(const QString &dataDirectory, int mode, QWidget *parent)
    : QDialog(parent), m_makeTables(std::make_unique<TMakeTables>()), m_mode(mode)
{
    // The display name is set for the whole application and stays after the dialog closes.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Rebuild Database"));
    m_makeTables->SetDataDirectory(dataDirectory);
    // Each progress report from the rebuild updates the step and record fields.
    m_makeTables->ProgressChanged = [this] { ShowProgress(); };

    setWindowTitle(QStringLiteral("Rebuild Database"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);

    pnlProgress = new QGroupBox(QStringLiteral("Progress:"), this);
    pnlProgress->setGeometry(8, 4, kWidth - 16, ShrunkHeight - 12);
    edtStep = new QLineEdit(pnlProgress);
    edtStep->setReadOnly(true);
    edtStep->setGeometry(10, 26, kWidth - 36, 24);
    lblRecord = new QLabel(pnlProgress);
    lblRecord->setGeometry(10, 58, kWidth - 36, 20);

    pnlOptions = new QGroupBox(this);
    // The options panel starts at ShrunkHeight, so Shrink leaves only the progress panel in view.
    pnlOptions->setGeometry(8, ShrunkHeight, kWidth - 16, 86);
    chkbxClearLogs = new QCheckBox(QStringLiteral("Clear all logs"), pnlOptions);
    chkbxClearLogs->setGeometry(10, 8, kWidth - 36, 22);
    chkbxClearAlarms = new QCheckBox(QStringLiteral("Clear active alarms"), pnlOptions);
    chkbxClearAlarms->setGeometry(10, 32, kWidth - 36, 22);
    // In the Manual mode the active alarms are set to be cleared unless the operator unticks the
    // box.
    chkbxClearAlarms->setChecked(true);
    chkbxClearKuvLocal = new QCheckBox(QStringLiteral("Clear KuvLocal tables"), pnlOptions);
    chkbxClearKuvLocal->setGeometry(10, 56, kWidth - 36, 22);

    btnStart = new QPushButton(QStringLiteral("start"), this);
    btnStart->setGeometry(kWidth - 196, kHeight - 44, 88, 30);
    btnCancel = new QPushButton(QStringLiteral("cancel"), this);
    btnCancel->setGeometry(kWidth - 100, kHeight - 44, 88, 30);

    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    // The rebuild starts only after StartDelayMs, once the dialog has been shown.
    Timer->setInterval(StartDelayMs);

    connect(Timer, &QTimer::timeout, this, &TfrmRebuild::TimerTimer);
    connect(btnStart, &QPushButton::clicked, this, &TfrmRebuild::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmRebuild::btnCancelClick);
    connect(chkbxClearKuvLocal, &QCheckBox::toggled, this, &TfrmRebuild::chkbxClearKuvLocalClick);
}

TfrmRebuild::~TfrmRebuild() = default;

void TfrmRebuild::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows the window system makes by itself do not rerun FormShow, so the timer is started by
    // programmatic shows only.
    if (!event->spontaneous())
        FormShow();
}

void TfrmRebuild::Shrink() { setFixedSize(kWidth, ShrunkHeight); }

void TfrmRebuild::FormShow()
{
    // Messages are on by default; only the Silent mode turns them off.
    m_makeTables->ShowMessages = true;
    switch (m_mode) {
    case RebuildMode::Automatic:
        Shrink();
        Timer->start();
        break;
    case RebuildMode::Silent:
        m_makeTables->ShowMessages = false;
        chkbxClearLogs->setChecked(false);
        chkbxClearAlarms->setChecked(false);
        chkbxClearKuvLocal->setChecked(false);
        Shrink();
        Timer->start();
        break;
    // The Manual mode does nothing here and waits for the Start button.
    default: break;
    }
}

void TfrmRebuild::TimerTimer()
{
    Timer->stop();
    TMakeTables &mt = *m_makeTables;
    // Started by the engine itself: nothing is ever cleared, whatever the boxes show.
    mt.ClearLogs = false;
    mt.ClearActiveAlarms = false;
    mt.ClearKuvLocal = false;
    // The results are stored before accept, so RunRebuild can read them after exec returns.
    m_completed = mt.RebuildDatabase();
    m_errorReported = mt.ErrorReported();
    accept();
}

void TfrmRebuild::btnStartClick()
{
    // The button reads "start" before a run and "exit" after one. For example, "exit" becomes
    // "EXIT", which is not "START", so the dialog closes with accept.
    if (btnStart->text().trimmed().toUpper() != QLatin1String("START")) {
        accept();
        return;
    }
    // Every control is disabled while the rebuild runs; only Start is enabled again, as "exit",
    // afterwards.
    for (QWidget *w :
         std::initializer_list<QWidget *>{btnStart, btnCancel, chkbxClearLogs, chkbxClearAlarms, chkbxClearKuvLocal})
        w->setEnabled(false);
    TMakeTables &mt = *m_makeTables;
    mt.ClearLogs = chkbxClearLogs->isChecked();
    mt.ClearActiveAlarms = chkbxClearAlarms->isChecked();
    mt.ClearKuvLocal = chkbxClearKuvLocal->isChecked();
    m_completed = mt.RebuildDatabase();
    m_errorReported = mt.ErrorReported();
    // The completion message is skipped in the Silent mode and when no ShowMessage callback is
    // set.
    if (m_mode != RebuildMode::Silent && mt.ShowMessage)
        mt.ShowMessage(QStringLiteral("Reloading database completed"));
    btnStart->setText(QStringLiteral("exit"));
    btnStart->setEnabled(true);
}

void TfrmRebuild::btnCancelClick() { reject(); }

void TfrmRebuild::chkbxClearKuvLocalClick(bool checked)
{
    // Only ticking the box warns; unticking says nothing.
    if (checked && m_makeTables->ShowMessage)
        m_makeTables->ShowMessage(QStringLiteral("Selecting this option will clear all modules in KuvLocal!"));
}

// The rebuild runs on this thread; the texts are painted at once so the operator sees it move.
void TfrmRebuild::ShowProgress()
{
    const TMakeTables &mt = *m_makeTables;
    // Reports that come while no rebuild is running leave the fields as they are.
    if (!mt.Running())
        return;
    edtStep->setText(mt.StepLine());
    lblRecord->setText(mt.RecordLine());
    // repaint paints at once, without waiting for the event loop, which does not run while the
    // rebuild holds this thread.
    if (isVisible()) {
        edtStep->repaint();
        lblRecord->repaint();
    }
}

RebuildOutcome RunRebuild(const QString &dataDirectory, int mode)
{
    TfrmRebuild dialog(dataDirectory, mode);
    // The callbacks are set after construction but before the dialog runs, so the constructor's
    // own setChecked calls give no message.
    dialog.MakeTables().ShowMessage = [](const QString &text) { ShowMessage(text); };
    dialog.MakeTables().LogLine = [](const QString &line) { LogDebug(line); };
    // The automatic and silent modes run themselves and close; only the operator's mode waits for
    // a person, and so goes through the dialog service (which answers itself without a display).
    if (mode == RebuildMode::Manual)
        Dialogs::Instance().Exec(&dialog);
    else
        dialog.exec();
    // Read after the dialog has closed, whether it ended by accept or reject.
    return {dialog.RebuildCompleted(), dialog.ErrorReported()};
}
