#pragma once
// The export of the installation's settings: three boxes choose the sections (locations and alarms,
// service groups and servicemen, channels), the file is chosen, written whole or not at all.

#include "IdleClosable.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class TdmKuv;

class TfrmSettingsExport : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    explicit TfrmSettingsExport(TdmKuv &dm, QWidget *parent = nullptr);

    // Writes the file the operator chooses and closes (also when he cancels the choice); a failed
    // export is told and the window stays open.
    void btnOKClick();
    bool CloseForIdleLogout() override;

    QCheckBox *cbAlarm = nullptr, *cbServ = nullptr, *cbMeld = nullptr;
    QPushButton *btnOK = nullptr, *btnAnnuleer = nullptr;

private:
    // false when the export failed (and was told).
    bool ExportToChosenFile();

    TdmKuv &m_dm;
};
