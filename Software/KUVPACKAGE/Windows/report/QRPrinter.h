#pragma once
// The report printer object: the pages of one report as they are laid out, its title, status and
// progress, the export of its data rows, the printer it prints on and the copies; the preview
// shows it and prints from it. It may outlive its report (a preview window stays open after the
// code that made the report has gone on); Report() is then null.

#include "QRExport.h"
#include "QRPage.h"
#include "QRPrintDevice.h"
#include "QuickRep.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

enum class TQRStatus { Ready, Busy, Finished };

class TQRPrinter : public QObject {
    Q_OBJECT
public:
    // printers: the printers it may print on; nullptr: the system's.
    explicit TQRPrinter(std::shared_ptr<TQRPrinterList> printers = nullptr, QObject *parent = nullptr);
    ~TQRPrinter() override;

    // Laying out.
    void BeginReport(const QString &title, QSize pageSize);
    void AddPage(const TQRPage &page);
    void EndReport();
    void SetProgress(int percent);

    QString Title() const { return m_title; }
    TQRStatus Status() const { return m_status; }
    int Progress() const { return m_progress; }
    int PageCount() const { return int(m_pages.size()); }
    const QList<TQRPage> &Pages() const { return m_pages; }
    QSize PageSize() const { return m_pageSize; }

    // What the exports write, taken from the data rows when the report was laid out.
    void SetExport(TQRExportData data, QList<std::shared_ptr<TQRExportFilter>> filters);
    const TQRExportData &ExportData() const { return m_export; }
    const QList<std::shared_ptr<TQRExportFilter>> &ExportFilters() const { return m_filters; }

    // The report, while it is still at hand.
    void SetReport(TQuickRep *report) { m_report = report; }
    TQuickRep *Report() const { return m_report; }

    // The chosen printer: an index in Printers().Names(); -1 none (the system has no printer).
    TQRPrinterList &Printers() { return *m_printers; }
    std::shared_ptr<TQRPrinterList> PrinterListShared() const { return m_printers; }
    int PrinterIndex() const { return m_printerIndex; }
    void SetPrinterIndex(int index);
    // The device of the chosen printer, made on first use; nullptr when there is none.
    TQRPrintDevice *Device();
    // Copies asked of the report itself (printed one after the other).
    void SetCopies(int copies) { m_copies = copies < 1 ? 1 : copies; }
    int Copies() const { return m_copies; }

    // Prints every page on the chosen printer, Copies() times; false when there is no printer or
    // the printer refused.
    bool Print();

    // Page files.
    bool Save(const QString &fileName) const;
    bool Load(const QString &fileName);

    // The preview that showed this printer has closed.
    void ClosePreview();
    bool PreviewClosed() const { return m_previewClosed; }

signals:
    void PageAvailable(int pageCount);
    void StatusChanged(TQRStatus status);
    void ProgressChanged(int percent);
    void PreviewFinished();

private:
    std::shared_ptr<TQRPrinterList> m_printers;
    QString m_title;
    QSize m_pageSize;
    QList<TQRPage> m_pages;
    TQRStatus m_status = TQRStatus::Ready;
    int m_progress = 0;
    TQRExportData m_export;
    QList<std::shared_ptr<TQRExportFilter>> m_filters;
    QPointer<TQuickRep> m_report;
    int m_printerIndex = -1;
    std::unique_ptr<TQRPrintDevice> m_device;
    int m_copies = 1;
    bool m_previewClosed = false;
};
