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

    void btnOKClick();
    bool CloseForIdleLogout() override;

    QCheckBox *cbAlarm = nullptr, *cbServ = nullptr, *cbMeld = nullptr;
    QPushButton *btnOK = nullptr, *btnAnnuleer = nullptr;

private:
    TdmKuv &m_dm;
};
