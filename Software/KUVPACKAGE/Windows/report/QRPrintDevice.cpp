#include "QRPrintDevice.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>

#include <malloc.h>

#include <algorithm>

namespace {

// The PDF output takes two buffers of ten megabytes for every page it closes and gives them back
// at once; with the allocator's own moving limits each pair went to the kernel and came back as
// fresh pages, which cost more than drawing the page. The limits are fixed above those buffers for
// the program's run (setting them again at each job changes nothing), and what a job leaves over is
// handed back once when it ends.
void KeepPageBuffers()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

} // namespace

bool PaintPages(QPrinter &printer, const QList<TQRPage> &pages, QSize pageSize, const QString &title)
{
    if (pages.isEmpty() || pageSize.isEmpty())
        return false;
    printer.setDocName(title);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(pageSize.width() > pageSize.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    KeepPageBuffers();
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    bool printed = true;
    TQRShapedTexts shaped;
    for (int i = 0; i < pages.size() && printed; ++i) {
        if (i > 0 && !printer.newPage()) {
            printed = false;
            break;
        }
        painter.save();
        painter.translate(paper.topLeft());
        pages.at(i).Paint(painter, paper.width() / pageSize.width(), paper.height() / pageSize.height(), &shaped);
        painter.restore();
    }
    printed = painter.end() && printed;
    malloc_trim(0);
    return printed;
}

TQtPrintDevice::TQtPrintDevice(const QString &printerName, const QString &pdfFile) : m_name(printerName)
{
    if (pdfFile.isEmpty()) {
        m_printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(printerName), QPrinter::HighResolution);
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(pdfFile);
    }
}

TQtPrintDevice::~TQtPrintDevice() = default;

void TQtPrintDevice::SetCopies(int copies) { m_printer->setCopyCount(copies); }

int TQtPrintDevice::Copies() const { return m_printer->supportsMultipleCopies() ? m_printer->copyCount() : 1; }

bool TQtPrintDevice::PrintJob(const QList<TQRPage> &pages, QSize pageSize, const QString &title)
{
    return PaintPages(*m_printer, pages, pageSize, title);
}

QStringList TSystemPrinterList::Names() const { return QPrinterInfo::availablePrinterNames(); }

int TSystemPrinterList::DefaultIndex() const
{
    const QStringList names = Names();
    if (names.isEmpty())
        return -1;
    return std::max(0, int(names.indexOf(QPrinterInfo::defaultPrinterName())));
}

std::unique_ptr<TQRPrintDevice> TSystemPrinterList::Open(int index)
{
    const QStringList names = Names();
    if (index < 0 || index >= names.size())
        return nullptr;
    return std::make_unique<TQtPrintDevice>(names.at(index));
}
