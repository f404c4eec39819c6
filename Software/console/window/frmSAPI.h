#pragma once
// The speech interface's settings: voice, audio output, rate and volume, each stored in option 18
// the moment it changes (the engine reads them whenever it speaks), and a test text to hear them.
// Opened modally from the options form; it has a voice object of its own.

#include "SpeechWords.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QToolButton;
class SpVoice;
class TdmKuv;

class TfrmSAPI : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSAPI(TdmKuv &dm, QWidget *parent = nullptr);
    ~TfrmSAPI() override;

    void FormShow();
    void cbVoicesChange();
    void cbOutputsChange();
    void tbRateChange();
    void tbVolumeChange();
    void sbtnPlayClick();

    // The form's own voice, for tests.
    SpVoice &Voice() { return *m_voice; }

    QComboBox *cbVoices = nullptr;
    QListWidget *lstEngineInfo = nullptr;
    QComboBox *cbOutputs = nullptr;
    QSlider *tbRate = nullptr;
    QLabel *lblRate = nullptr;
    QSlider *tbVolume = nullptr;
    QLabel *lblVolume = nullptr;
    QLineEdit *edTestTextMessage = nullptr;
    QToolButton *sbtnPlay = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Build();
    // Runs one change inside the form's guard; a speech or database error is logged and shown, the
    // form stays usable.
    template <class F>
    void Guarded(F &&change);

    TdmKuv &m_dm;
    TConsoleSpraak m_speech;
    std::unique_ptr<SpVoice> m_voice;
    bool m_loading = false;
};
