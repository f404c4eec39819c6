// Lets the operator choose how the Fluency engine speaks; a window, so only the window layer uses it.
#pragma once
#include "FldTts.h"
#include <QDialog>

class QComboBox;
class QSlider;

// The Fluency engine's settings dialog: voice, tempo, pitch and volume.
class TFldSettingsForm : public QDialog {
    Q_OBJECT
public:
    TFldSettingsForm(QWidget *parent, const TFldSettings &settings);
    void SetSettings(const TFldSettings &settings);
    TFldSettings Settings() const;

private:
    QComboBox *m_voice;
    QSlider *m_tempo;
    QSlider *m_pitch;
    QSlider *m_volume;
};
