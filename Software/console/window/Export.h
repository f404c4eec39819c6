#pragma once
// The export of the logbook rows the viewer's filters let through, in the columns the operator
// ticks, to a ';'-separated file of his choice.

#include "IdleClosable.h"
#include "LogbookExport.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QProgressBar;
class QPushButton;
class TLogbookPages;
class TTaal;
class TdmKuv;

// The save dialog's filter from a text of the language table ("CSV files (*.csv)|*.csv").
QString FileFilter(const QString &text);
// The name with the extension added when it has none.
QString WithDefaultExtension(const QString &fileName, const QString &extension);

class TfrmExport : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    TfrmExport(TdmKuv &dm, TLogbookPages &pages, QWidget *parent = nullptr);

    // Writes the file the operator chooses and closes (also when he cancels the choice); a failed
    // export is told and the window stays open.
    void btnExporteerClick();
    bool CloseForIdleLogout() override;
    LogbookExport::TColumns Columns() const;

    // One box per column, in the order they are written.
    std::array<QCheckBox *, LogbookExport::kColumnCount> boxes{};
    QPushButton *btnExporteer = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

private:
    // false when the export failed (and was told).
    bool ExportToChosenFile();

    TdmKuv &m_dm;
    TLogbookPages &m_pages;
};
