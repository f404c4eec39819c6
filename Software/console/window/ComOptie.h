#pragma once
// The settings dialog of one line-interface channel, opened modally from the options form with the
// channel number (1 to 10) set first. It edits the channel's rows of Optie.DB through
// TComChannel, which writes them only while they hold what the dialog showed; Cancel closes it
// without saving.

#include "ComSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TdmKuv;

class TfrmComInstel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmComInstel(TdmKuv &dm, QWidget *parent = nullptr);
    ~TfrmComInstel() override;

    // The channel (1 to 10) the dialog edits; set before it is shown.
    void SetChannel(int channel) { m_channel = TComChannel(channel); }
    int Channel() const { return m_channel.Channel(); }

    void FormShow();
    void btnOKClick();
    void btnAnnuleerClick();
    void cbVerbondenClick();
    void cbUitbellenClick();
    void cbInbellenClick();
    void cbTDKClick();
    void cbIDKClick();

    // The settings as the controls show them now.
    TComSettings Shown() const;

    QCheckBox *cbVerbonden = nullptr;
    QCheckBox *cbUitbellen = nullptr;
    QCheckBox *cbInbellen = nullptr;
    QSpinBox *spedRings = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *cbAcceptatie = nullptr;
    QCheckBox *cbAlarm = nullptr;
    QCheckBox *cbModem = nullptr;
    QCheckBox *cbTDK = nullptr;
    QCheckBox *cbIDK = nullptr;
    QCheckBox *chkToeter = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *lucbServman = nullptr;
    QComboBox *lucbServman2 = nullptr;
    QComboBox *lucbServman3 = nullptr;
    QComboBox *lucbServman4 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *ePrefix = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *cbDeviceType = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnAnnuleer = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build();
    void FillServicemen();
    void Show(const TComSettings &settings);
    static void Choose(QComboBox *list, int serviceman);
    static int Chosen(const QComboBox *list);

    // Reads the channel's settings and shows them.
    void Load();

    TdmKuv &m_dm;
    TComChannel m_channel{1};
    bool m_loading = true;
};
