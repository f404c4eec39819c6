/*
 * A print preview window for a report printer, and the interface that opens it modal or free. The
 * printer's PageAvailable and ProgressChanged signals drive the title, the status line, the page
 * buttons and the progress bar; the first report after each show fits the zoom to the viewport.
 * Button clicks, keys from the dialog and its filtered children, saving and printing each run
 * inside FormGuard, so a failure is told instead of escaping the slot. The window refuses to close
 * until the printer reports Finished, and then tells the printer the preview has closed. Printing
 * either lays the report out again on the chosen printer or prints a page range through temporary
 * page files and a second printer object.
 */
#include "prev2_32.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "dialogs/Dialogs.h"
#include "qrselect.h"
#include "report/QRPageFile.h"
#include "report/QRPrinter.h"
#include "report/QuickRep.h"
#include "report/qrqrp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Text numbers looked up in the language table through Text().
constexpr int kPreviewTextPage = 551;
constexpr int kPreviewTextPreview = 552;
constexpr int kPreviewTextReady = 554;
constexpr int kPreviewTextBusy = 555;
constexpr int kPreviewTextFinished = 556;
constexpr int kPreviewTextPrint = 557;
constexpr int kPreviewTextNext = 558;
constexpr int kPreviewTextPrevious = 559;
constexpr int kPreviewTextZoomIn = 560;
constexpr int kPreviewTextZoomOut = 561;
constexpr int kPreviewTextLast = 562;
constexpr int kPreviewTextFirst = 563;
constexpr int kPreviewTextSave = 564;
// Alt with an arrow scrolls by a tenth of the bar's range: for a range of 0 to 1000, one step is
// 100.
constexpr int kScrollParts = 10;

// Extension of the printer's own page file format, used for the first save choice and for the
// temporary files.
const QString kPageFileExtension = QStringLiteral("QRP");
constexpr int kPreviewTextNoPrinter = 1149;
constexpr int kPreviewTextNotPrinted = 1150;
constexpr int kPreviewTextEmptyRange = 1151;
constexpr int kPreviewTextNoTempFiles = 1152;
constexpr int kPreviewTextPageFile = 1153;
constexpr int kPreviewTextTextFile = 1165;
constexpr int kPreviewTextCsvFile = 1166;
constexpr int kPreviewTextHtmlFile = 1167;

// A temporary page file, removed when it goes out of scope.
std::unique_ptr<QTemporaryFile> TempPageFile(const QString &folder)
{
    // QTemporaryFile replaces the XXXXXX with a unique part. The file is opened once so that the
    // name exists, then closed so others can write to it by name; it is still removed when the
    // object is destroyed. The result is nullptr when the folder takes no file.
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/kuvprintXXXXXX.") + kPageFileExtension);
    if (!file->open())
        return nullptr;
    file->close();
    return file;
}

} // namespace

TfrmQRPreview::TfrmQRPreview(QWidget *owner, std::unique_ptr<TQRPrinter> printer, TdmKuv &dm)
    : QDialog(owner, Qt::Window), m_printer(std::move(printer)), m_dm(dm), m_tempFolder(QDir::tempPath())
{
    setObjectName(QStringLiteral("frmQRPreview"));
    Build();
    // Named from the start (a modal preview is asked for before it shows); the page count follows.
    setWindowTitle(m_printer->Title().isEmpty() ? Text(kPreviewTextPreview) : m_printer->Title());
    // PageAvailable reads the printer and the language texts, so it runs guarded like the buttons.
    connect(m_printer.get(), &TQRPrinter::PageAvailable, this,
            [this](int pageCount) { FormGuard::Run(m_dm, this, [&] { PageAvailable(pageCount); }); });
    connect(m_printer.get(), &TQRPrinter::ProgressChanged, this, &TfrmQRPreview::Progress);
    // The window's normal place is the whole work area of its screen.
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
}

TfrmQRPreview::~TfrmQRPreview() = default;

QString TfrmQRPreview::Text(int number) { return m_dm.Taal().TaalTekst(number); }

QToolButton *TfrmQRPreview::AddButton(const QString &name, int hint, const QString &glyph)
{
    auto *button = new QToolButton(ToolBar);
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(Text(hint));
    button->setAccessibleName(Text(hint));
    button->setFocusPolicy(Qt::StrongFocus);
    // Each button sends its key presses through eventFilter, so Page Up, Home and the rest keep
    // paging while a button has the focus.
    button->installEventFilter(this);
    ToolBar->addWidget(button);
    return button;
}

void TfrmQRPreview::Build()
{
    ToolBar = new QToolBar(this);
    btnFirst = AddButton(QStringLiteral("btnFirst"), kPreviewTextFirst, QStringLiteral("|<"));
    btnPrevious = AddButton(QStringLiteral("btnPrevious"), kPreviewTextPrevious, QStringLiteral("<"));
    btnNext = AddButton(QStringLiteral("btnNext"), kPreviewTextNext, QStringLiteral(">"));
    btnLast = AddButton(QStringLiteral("btnLast"), kPreviewTextLast, QStringLiteral(">|"));
    ToolBar->addSeparator();
    btnZoomIn = AddButton(QStringLiteral("btnZoomIn"), kPreviewTextZoomIn, QStringLiteral("+"));
    btnZoomOut = AddButton(QStringLiteral("btnZoomOut"), kPreviewTextZoomOut, QStringLiteral("-"));
    ToolBar->addSeparator();
    btnPrint = AddButton(QStringLiteral("btnPrint"), kPreviewTextPrint, Text(kPreviewTextPrint));
    btnSave = AddButton(QStringLiteral("btnSave"), kPreviewTextSave, Text(kPreviewTextSave));
    // A page drawn, a printer or a file that fails is told; it never leaves a slot.
    const auto guarded = [this](void (TfrmQRPreview::*handler)()) {
        return [this, handler] { FormGuard::Run(m_dm, this, [this, handler] { (this->*handler)(); }); };
    };
    connect(btnFirst, &QToolButton::clicked, this, guarded(&TfrmQRPreview::btnFirstClick));
    connect(btnPrevious, &QToolButton::clicked, this, guarded(&TfrmQRPreview::btnPreviousClick));
    connect(btnNext, &QToolButton::clicked, this, guarded(&TfrmQRPreview::btnNextClick));
    connect(btnLast, &QToolButton::clicked, this, guarded(&TfrmQRPreview::btnLastClick));
    connect(btnZoomIn, &QToolButton::clicked, this, guarded(&TfrmQRPreview::btnZoomInClick));
    connect(btnZoomOut, &QToolButton::clicked, this, guarded(&TfrmQRPreview::btnZoomOutClick));
    connect(btnPrint, &QToolButton::clicked, this, guarded(&TfrmQRPreview::btnPrintClick));
    connect(btnSave, &QToolButton::clicked, this, guarded(&TfrmQRPreview::btnSaveClick));

    m_view = new TQRPageView;
    m_view->SetPrinter(m_printer.get());
    m_view->setAccessibleName(Text(kPreviewTextPage));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollBox"));
    m_scroll->setAccessibleName(Text(kPreviewTextPreview));
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->installEventFilter(this);
    // Both the scroll area and its viewport are filtered, since either may receive the keys, and
    // the scroll area would otherwise use the arrows and page keys to scroll by itself.
    m_scroll->viewport()->installEventFilter(this);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    pnlStatus = new QLabel(StatusBar);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    pnlPage = new QLabel(StatusBar);
    pnlPage->setObjectName(QStringLiteral("pnlPage"));
    ProgressBar = new QProgressBar(StatusBar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setAccessibleName(Text(kPreviewTextBusy));
    StatusBar->addWidget(pnlStatus, 1);
    StatusBar->addWidget(pnlPage, 1);
    StatusBar->addWidget(ProgressBar, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(StatusBar);
}

void TfrmQRPreview::SetPrintingAllowed(bool allowed)
{
    m_printingAllowed = allowed;
    // btnPrintClick checks the flag as well, so a disabled button is not the only barrier.
    btnPrint->setEnabled(allowed);
}

void TfrmQRPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each show makes the next PageAvailable fit the zoom again.
    m_firstPagePending = true;
    // Pages laid out before the window showed (a modal preview) count as reported now; a window
    // shown again from its icon keeps its zoom.
    if (!event->spontaneous() && (m_printer->PageCount() > 0 || m_printer->Status() != TQRStatus::Ready))
        FormGuard::Run(m_dm, this, [this] { PageAvailable(m_printer->PageCount()); });
}

void TfrmQRPreview::PageAvailable(int pageCount)
{
    if (m_firstPagePending) {
        m_view->SetZoom(m_view->FitZoom(m_scroll->viewport()->size()));
        m_firstPagePending = false;
    }
    const QString title = m_printer->Title().isEmpty() ? Text(kPreviewTextPreview) : m_printer->Title();
    // With the title "Report" and 3 pages, the window reads "Report - 3 " followed by the plural
    // text; one page uses the singular page text.
    if (pageCount == 1)
        setWindowTitle(title + QStringLiteral(" - 1 ") + Text(kPreviewTextPage));
    else
        setWindowTitle(title + QStringLiteral(" - ") + QString::number(pageCount) + QLatin1Char(' ') +
                       Text(TextNr::kPages));
    switch (m_printer->Status()) {
    case TQRStatus::Ready: m_statusText = Text(kPreviewTextReady); break;
    case TQRStatus::Busy: m_statusText = Text(kPreviewTextBusy); break;
    case TQRStatus::Finished:
        m_statusText = Text(kPreviewTextFinished);
        // m_finished is what lets closeEvent and reject through from now on.
        m_finished = true;
        break;
    }
    UpdateInfo();
}

void TfrmQRPreview::UpdateInfo()
{
    const int page = m_view->Page();
    const int count = m_printer->PageCount();
    m_view->SetPage(page);
    // On page 1 of 1 all four paging buttons are disabled; on page 2 of 5 all four are enabled.
    btnFirst->setEnabled(page > 1);
    btnPrevious->setEnabled(page > 1);
    btnNext->setEnabled(page < count);
    btnLast->setEnabled(page < count);
    pnlStatus->setText(m_statusText);
    pnlPage->setText(Text(kPreviewTextPage) + QLatin1Char(' ') + QString::number(page) + QLatin1Char(' ') +
                     Text(TextNr::kOf) + QLatin1Char(' ') + QString::number(count));
}

void TfrmQRPreview::GoTo(int page)
{
    QCoreApplication::processEvents();
    // With 5 pages, GoTo(0) shows page 1 and GoTo(6) shows page 5. With no pages yet, max keeps
    // the upper bound at 1, so clamp always gets a valid range.
    m_view->SetPage(std::clamp(page, 1, std::max(1, m_printer->PageCount())));
    UpdateInfo();
}

void TfrmQRPreview::btnFirstClick() { GoTo(1); }

void TfrmQRPreview::btnPreviousClick() { GoTo(m_view->Page() - 1); }

void TfrmQRPreview::btnNextClick() { GoTo(m_view->Page() + 1); }

void TfrmQRPreview::btnLastClick() { GoTo(m_printer->PageCount()); }

void TfrmQRPreview::btnZoomInClick()
{
    QCoreApplication::processEvents();
    m_view->SetZoom(m_view->Zoom() + kZoomStep);
    UpdateInfo();
}

// A zoom fitted to the window need not be a multiple of the step; zooming out stops at the least.
void TfrmQRPreview::btnZoomOutClick()
{
    QCoreApplication::processEvents();
    // A fitted zoom may sit less than a step above the least. Say the step is 10 and the least is
    // 20: a fitted 27 then goes to 20, not 17, and at 20 nothing changes.
    if (m_view->Zoom() > kMinZoom)
        m_view->SetZoom(std::max(kMinZoom, m_view->Zoom() - kZoomStep));
    UpdateInfo();
}

// At 100 the bar is reset to empty once the run is done; any other value is kept within 0 to 100.
void TfrmQRPreview::Progress(int percent) { ProgressBar->setValue(percent == 100 ? 0 : std::clamp(percent, 0, 100)); }

bool TfrmQRPreview::HandleKey(QKeyEvent *event)
{
    // Arrow keys act only with Alt held; without it HandleKey returns false and the key goes on to
    // normal handling. Escape calls close, which closeEvent refuses until the printer is finished.
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Escape: close(); return true;
    case Qt::Key_PageUp: btnPreviousClick(); return true;
    case Qt::Key_PageDown: btnNextClick(); return true;
    case Qt::Key_Home: btnFirstClick(); return true;
    case Qt::Key_End: btnLastClick(); return true;
    case Qt::Key_Left:
        if (!alt)
            return false;
        ScrollTenth(Qt::Horizontal, -1);
        return true;
    case Qt::Key_Right:
        if (!alt)
            return false;
        ScrollTenth(Qt::Horizontal, 1);
        return true;
    case Qt::Key_Up:
        if (!alt)
            return false;
        ScrollTenth(Qt::Vertical, -1);
        return true;
    case Qt::Key_Down:
        if (!alt)
            return false;
        ScrollTenth(Qt::Vertical, 1);
        return true;
    default: return false;
    }
}

void TfrmQRPreview::ScrollTenth(Qt::Orientation orientation, int direction)
{
    QScrollBar *bar = orientation == Qt::Horizontal ? m_scroll->horizontalScrollBar() : m_scroll->verticalScrollBar();
    // Integer steps: a vertical range of 0 to 2000 with direction 1 moves 200. setValue keeps the
    // result within the bar's range at either end.
    bar->setValue(bar->value() + direction * (bar->maximum() - bar->minimum()) / kScrollParts);
}

// A key whose step failed was told and counts as handled.
bool TfrmQRPreview::GuardedKey(QKeyEvent *event)
{
    // handled starts true, so a key whose handler threw is told by FormGuard and then counts as
    // handled instead of being passed on.
    bool handled = true;
    FormGuard::Run(m_dm, this, [&] { handled = HandleKey(event); });
    return handled;
}

void TfrmQRPreview::keyPressEvent(QKeyEvent *event)
{
    // Keys HandleKey leaves alone get the dialog's normal handling.
    if (!GuardedKey(event))
        QDialog::keyPressEvent(event);
}

// The page area and the tool buttons would take the paging and scrolling keys for themselves.
bool TfrmQRPreview::eventFilter(QObject *watched, QEvent *event)
{
    // Handled keys are consumed here, before the watched button or scroll area sees them.
    if (event->type() == QEvent::KeyPress && GuardedKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmQRPreview::closeEvent(QCloseEvent *event)
{
    // Ignored while the printer has not finished: the close button and Escape do nothing until
    // then.
    if (!m_finished) {
        event->ignore();
        return;
    }
    // ClosePreview runs guarded, and the window closes even when it fails.
    FormGuard::Run(m_dm, this, [this] { m_printer->ClosePreview(); });
    QDialog::closeEvent(event);
}

void TfrmQRPreview::reject()
{
    // The dialog's own reject follows the same rule as closeEvent.
    if (m_finished)
        QDialog::reject();
}

// The report filters describe themselves in English; the console names the kinds of file it knows.
QString TfrmQRPreview::FilterName(const TQRExportFilter &filter)
{
    // Only these three extensions get a translated name: a filter for "csv" shows the console's
    // CSV text followed by " (*.csv)". Any other filter keeps its own description.
    const std::pair<const char *, int> kinds[] = {
        {"txt", kPreviewTextTextFile}, {"csv", kPreviewTextCsvFile}, {"html", kPreviewTextHtmlFile}};
    for (const auto &[extension, text] : kinds)
        if (filter.Extension() == QLatin1String(extension))
            return Text(text) + QStringLiteral(" (*.") + filter.Extension() + QLatin1Char(')');
    return filter.Description();
}

void TfrmQRPreview::btnSaveClick()
{
    const QList<std::shared_ptr<TQRExportFilter>> &filters = m_printer->ExportFilters();
    // The page file is always the first choice and the export filters follow in the printer's
    // order, so choice i corresponds to filter i - 1.
    QStringList names{Text(kPreviewTextPageFile) + QStringLiteral(" (*.") + kPageFileExtension + QLatin1Char(')')};
    for (const auto &f : filters)
        names.append(FilterName(*f));
    QString chosen = names.first();
    QString fileName = Dialogs::Instance().SaveFileName(this, Text(kPreviewTextSave), QString(),
                                                        names.join(QStringLiteral(";;")), &chosen);
    if (fileName.isEmpty())
        return;
    // indexOf gives -1 when the chosen text is not in the list; max turns that into 0, the page
    // file.
    const int index = std::max(0, int(names.indexOf(chosen)));
    const QString extension = index == 0 ? kPageFileExtension : filters.at(index - 1)->Extension();
    // An extension is added only when none was typed: "report" saved with the CSV choice becomes
    // "report.csv".
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1Char('.') + extension;
    const bool written =
        index == 0 ? m_printer->Save(fileName) : WriteExport(*filters.at(index - 1), m_printer->ExportData(), fileName);
    if (!written)
        ShowMessage(m_dm.Taal().ExportFailed(fileName));
}

void TfrmQRPreview::btnPrintClick()
{
    if (!m_printingAllowed)
        return;
    TfrmSelectPrinter dialog(m_dm, *m_printer, this);
    const std::optional<TPrinterChoice> choice = dialog.Execute();
    if (!choice)
        return;
    m_printer->SetPrinterIndex(choice->printerIndex);
    // Nothing printed is said, never passed over in silence.
    const QString failure = !m_printer->Device()                      ? Text(kPreviewTextNoPrinter)
        : choice->from == 0 && choice->to == 0 && m_printer->Report() ? PrintReport(choice->copies)
                                                                      : PrintRange(*choice);
    if (!failure.isEmpty())
        ShowMessage(failure);
}

// The report is laid out again on the chosen printer; a printer that makes no copies itself gets
// the report once per copy.
QString TfrmQRPreview::PrintReport(int copies)
{
    TQRPrintDevice *device = m_printer->Device();
    TQuickRep *report = m_printer->Report();
    int runs = 1;
    // For 3 copies the device is asked for 3; if it still reports 1 it does not make copies
    // itself, so the report is printed 3 times.
    if (copies >= 2) {
        device->SetCopies(copies);
        if (device->Copies() == 1)
            runs = copies;
    } else {
        device->SetCopies(1);
    }
    for (int i = 0; i < runs; ++i)
        if (!report->PrintTo(*m_printer))
            return Text(kPreviewTextNotPrinted);
    return QString();
}

// Any printer prints a page range and copies: the range is copied into a page file of its own and
// the copies merged into one more, which a new printer object prints once.
QString TfrmQRPreview::PrintRange(const TPrinterChoice &choice)
{
    // All three temporary files are removed when the function returns, whichever way it leaves.
    const std::unique_ptr<QTemporaryFile> saved = TempPageFile(m_tempFolder);
    const std::unique_ptr<QTemporaryFile> range = TempPageFile(m_tempFolder);
    const std::unique_ptr<QTemporaryFile> merged = TempPageFile(m_tempFolder);
    if (!saved || !range || !merged || !m_printer->Save(saved->fileName()) ||
        !qrqrp::CopyQRPPages(saved->fileName(), range->fileName(), choice.from, choice.to))
        return Text(kPreviewTextNoTempFiles).arg(QDir::toNativeSeparators(m_tempFolder));
    // A range that matches no page gives an empty file, which is told as such instead of printing
    // nothing.
    if (TQRPageFile::HeaderPageCount(range->fileName()) <= 0)
        return Text(kPreviewTextEmptyRange);
    QString job = range->fileName();
    if (choice.copies >= 2) {
        // The same file name repeated once per copy: 3 copies give a merged file that holds the
        // range three times.
        const QStringList copies(choice.copies, range->fileName());
        if (qrqrp::MergeQRPFiles(merged->fileName(), &copies) != qrqrp::kMergeDone)
            return Text(kPreviewTextNoTempFiles).arg(QDir::toNativeSeparators(m_tempFolder));
        job = merged->fileName();
    }
    // A new printer object with the shared printer list, so the index chooses the same printer. It
    // loads and prints the page file and leaves the preview's printer and pages untouched.
    TQRPrinter printer(m_printer->PrinterListShared());
    printer.SetPrinterIndex(choice.printerIndex);
    if (!printer.Load(job) || !printer.Print())
        return Text(kPreviewTextNotPrinted);
    return QString();
}

QWidget *TQRMDIPreviewInterface::Show(std::unique_ptr<TQRPrinter> printer)
{
    auto *form = new TfrmQRPreview(nullptr, std::move(printer), m_dm);
    // Not modal and without an owner: the window deletes itself when it closes, and the returned
    // pointer is only valid until then.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetPrintingAllowed(true);
    form->show();
    return form;
}

void TQRMDIPreviewInterface::ShowModal(std::unique_ptr<TQRPrinter> printer)
{
    // Owned by the window that asked for it: the forms that print stay on top of other windows, and a
    // modal preview without an owner could open behind the form it blocks.
    TfrmQRPreview form(QApplication::activeWindow(), std::move(printer), m_dm);
    form.SetPrintingAllowed(true);
    // The preview lives on the stack and ends when Exec returns.
    Dialogs::Instance().Exec(&form);
}
