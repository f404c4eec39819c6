/*
 * Builds the Fluency settings dialog: a voice list and three sliders in a form above OK and
 * Cancel. Values go in through SetSettings and come out through Settings. Both pass through
 * TFldSettings::Clamped, so the widgets are filled from clamped values and the caller only gets
 * clamped values back.
 */
#include "FldSettingsForm.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Each scale runs from 1 to 10, one step per page key, with ticks below. The name lets the slider
// be looked up among the dialog's children.
QSlider *Scale(const QString &name)
{
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name);
    slider->setRange(1, 10);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setPageStep(1);
    return slider;
}
} // namespace

TFldSettingsForm::TFldSettingsForm(QWidget *parent, const TFldSettings &settings)
    : QDialog(parent), m_voice(new QComboBox), m_tempo(Scale(QStringLiteral("tempo"))),
      m_pitch(Scale(QStringLiteral("pitch"))), m_volume(Scale(QStringLiteral("volume")))
{
    setWindowTitle(QStringLiteral("Fluency"));
    m_voice->setObjectName(QStringLiteral("voice"));
    m_voice->addItems(FldVoiceNames());
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Voice"), m_voice);
    form->addRow(QStringLiteral("Tempo"), m_tempo);
    form->addRow(QStringLiteral("Pitch"), m_pitch);
    form->addRow(QStringLiteral("Volume"), m_volume);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Called last, after the voice list holds its names, so that the voice index has an entry to
    // select.
    SetSettings(settings);
}

void TFldSettingsForm::SetSettings(const TFldSettings &settings)
{
    // Clamping first keeps an out-of-range voice index or level from reaching the widgets.
    const TFldSettings s = settings.Clamped();
    m_voice->setCurrentIndex(s.voice);
    m_tempo->setValue(s.tempo);
    m_pitch->setValue(s.pitch);
    m_volume->setValue(s.volume);
}

TFldSettings TFldSettingsForm::Settings() const
{
    // The braces fill TFldSettings in its member order, so voice, tempo, pitch and volume must
    // stay in that order.
    return TFldSettings{m_voice->currentIndex(), m_tempo->value(), m_pitch->value(), m_volume->value()}.Clamped();
}
