#pragma once
// The system information screen: the versions of the console and of the engine and gateway while
// they run, the help document's date, the folders, the toolkit and system, memory, free disk space
// and the processor, one line each, which the operator can print.

#include "IdleClosable.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QListWidget;
class QPaintDevice;
class QPrinter;
class QPushButton;
class TdmKuv;

class TfrmSysInfo : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    // helpFile: the help document whose date is listed.
    TfrmSysInfo(TdmKuv &dm, const QString &helpFile, QWidget *parent = nullptr);
    ~TfrmSysInfo() override;

    void FormShow();
    QStringList Lines() const;
    // Draws the lines on a page of the device, in a fixed-pitch font, one under the other.
    static void PrintLines(QPaintDevice &device, const QStringList &lines);
    void btnPrintClick();
    void btnSetupClick();
    QPrinter &Printer() { return *m_printer; }
    bool CloseForIdleLogout() override;

    QListWidget *ListBox1 = nullptr;
    QPushButton *btnSetup = nullptr, *btnPrint = nullptr, *btnOK = nullptr;

private:
    TdmKuv &m_dm;
    QString m_helpFile;
    std::unique_ptr<QPrinter> m_printer;
};
