/*
 * Builds the export dialog with one tick box per logbook column. The export button asks for a file
 * and writes the ticked columns of the pages through LogbookExport, with the progress bar
 * following. The dialog closes on success or when the file choice is cancelled. FileFilter and
 * WithDefaultExtension turn the language table's filter text and the typed name into what the save
 * dialog and the writer take.
 */
#include "Export.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "LogbookPages.h"
#include "dialogs/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

constexpr int kBoxColumns = 3;
// Object names in the order of the TColumn values; index c names box c.
const char *const kBoxNames[LogbookExport::kColumnCount] = {
    "rbDatum",   "rbTijd",     "rbVolgnummer",   "rbAlarmSysnr", "rbOmschrijving",
    "rbLokNr",   "rbLokNaam",  "rbServNum",      "rbServNaam",   "rbOprNum",
    "rbOprNaam", "rbSysActie", "rbGebeurtennis", "cbMemo",       "chkbxTekstBericht"};

} // namespace

// Keeps the even-indexed parts, which are the names: "CSV files (*.csv)|*.csv" gives "CSV files
// (*.csv)", and two pairs give two names joined by ";;".
QString FileFilter(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    QStringList names;
    for (int i = 0; i < parts.size(); i += 2)
        names << parts.at(i);
    return names.join(QStringLiteral(";;"));
}

QString WithDefaultExtension(const QString &fileName, const QString &extension)
{
    // An empty name (the choice cancelled) and a name with an extension are returned as they are:
    // "log" becomes "log.csv", and "log.txt" stays.
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + extension;
}

TfrmExport::TfrmExport(TdmKuv &dm, TLogbookPages &pages, QWidget *parent) : QDialog(parent), m_dm(dm), m_pages(pages)
{
    setObjectName(QStringLiteral("frmExport"));
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(TextNr::kExport));
    const LogbookExport::TColumns ticked = LogbookExport::DefaultColumns();
    auto *grid = new QGridLayout;
    for (int c = 0; c < LogbookExport::kColumnCount; ++c) {
        auto *box = new QCheckBox(LogbookExport::Caption(taal, LogbookExport::TColumn(c)), this);
        box->setObjectName(QString::fromLatin1(kBoxNames[c]));
        box->setChecked(ticked.at(std::size_t(c)));
        boxes.at(std::size_t(c)) = box;
        // Three boxes per row: box 7 goes to row 2, column 1.
        grid->addWidget(box, c / kBoxColumns, c % kBoxColumns);
    }
    btnExporteer = new QPushButton(taal.TaalTekst(TextNr::kExport), this);
    btnExporteer->setObjectName(QStringLiteral("btnExporteer"));
    btnExporteer->setDefault(true);
    connect(btnExporteer, &QPushButton::clicked, this, &TfrmExport::btnExporteerClick);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setAccessibleName(taal.TaalTekst(TextNr::kExport));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(ProgressBar1);
    layout->addWidget(btnExporteer, 0, Qt::AlignRight);
}

LogbookExport::TColumns TfrmExport::Columns() const
{
    LogbookExport::TColumns c{};
    for (std::size_t i = 0; i < c.size(); ++i)
        c.at(i) = boxes.at(i)->isChecked();
    return c;
}

void TfrmExport::btnExporteerClick()
{
    // The button is disabled during the export so a second click cannot start another. The guard
    // returns false on a throw, which leaves written false.
    btnExporteer->setEnabled(false);
    bool written = false;
    FormGuard::Run(m_dm, this, [this, &written] { written = ExportToChosenFile(); });
    if (written) {
        accept();
        return;
    }
    // The failure was told; the window stays, so that the operator may choose another file or place.
    ProgressBar1->setValue(0);
    btnExporteer->setEnabled(true);
}

bool TfrmExport::ExportToChosenFile()
{
    TTaal &taal = m_dm.Taal();
    const QString fileName =
        WithDefaultExtension(Dialogs::Instance().SaveFileName(this, windowTitle(), QString(),
                                                              FileFilter(taal.TaalTekst(TextNr::kCsvFilter))),
                             QStringLiteral("csv"));
    // A cancelled choice counts as done, so the dialog closes without writing.
    if (fileName.isEmpty())
        return true;
    LogbookExport::TResult result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor also when Export throws.
        const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The callback's percent goes straight to the bar, whose range is 0 to 100.
        result = LogbookExport::Export(taal, m_pages, Columns(), fileName,
                                       [this](int percent) { ProgressBar1->setValue(percent); });
    }
    if (!result.ok)
        FormGuard::Tell(m_dm, this, taal.ExportFailed(fileName),
                        QStringLiteral("Export to ") + fileName + QStringLiteral(": ") + result.error);
    return result.ok;
}

bool TfrmExport::CloseForIdleLogout()
{
    reject();
    return true;
}
