#pragma once
// The console's own report preview. Once the service group list has registered
// TQRMDIPreviewInterface, every report preview of the console opens this window until the console
// ends: the pages with a tool bar (first, previous, next, last page, zoom in and out, print, save),
// a status bar with the report's state, the page number and the layout's progress. It cannot be
// closed while the report is still being laid out. Its print button asks for a printer, copies and
// a page range, and prints a range or copies through temporary page files on any printer.

#include "report/QRPreview.h"

#include <QDialog>
#include <QString>

#include <memory>

class TQRExportFilter;

class QLabel;
class QProgressBar;
class QScrollArea;
class QStatusBar;
class QToolBar;
class QToolButton;
class TQRPrinter;
class TdmKuv;
struct TPrinterChoice;
enum class TQRStatus;

class TfrmQRPreview : public QDialog {
    Q_OBJECT
public:
    // owner: the parent window (none: the application); printer: the report printer shown, which the
    // window keeps until it is freed.
    TfrmQRPreview(QWidget *owner, std::unique_ptr<TQRPrinter> printer, TdmKuv &dm);
    ~TfrmQRPreview() override;

    TQRPrinter &Printer() { return *m_printer; }
    TQRPageView *QRPreview() const { return m_view; }
    QScrollArea *ScrollBox() const { return m_scroll; }
    QString StatusText() const { return m_statusText; }
    bool ReportFinished() const { return m_finished; }
    bool FirstPagePending() const { return m_firstPagePending; }
    void SetPrintingAllowed(bool allowed);
    // Where the print puts its temporary page files (the system's temporary folder unless set).
    void SetTempFolder(const QString &folder) { m_tempFolder = folder; }

    // What the library reports, the update and the buttons.
    void PageAvailable(int pageCount);
    void UpdateInfo();
    void btnFirstClick();
    void btnPreviousClick();
    void btnNextClick();
    void btnLastClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnPrintClick();
    void btnSaveClick();
    void Progress(int percent);

    QToolBar *ToolBar = nullptr;
    QToolButton *btnFirst = nullptr;
    QToolButton *btnPrevious = nullptr;
    QToolButton *btnNext = nullptr;
    QToolButton *btnLast = nullptr;
    QToolButton *btnZoomIn = nullptr;
    QToolButton *btnZoomOut = nullptr;
    QToolButton *btnPrint = nullptr;
    QToolButton *btnSave = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *pnlStatus = nullptr;
    QLabel *pnlPage = nullptr;
    QProgressBar *ProgressBar = nullptr;

    static constexpr int kZoomStep = 10;
    static constexpr int kMinZoom = 10;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build();
    QToolButton *AddButton(const QString &name, int hint, const QString &glyph);
    bool HandleKey(QKeyEvent *event);
    bool GuardedKey(QKeyEvent *event);
    void ScrollTenth(Qt::Orientation orientation, int direction);
    void GoTo(int page);
    // What went wrong, empty when the report was printed.
    QString PrintReport(int copies);
    QString PrintRange(const TPrinterChoice &choice);
    QString Text(int number);
    QString FilterName(const TQRExportFilter &filter);

    std::unique_ptr<TQRPrinter> m_printer;
    TdmKuv &m_dm;
    TQRPageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QString m_statusText;
    bool m_finished = false;
    bool m_firstPagePending = false;
    bool m_printingAllowed = true;
    QString m_tempFolder;
};

// The preview class the service group list registers: every later preview opens a TfrmQRPreview.
class TQRMDIPreviewInterface : public TQRPreviewInterface {
public:
    explicit TQRMDIPreviewInterface(TdmKuv &dm) : m_dm(dm) { }
    QWidget *Show(std::unique_ptr<TQRPrinter> printer) override;
    void ShowModal(std::unique_ptr<TQRPrinter> printer) override;

private:
    TdmKuv &m_dm;
};
