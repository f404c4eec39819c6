/*
 * Holds one report's pages as they are laid out and prints, saves or loads them. BeginReport
 * clears the pages and marks the printer Busy, AddPage appends a page and signals the new count,
 * and EndReport marks it Finished; Load replays that same sequence from a page file. The print
 * device is opened on first use for the chosen index and dropped when the index changes.
 */
#include "QRPrinter.h"

#include "QRPageFile.h"
#include "QuickRep.h"

TQRPrinter::TQRPrinter(std::shared_ptr<TQRPrinterList> printers, QObject *parent)
    : QObject(parent), m_printers(printers ? std::move(printers) : std::make_shared<TSystemPrinterList>())
{
    // -1 when the list has no printer, which makes Device return nullptr.
    m_printerIndex = m_printers->DefaultIndex();
}

TQRPrinter::~TQRPrinter() = default;

void TQRPrinter::BeginReport(const QString &title, QSize pageSize)
{
    m_title = title;
    m_pageSize = pageSize;
    m_pages.clear();
    m_status = TQRStatus::Busy;
    emit StatusChanged(m_status);
}

void TQRPrinter::AddPage(const TQRPage &page)
{
    m_pages.append(page);
    emit PageAvailable(int(m_pages.size()));
}

void TQRPrinter::EndReport()
{
    m_status = TQRStatus::Finished;
    emit StatusChanged(m_status);
    // Signalled again so a listener sees the final count even when no page was added.
    emit PageAvailable(int(m_pages.size()));
}

void TQRPrinter::SetProgress(int percent)
{
    m_progress = percent;
    emit ProgressChanged(percent);
}

void TQRPrinter::SetExport(TQRExportData data, QList<std::shared_ptr<TQRExportFilter>> filters)
{
    m_export = std::move(data);
    m_filters = std::move(filters);
}

void TQRPrinter::SetPrinterIndex(int index)
{
    if (index == m_printerIndex)
        return;
    m_printerIndex = index;
    // The next Device call reopens the device for the new index.
    m_device.reset();
}

TQRPrintDevice *TQRPrinter::Device()
{
    // The index is checked against the current names; when it is out of range, nullptr is returned
    // and Open is tried again on the next call.
    if (!m_device && m_printerIndex >= 0 && m_printerIndex < m_printers->Names().size())
        m_device = m_printers->Open(m_printerIndex);
    return m_device.get();
}

bool TQRPrinter::Print()
{
    TQRPrintDevice *device = Device();
    if (!device || m_pages.isEmpty())
        return false;
    // Each copy is a whole job; the first refused job stops the remaining copies.
    for (int copy = 0; copy < m_copies; ++copy)
        if (!device->PrintJob(m_pages, m_pageSize, m_title))
            return false;
    return true;
}

bool TQRPrinter::Save(const QString &fileName) const
{
    TQRPageFile file;
    file.title = m_title;
    file.pageSize = m_pageSize;
    file.pages = m_pages;
    return file.Write(fileName);
}

bool TQRPrinter::Load(const QString &fileName)
{
    std::optional<TQRPageFile> file = TQRPageFile::Read(fileName);
    if (!file)
        return false;
    // A failed read returns above, so the current pages stay as they were; a good read goes
    // through BeginReport so the same signals fire as during layout.
    BeginReport(file->title, file->pageSize);
    for (const TQRPage &page : std::as_const(file->pages))
        AddPage(page);
    EndReport();
    return true;
}

void TQRPrinter::ClosePreview()
{
    m_previewClosed = true;
    emit PreviewFinished();
}
