#pragma once
// The small modal window that records or plays one recorded message. A recording lasts five
// seconds (ten ticks of half a second) unless stopped; it goes to a file of its own and replaces
// the message only when it succeeded, so a failed recording keeps the old message and the engine
// never reads a half written file. A playback runs to the end of the file or until stopped.

#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

class QProgressBar;
class QToolButton;
class TAudio;
class TWaveBackend;
class TdmKuv;

class TfrmWAV : public QDialog {
    Q_OBJECT
public:
    enum TWavMode { wmPlay, wmRecord };

    // backend: the sound devices (default: the process-wide backend).
    explicit TfrmWAV(TdmKuv &dm, QWidget *parent = nullptr, std::shared_ptr<TWaveBackend> backend = {});
    ~TfrmWAV() override;

    // Before the modal show: the mode and the message file.
    void Prepare(TWavMode mode, const QString &fileName);
    TWavMode Mode() const { return m_mode; }
    QString FileName() const { return m_fileName; }
    int Ticks() const { return m_ticks; }
    // Whether the recording replaced the message (record mode, after the form closed).
    bool Recorded() const { return m_recorded; }
    // Why the recording or playback failed; empty when it did not.
    QString Failure() const { return m_failure; }

    void FormShow();
    void RecTimerTimer();
    void PlayTimerTimer();
    void sbtnStopAlClick();

    QToolButton *sbtnStopAl = nullptr;
    QProgressBar *ProgressBalk = nullptr;
    QTimer RecTimer;
    QTimer PlayTimer;

    // Escape ends a running recording or playback as the stop button does.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What the window is doing.
    static constexpr int StateIdle = 0; // prepared, not shown yet
    static constexpr int StateRecording = 1;
    static constexpr int StatePlaying = 2;
    static constexpr int StateClosing = 3; // ended; the window goes

    void Build();
    void StartRecording();
    void StartPlaying();
    void FinishRecording();
    void Close(int result);
    // failure: the recorder's reason, for the log; why: the operator's, in the console's language.
    void Report(const QString &failure, const QString &why);
    // Runs a handler or tick inside the form's guard.
    template <class Step>
    void Guarded(Step &&step);

    TdmKuv &m_dm;
    std::unique_ptr<TAudio> m_adMedia;
    TWavMode m_mode = wmPlay;
    QString m_fileName;
    int m_ticks = 0;
    int m_stoppedAt = -1; // the ticks recorded when the stop button ended the recording
    int m_state = StateIdle;
    bool m_recorded = false;
    QString m_failure;
};
