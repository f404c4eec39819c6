#pragma once
// The printers a report prints on: the system's (QPrinterInfo, each a QPrinter) or, in tests and
// for a PDF file, any other device that takes whole jobs of pages.

#include "QRPage.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QPrinter;

// One printer, opened for printing.
class TQRPrintDevice {
public:
    virtual ~TQRPrintDevice() = default;
    virtual QString Name() const = 0;
    // The copies the printer makes of each job; a printer that cannot make copies itself reads 1
    // whatever was set.
    virtual void SetCopies(int copies) = 0;
    virtual int Copies() const = 0;
    // One job: the pages in order, each scaled from the page size onto the paper.
    virtual bool PrintJob(const QList<TQRPage> &pages, QSize pageSize, const QString &title) = 0;
};

// The printers of the system as the printer dialog lists them.
class TQRPrinterList {
public:
    virtual ~TQRPrinterList() = default;
    virtual QStringList Names() const = 0;
    virtual int DefaultIndex() const = 0; // -1: no printer
    virtual std::unique_ptr<TQRPrintDevice> Open(int index) = 0;
};

// Paints pages onto a QPrinter (or any paged device set up like one), one page per sheet.
bool PaintPages(QPrinter &printer, const QList<TQRPage> &pages, QSize pageSize, const QString &title);

// A QPrinter as a print device: a printer of the system, or a PDF file when `pdfFile` is given.
class TQtPrintDevice : public TQRPrintDevice {
public:
    explicit TQtPrintDevice(const QString &printerName, const QString &pdfFile = QString());
    ~TQtPrintDevice() override;
    QString Name() const override { return m_name; }
    void SetCopies(int copies) override;
    int Copies() const override;
    bool PrintJob(const QList<TQRPage> &pages, QSize pageSize, const QString &title) override;
    QPrinter &Printer() { return *m_printer; }

private:
    QString m_name;
    std::unique_ptr<QPrinter> m_printer;
};

// The system's printers (QPrinterInfo).
class TSystemPrinterList : public TQRPrinterList {
public:
    QStringList Names() const override;
    int DefaultIndex() const override;
    std::unique_ptr<TQRPrintDevice> Open(int index) override;
};
