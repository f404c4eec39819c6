#include "PageInk.h"
#include "PictureTexts.h"
#include "QtPrinters.h"
#include "RecordingPrinters.h"
#include "ScriptedDialogs.h"
#include "report/QRPreview.h"
#include "report/QRPrinter.h"
#include "report/QuickRep.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The pages a PDF holds (each page object names its type once).
int PdfPages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    if (!pdf.startsWith("%PDF"))
        return -1;
    int pages = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        if (pdf.mid(at + 11, 1) != "s")
            ++pages;
    return pages;
}

std::unique_ptr<TQuickRep> ListOf(int rows, std::shared_ptr<TQRPrinterList> printers = nullptr)
{
    auto report = std::make_unique<TQuickRep>();
    report->SetTitle(QStringLiteral("Numbers"));
    report->AddColumn(QStringLiteral("N"), QStringLiteral("Number"), 100);
    QList<TQRRow> list;
    for (int i = 1; i <= rows; ++i)
        list.append(TQRRow{{QStringLiteral("N"), i}});
    report->SetRows(list);
    if (printers)
        report->SetPrinterList(std::move(printers));
    return report;
}

// A preview class that keeps what it was shown, as a registered class would show it.
class TKeepingPreview : public TQRPreviewInterface {
public:
    QWidget *Show(std::unique_ptr<TQRPrinter> printer) override
    {
        shown = std::move(printer);
        statusAtShow = shown->Status();
        return &window;
    }
    void ShowModal(std::unique_ptr<TQRPrinter> printer) override
    {
        modal = std::move(printer);
        statusAtShow = modal->Status();
    }
    std::unique_ptr<TQRPrinter> shown;
    std::unique_ptr<TQRPrinter> modal;
    TQRStatus statusAtShow = TQRStatus::Ready;
    QWidget window;
};

struct Unregister {
    ~Unregister() { UnregisterPreviewClass(); }
};

QList<TQRStandardPreview *> StandardPreviews()
{
    QList<TQRStandardPreview *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TQRStandardPreview *>(w); p && p->isVisible())
            found.append(p);
    return found;
}

} // namespace

TEST(ReportPrint, PdfFileGetsEveryPage)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    auto report = ListOf(120);
    const QList<TQRPage> pages = report->Prepare();
    ASSERT_EQ(pages.size(), 3);
    TQtPrintDevice device(QStringLiteral("PDF"), pdf);
    ASSERT_TRUE(device.PrintJob(pages, QSize(TQuickRep::kPageWidth, TQuickRep::kPageHeight), report->Title()));
    EXPECT_EQ(PdfPages(pdf), 3);
    EXPECT_EQ(device.Copies(), 1) << "a PDF file makes no copies of its own";
}

// A report unit is the same on any device: a page played at twice its size onto a device of 300
// dots to the inch puts a square of 50 units at 100 exactly 100 dots wide at 200.
TEST(ReportPrint, PagesPlayAtTheirScaleWhateverTheDeviceResolution)
{
    TQRPage page;
    QPainter recorder(&page);
    recorder.fillRect(QRect(100, 100, 50, 50), Qt::black);
    recorder.end();
    for (int dpi : {96, 300, 1200}) {
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QPainter painter(&image);
        page.Paint(painter, 2.0, 2.0);
        painter.end();
        EXPECT_EQ(image.pixelColor(199, 250), QColor(Qt::white)) << dpi;
        EXPECT_EQ(image.pixelColor(201, 201), QColor(Qt::black)) << dpi;
        EXPECT_EQ(image.pixelColor(298, 298), QColor(Qt::black)) << dpi;
        EXPECT_EQ(image.pixelColor(301, 250), QColor(Qt::white)) << dpi;
    }
}

TEST(ReportPrint, PrinterPrintsItsCopiesOnTheChosenPrinter)
{
    auto printers =
        std::make_shared<TRecordingPrinterList>(QStringList{QStringLiteral("one"), QStringLiteral("two")}, 0);
    auto report = ListOf(60, printers);
    TQRPrinter printer(printers);
    EXPECT_EQ(printer.PrinterIndex(), 0);
    printer.SetPrinterIndex(1);
    printer.BeginReport(report->Title(), QSize(794, 1123));
    for (const TQRPage &p : report->Prepare())
        printer.AddPage(p);
    printer.EndReport();
    printer.SetCopies(2);
    ASSERT_TRUE(printer.Print());
    ASSERT_EQ(printers->jobs.size(), 2u);
    EXPECT_EQ(printers->jobs[0].printer, QStringLiteral("two"));
    EXPECT_EQ(printers->jobs[1].pages.size(), 2);

    printers->jobs.clear();
    ASSERT_TRUE(report->PrintTo(printer));
    ASSERT_EQ(printers->jobs.size(), 1u);
    EXPECT_EQ(printers->jobs[0].pages.size(), 2);

    TQRPrinter none(std::make_shared<TRecordingPrinterList>(QStringList{}, -1));
    EXPECT_FALSE(none.Print());
    EXPECT_FALSE(report->PrintTo(none));
}

// A registered class gets the printer before the pages are laid out into it, and keeps it when
// the report has gone; a modal preview gets the finished report.
TEST(ReportPreview, RegisteredClassShowsEveryPreview)
{
    Unregister unregister;
    EXPECT_FALSE(PreviewRegistered());
    auto keeping = std::make_unique<TKeepingPreview>();
    TKeepingPreview *preview = keeping.get();
    RegisterPreviewClass(std::move(keeping));
    EXPECT_TRUE(PreviewRegistered());
    EXPECT_EQ(&CurrentPreview(), preview);

    auto report = ListOf(120);
    report->Preview();
    ASSERT_TRUE(preview->shown);
    EXPECT_EQ(preview->statusAtShow, TQRStatus::Ready);
    EXPECT_EQ(preview->shown->Status(), TQRStatus::Finished);
    EXPECT_EQ(preview->shown->PageCount(), 3);
    EXPECT_EQ(preview->shown->Title(), QStringLiteral("Numbers"));
    EXPECT_EQ(preview->shown->ExportData().lines.size(), 120);
    EXPECT_EQ(preview->shown->Report(), report.get());
    report->PreviewModal();
    ASSERT_TRUE(preview->modal);
    EXPECT_EQ(preview->statusAtShow, TQRStatus::Finished);
    report.reset();
    EXPECT_EQ(preview->shown->Report(), nullptr);
    EXPECT_EQ(preview->shown->PageCount(), 3);
}

TEST(ReportPreview, StandardPreviewBeforeAnyRegistration)
{
    UnregisterPreviewClass();
    auto report = ListOf(120);
    report->Preview();
    QList<TQRStandardPreview *> shown = StandardPreviews();
    ASSERT_EQ(shown.size(), 1);
    TQRStandardPreview *window = shown.first();
    EXPECT_EQ(window->Printer().PageCount(), 3);
    EXPECT_FALSE(window->btnPrevious->isEnabled());
    window->btnNext->click();
    window->btnNext->click();
    EXPECT_EQ(window->PageView()->Page(), 3);
    EXPECT_FALSE(window->btnNext->isEnabled());

    // Its print asks the print dialog, answered here with a PDF file.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    ScriptedDialogs dialogs;
    dialogs.AnswerDialog([&pdf](QDialog *d) {
        auto *print = qobject_cast<QPrintDialog *>(d);
        if (!print)
            return int(QDialog::Rejected);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    window->btnPrint->click();
    EXPECT_EQ(PdfPages(pdf), 3);

    QPointer<TQRStandardPreview> gone(window);
    window->btnClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "the window frees itself";
}

TEST(ReportPreview, StandardModalPreviewThroughTheDialogs)
{
    UnregisterPreviewClass();
    ScriptedDialogs dialogs;
    int pages = -1;
    dialogs.AnswerDialog([&pages](QDialog *d) {
        if (auto *p = qobject_cast<TQRStandardPreview *>(d))
            pages = p->Printer().PageCount();
        return int(QDialog::Rejected);
    });
    ListOf(10)->PreviewModal();
    EXPECT_EQ(pages, 1);
    ASSERT_EQ(dialogs.Asked().size(), 1);
}

// A long modal preview is laid out before it can show: meanwhile a progress window named after the
// report shows how far it is; a short one shows none. Neither stays once the preview shows.
TEST(ReportPreview, ALongModalPreviewShowsItsProgressWhileItIsLaidOut)
{
    Unregister unregister;
    auto keeping = std::make_unique<TKeepingPreview>();
    TKeepingPreview *preview = keeping.get();
    RegisterPreviewClass(std::move(keeping));
    for (const int rows : {20, 600}) {
        QString seen;
        // Runs at the first turn of the event loop: while the layout runs, if anything shows then.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible()) {
                    seen = p->accessibleName();
                }
        });
        ListOf(rows)->PreviewModal();
        ASSERT_TRUE(preview->modal);
        EXPECT_EQ(preview->modal->Status(), TQRStatus::Finished) << rows;
        QCoreApplication::processEvents(); // the timer of the short case runs here at the latest
        EXPECT_EQ(seen, rows >= 500 ? QStringLiteral("Numbers") : QString()) << rows;
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QProgressDialog *>(w) && w->isVisible()) << "no progress stays after " << rows;
        preview->modal.reset();
    }
}

// The page view shows every line of its page: ink on the screen in each band of a line's height
// where the recorded page has ink. The view's grey page area must not colour the page's lines.
TEST(ReportPreview, ThePageViewShowsEveryLineOfItsPage)
{
    auto report = ListOf(30);
    const QList<TQRPage> pages = report->Prepare();
    ASSERT_EQ(pages.size(), 1);
    const QSize size(TQuickRep::kPageWidth, TQuickRep::kPageHeight);
    TQRPrinter printer(std::make_shared<TRecordingPrinterList>(QStringList{QStringLiteral("Office")}, 0));
    printer.BeginReport(report->Title(), size);
    printer.AddPage(pages.first());
    printer.EndReport();
    const std::vector<bool> recorded =
        InkBands(PageImage(pages.first(), size), QRect(QPoint(0, 0), size), TQuickRep::kLineHeight);
    ASSERT_GE(InkCount(recorded), 30) << "the title, the header and the thirty numbers";

    TQRPageView view;
    view.SetPrinter(&printer);
    view.SetZoom(100);
    const QImage shown = view.grab().toImage();
    // The paper lies 4 pixels in, on its shadow.
    EXPECT_EQ(InkBands(shown, QRect(QPoint(4, 4), size), TQuickRep::kLineHeight), recorded);
}
