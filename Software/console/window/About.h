#pragma once
// The console's about box: its version, and the way to the system information screen.

#include "IdleClosable.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class TdmKuv;
class TfrmSysInfo;

class TAboutBox : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    TAboutBox(TdmKuv &dm, const QString &helpFile, QWidget *parent = nullptr);

    void btnSysInfoClick();
    // The system information screen while it is open.
    TfrmSysInfo *SysInfo() const;
    bool CloseForIdleLogout() override;

    QLabel *ProgramIcon = nullptr, *Version = nullptr;
    QPushButton *OKButton = nullptr, *btnSysInfo = nullptr;

private:
    TdmKuv &m_dm;
    QString m_helpFile;
    QPointer<TfrmSysInfo> m_sysInfo;
};
