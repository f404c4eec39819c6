// The console's report preview: paging, zoom, keys, captions and status, close, save and the print
// of a range or copies through page files.
#include "prev2_32.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "PageInk.h"
#include "PictureTexts.h"
#include "RecordingPrinters.h"
#include "ServicePrints.h"
#include "qrselect.h"
#include "report/QRPageFile.h"
#include "report/QRPreview.h"
#include "report/QRPrinter.h"
#include "report/QuickRep.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds a page whose only content is the given text, so pages made from different labels differ
// in what they hold.
TQRPage Page(const QString &text)
{
    TQRPage page;
    QPainter painter(&page);
    painter.drawText(QRect(10, 10, 200, 20), 0, text);
    // Ending the painter finishes the drawing before the page is returned; the painter is
    // otherwise still open on it.
    painter.end();
    return page;
}

// Pages "P1".."Pn" as a finished report without its report object.
std::unique_ptr<TQRPrinter> FinishedPrinter(std::shared_ptr<TQRPrinterList> printers, int pages,
                                            const QString &title = QStringLiteral("Groups"))
{
    // The printer list is shared, so the preview and the test both see the same recording
    // printers.
    auto printer = std::make_unique<TQRPrinter>(std::move(printers));
    printer->BeginReport(title, QSize(794, 1123));
    for (int i = 1; i <= pages; ++i)
        printer->AddPage(Page(QStringLiteral("P%1").arg(i)));
    // Ending the report marks it finished, which the tests check through ReportFinished and a
    // closable window.
    printer->EndReport();
    return printer;
}

// A printer dialog answer: printer index, copies, and a range when from is above 0.
TDialogScript::DialogHandler Choose(int printer, int copies, int from = 0, int to = 0)
{
    // Captures its arguments by value, because the handler runs later, when the printer dialog
    // opens. Any other dialog is rejected.
    return [=](QDialog *d) {
        auto *f = qobject_cast<TfrmSelectPrinter *>(d);
        if (!f)
            return int(QDialog::Rejected);
        f->cbPrinter->setCurrentIndex(printer);
        f->seCopies->setValue(copies);
        // A zero `from` leaves the range choice as the dialog sets it. Choose(1, 3, 2, 3), for
        // example, picks the second printer, three copies, and pages 2 to 3.
        if (from > 0) {
            f->rbPages->setChecked(true);
            f->edFrom->setText(QString::number(from));
            f->edTo->setText(QString::number(to));
        }
        return int(QDialog::Accepted);
    };
}

// The fixture also derives from ConsoleForms, which supplies the `dm` and `dialogs` members that
// the tests use.
class PreviewTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        Open();
        // Two printers, "Office" and "Hall", with index 0 as the starting choice. A cancelled
        // dialog is expected to leave that index unchanged.
        printers =
            std::make_shared<TRecordingPrinterList>(QStringList{QStringLiteral("Office"), QStringLiteral("Hall")}, 0);
    }
    // Unregistering after each test keeps one test's registered preview class from opening in the
    // next test.
    void TearDown() override { UnregisterPreviewClass(); }

    TfrmQRPreview &Make(std::unique_ptr<TQRPrinter> printer)
    {
        // The page files go to the temporary folder, so each print test can check that the folder
        // is empty afterwards.
        form = std::make_unique<TfrmQRPreview>(nullptr, std::move(printer), *dm);
        form->SetTempFolder(temp.path());
        // The window size decides the fitted zoom that HintsCaptionStatusAndPanels expects to be
        // below 100.
        form->resize(800, 600);
        form->show();
        return *form;
    }
    // Looks up text number `n` in the language of `dm`, so expectations follow the active
    // language.
    QString T(int n) { return dm->Taal().TaalTekst(n); }
    // Builds the expected page panel text. PageText(2, 5), for example, is T(551), then " 2 ",
    // then T(117), then " 5".
    QString PageText(int page, int count)
    {
        return T(551) + QLatin1Char(' ') + QString::number(page) + QLatin1Char(' ') + T(117) + QLatin1Char(' ') +
            QString::number(count);
    }

    std::shared_ptr<TRecordingPrinterList> printers;
    QTemporaryDir temp;
    // Declared last, so the form is destroyed before the temporary folder and the printer list it
    // uses.
    std::unique_ptr<TfrmQRPreview> form;
};

} // namespace

// Checks each tool button's tooltip and accessible name, then the title, status and page buttons
// of a finished five-page report.
TEST_F(PreviewTest, HintsCaptionStatusAndPanels)
{
    TfrmQRPreview &f = Make(FinishedPrinter(printers, 5));
    const std::pair<QToolButton *, int> hints[] = {{f.btnFirst, 563}, {f.btnPrevious, 559}, {f.btnNext, 558},
                                                   {f.btnLast, 562},  {f.btnZoomIn, 560},   {f.btnZoomOut, 561},
                                                   {f.btnPrint, 557}, {f.btnSave, 564}};
    for (const auto &[button, text] : hints) {
        EXPECT_EQ(button->toolTip(), T(text));
        EXPECT_EQ(button->accessibleName(), T(text));
    }
    // With five pages the title ends in T(553), while one page ends in T(551), as seen in the
    // later tests.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Groups - 5 ") + T(553));
    EXPECT_EQ(f.pnlStatus->text(), T(556));
    EXPECT_TRUE(f.ReportFinished());
    EXPECT_FALSE(f.FirstPagePending());
    EXPECT_EQ(f.pnlPage->text(), PageText(1, 5));
    // On the first page only the buttons that move forward are enabled.
    EXPECT_FALSE(f.btnFirst->isEnabled());
    EXPECT_FALSE(f.btnPrevious->isEnabled());
    EXPECT_TRUE(f.btnNext->isEnabled());
    EXPECT_TRUE(f.btnLast->isEnabled());
    EXPECT_LT(f.QRPreview()->Zoom(), 100) << "the first pages fit the window";
}

// While the report is laid out the window follows it page by page and cannot be closed.
TEST_F(PreviewTest, FollowsTheReportAndClosesOnlyWhenFinished)
{
    // A raw pointer is kept because ownership moves into the form. It stays valid while the form
    // lives.
    auto printer = std::make_unique<TQRPrinter>(printers);
    TQRPrinter *p = printer.get();
    TfrmQRPreview &f = Make(std::move(printer));
    // Before BeginReport no page exists yet, so the first page is still pending.
    EXPECT_TRUE(f.FirstPagePending());
    // An empty title makes the window title start with T(552) instead.
    p->BeginReport(QString(), QSize(794, 1123));
    p->AddPage(Page(QStringLiteral("P1")));
    EXPECT_EQ(f.windowTitle(), T(552) + QStringLiteral(" - 1 ") + T(551));
    EXPECT_EQ(f.pnlStatus->text(), T(555));
    EXPECT_FALSE(f.FirstPagePending());
    p->SetProgress(40);
    EXPECT_EQ(f.ProgressBar->value(), 40);
    // close() refuses while the report is still being laid out, and Escape is refused as well.
    EXPECT_FALSE(f.close());
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible()) << "refused while the report is busy";
    p->AddPage(Page(QStringLiteral("P2")));
    EXPECT_EQ(f.windowTitle(), T(552) + QStringLiteral(" - 2 ") + T(553));
    EXPECT_EQ(f.pnlPage->text(), PageText(1, 2));
    p->SetProgress(100);
    // At 100 percent the bar drops back to 0.
    EXPECT_EQ(f.ProgressBar->value(), 0);
    p->EndReport();
    EXPECT_EQ(f.pnlStatus->text(), T(556));
    EXPECT_FALSE(p->PreviewClosed());
    // Escape sent to a child button still reaches the form and closes it once the report has
    // ended.
    QTest::keyClick(f.btnNext, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(p->PreviewClosed()) << "the preview is closed at the printer";
}

// Each step acts, then names the page expected after it. Stepping past either end leaves the page
// unchanged, and the keys go to different widgets: the scroll box, its viewport, a button and the
// form.
TEST_F(PreviewTest, ButtonsAndKeysTurnThePages)
{
    TfrmQRPreview &f = Make(FinishedPrinter(printers, 5));
    struct Step {
        std::function<void()> act;
        int page;
    };
    const Step steps[] = {
        {[&] { f.btnNext->click(); }, 2},
        {[&] { f.btnLast->click(); }, 5},
        {[&] { f.btnNext->click(); }, 5},
        {[&] { f.btnPrevious->click(); }, 4},
        {[&] { f.btnFirst->click(); }, 1},
        {[&] { f.btnPrevious->click(); }, 1},
        {[&] { QTest::keyClick(f.ScrollBox(), Qt::Key_PageDown); }, 2},
        {[&] { QTest::keyClick(f.btnZoomIn, Qt::Key_End); }, 5},
        {[&] { QTest::keyClick(&f, Qt::Key_PageUp); }, 4},
        {[&] { QTest::keyClick(f.ScrollBox()->viewport(), Qt::Key_Home); }, 1},
    };
    // `n` only labels which step failed.
    int n = 0;
    for (const Step &s : steps) {
        s.act();
        EXPECT_EQ(f.QRPreview()->Page(), s.page) << "step " << n;
        EXPECT_EQ(f.pnlPage->text(), PageText(s.page, 5)) << "step " << n;
        EXPECT_EQ(f.btnFirst->isEnabled(), s.page > 1) << "step " << n;
        EXPECT_EQ(f.btnLast->isEnabled(), s.page < 5) << "step " << n;
        ++n;
    }
}

// Starting from 35, each zoom-out subtracts 10 and stops at 10. A hundred zoom-ins from 10 add 10
// each, giving 1010.
TEST_F(PreviewTest, ZoomOutStopsAtTenZoomInHasNoLimit)
{
    TfrmQRPreview &f = Make(FinishedPrinter(printers, 1));
    f.QRPreview()->SetZoom(35);
    const int outs[] = {25, 15, 10, 10};
    for (int expected : outs) {
        f.btnZoomOut->click();
        EXPECT_EQ(f.QRPreview()->Zoom(), expected);
    }
    for (int i = 0; i < 100; ++i)
        f.btnZoomIn->click();
    EXPECT_EQ(f.QRPreview()->Zoom(), 1010);
}

TEST_F(PreviewTest, AltArrowsScrollATenth)
{
    TfrmQRPreview &f = Make(FinishedPrinter(printers, 1));
    // At 400 the page is larger than the viewport, so both scroll bars get ranges above 100.
    f.QRPreview()->SetZoom(400);
    QScrollBar *v = f.ScrollBox()->verticalScrollBar();
    QScrollBar *h = f.ScrollBox()->horizontalScrollBar();
    ASSERT_GT(v->maximum(), 100);
    ASSERT_GT(h->maximum(), 100);
    // Alt+arrow steps by maximum/10 with integer division. Two steps right therefore give
    // 2*(maximum/10), one step left brings it back to maximum/10, and Up from maximum/10 reaches
    // 0.
    QTest::keyClick(f.btnNext, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(v->value(), v->maximum() / 10);
    QTest::keyClick(f.ScrollBox(), Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(f.ScrollBox(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(h->value(), 2 * (h->maximum() / 10));
    QTest::keyClick(f.ScrollBox(), Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(f.ScrollBox(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(h->value(), h->maximum() / 10);
    EXPECT_EQ(v->value(), 0);
}

// Pages 2 to 3 of five with 3 copies print 2, 3, 2, 3, 2, 3 on the chosen printer, through page
// files that are gone afterwards.
TEST_F(PreviewTest, RangeWithCopiesThroughPageFiles)
{
    // The pages are taken before printing, so their bytes can be compared with what the printer
    // received.
    TfrmQRPreview &f = Make(FinishedPrinter(printers, 5));
    const QList<TQRPage> pages = f.Printer().Pages();
    dialogs.AnswerDialog(Choose(1, 3, 2, 3));
    f.btnPrint->click();
    ASSERT_EQ(printers->jobs.size(), 1u);
    EXPECT_EQ(printers->jobs[0].printer, QStringLiteral("Hall"));
    // The page list is zero-based, so index 1 is page 2.
    const QByteArray p2 = PageBytes(pages[1]);
    const QByteArray p3 = PageBytes(pages[2]);
    // The copies are collated: the whole range is printed once per copy, in order.
    EXPECT_EQ(printers->jobs[0].pages, (QList<QByteArray>{p2, p3, p2, p3, p2, p3}));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // The printer chosen in the dialog is stored back on the report's printer.
    EXPECT_EQ(f.Printer().PrinterIndex(), 1);
}

// Without the report at hand all pages go through the page files as well.
TEST_F(PreviewTest, AllPagesWithoutTheReportPrintTheSavedPages)
{
    // FinishedPrinter sets no report, so there is nothing to lay out again.
    TfrmQRPreview &f = Make(FinishedPrinter(printers, 3));
    dialogs.AnswerDialog(Choose(0, 1));
    f.btnPrint->click();
    ASSERT_EQ(printers->jobs.size(), 1u);
    EXPECT_EQ(printers->jobs[0].pages.size(), 3);
    EXPECT_EQ(printers->jobs[0].pages[2], PageBytes(f.Printer().Pages()[2]));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// With the report at hand and no range, the report itself is laid out again on the chosen printer:
// once when the printer makes the copies, once per copy when it cannot.
TEST_F(PreviewTest, AllPagesPrintTheReportItself)
{
    // `makesCopies` says whether the printer handles copies itself. `jobs` and `jobCopies` are the
    // expected job count and the copies per job.
    struct Case {
        bool makesCopies;
        int copies;
        size_t jobs;
        int jobCopies;
    };
    // For example, {false, 3, 3, 1} gives three one-copy jobs because the printer cannot copy,
    // while {true, 3, 1, 3} gives one job of three copies.
    const Case cases[] = {{false, 1, 1, 1}, {true, 1, 1, 1}, {true, 3, 1, 3}, {false, 3, 3, 1}};
    for (const Case &c : cases) {
        auto list = std::make_shared<TRecordingPrinterList>(
            QStringList{QStringLiteral("Office"), QStringLiteral("Hall")}, 0, c.makesCopies);
        TQuickRep report;
        report.SetPrinterList(list);
        report.AddColumn(QStringLiteral("N"), QStringLiteral("Number"), 100);
        QList<TQRRow> rows;
        // Sixty rows fill two pages, the two that each job is expected to hold.
        for (int i = 1; i <= 60; ++i)
            rows.append(TQRRow{{QStringLiteral("N"), i}});
        report.SetRows(rows);
        int laidOut = 0;
        // The hook counts each value fetched for layout, but not for export. One layout pass of 60
        // rows adds 60, so the total is 60 times the job count.
        report.SetValueHook([&laidOut](const QString &, const TQRRow &, bool exporting, QString &) {
            if (!exporting)
                ++laidOut;
        });
        auto printer = std::make_unique<TQRPrinter>(list);
        printer->SetReport(&report);
        printer->BeginReport(QString(), QSize(794, 1123));
        for (const TQRPage &p : report.Prepare())
            printer->AddPage(p);
        printer->EndReport();
        TfrmQRPreview &f = Make(std::move(printer));
        dialogs.AnswerDialog(Choose(1, c.copies));
        // Resetting the counter after Prepare means only the layouts done by the print are
        // counted.
        laidOut = 0;
        f.btnPrint->click();
        ASSERT_EQ(list->jobs.size(), c.jobs) << c.makesCopies << " " << c.copies;
        EXPECT_EQ(list->jobs[0].printer, QStringLiteral("Hall"));
        EXPECT_EQ(list->jobs[0].copies, c.jobCopies);
        EXPECT_EQ(list->jobs[0].pages,
                  (QList<QByteArray>{PageBytes(f.Printer().Pages()[0]), PageBytes(f.Printer().Pages()[1])}));
        EXPECT_EQ(laidOut, 60 * int(c.jobs)) << "the report itself is laid out for each print";
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The form holds a printer that points at `report`, so it is destroyed before `report`
        // leaves scope at the end of the iteration.
        form.reset();
    }
}

// A rejected dialog prints nothing, keeps printer index 0, and asks nothing beyond the printer
// dialog.
TEST_F(PreviewTest, CancelledPrinterDialogPrintsNothing)
{
    TfrmQRPreview &f = Make(FinishedPrinter(printers, 2));
    dialogs.AnswerDialog(int(QDialog::Rejected));
    f.btnPrint->click();
    EXPECT_TRUE(printers->jobs.empty());
    EXPECT_EQ(f.Printer().PrinterIndex(), 0);
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked()[0].title, QStringLiteral("Printer kiezen"));
}

// Nothing printed is told: no printer, a range without pages, a printer that refuses.
TEST_F(PreviewTest, WhatCannotBePrintedIsSaid)
{
    // An empty list with index -1 leaves no printer to choose.
    auto none = std::make_shared<TRecordingPrinterList>(QStringList{}, -1);
    TfrmQRPreview &f = Make(FinishedPrinter(none, 3));
    dialogs.AnswerDialog(Choose(-1, 1));
    f.btnPrint->click();
    // The second question is the message that follows the printer dialog.
    ASSERT_EQ(dialogs.Asked().size(), 2);
    EXPECT_EQ(dialogs.Asked()[1].text, QStringLiteral("Er is geen printer om op af te drukken."));

    // Make replaces the first form, and the remaining checks use `g`.
    TfrmQRPreview &g = Make(FinishedPrinter(printers, 3));
    // Clearing makes the indices count from this print only.
    dialogs.ClearAsked();
    // Pages 4 to 5 of a three-page report select no page.
    dialogs.AnswerDialog(Choose(0, 2, 4, 5));
    g.btnPrint->click();
    EXPECT_TRUE(printers->jobs.empty());
    ASSERT_EQ(dialogs.Asked().size(), 2);
    EXPECT_EQ(dialogs.Asked()[1].text, QStringLiteral("Het paginabereik bevat geen pagina van het rapport."));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // `refuse` makes the recording printers decline the job. The page files are still removed
    // afterwards.
    printers->refuse = true;
    dialogs.ClearAsked();
    dialogs.AnswerDialog(Choose(0, 1, 1, 2));
    g.btnPrint->click();
    ASSERT_EQ(dialogs.Asked().size(), 2);
    EXPECT_EQ(dialogs.Asked()[1].text, QStringLiteral("De printer heeft het rapport niet aangenomen."));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The first filter saves a page file ("QRP" added to a bare name), the others export the rows.
TEST_F(PreviewTest, SaveAsPageFileOrExport)
{
    // The export data has two columns with left positions, an empty first header, and one line.
    // The filters' order gives the order of the filter entries after the page-file entry.
    auto printer = FinishedPrinter(printers, 2);
    TQRExportData data;
    data.columnLefts = {0, 105};
    data.headers = {QString(), QStringLiteral("Name")};
    data.lines = {{QStringLiteral("G1"), QStringLiteral("R1")}};
    printer->SetExport(
        data, {std::make_shared<TQRTextFilter>(), std::make_shared<TQRCSVFilter>(), std::make_shared<TQRHTMLFilter>()});
    TfrmQRPreview &f = Make(std::move(printer));
    QTemporaryDir out;
    // A bare name with the first filter is saved as "list.QRP", and the saved header reports both
    // pages.
    dialogs.AnswerFile(out.filePath(QStringLiteral("list")));
    f.btnSave->click();
    EXPECT_EQ(TQRPageFile::HeaderPageCount(out.filePath(QStringLiteral("list.QRP"))), 2);
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked()[0].filter.split(QStringLiteral(";;")),
              (QStringList{QStringLiteral("Rapportbestand (*.QRP)"), QStringLiteral("Tekstbestand (*.txt)"),
                           QStringLiteral("CSV-bestand (*.csv)"), QStringLiteral("HTML-bestand (*.html)")}));

    // With the CSV filter ".csv" is added. Fields are separated by ';' and lines end in CRLF, so
    // the empty first header gives a leading ';'.
    dialogs.AnswerFile(out.filePath(QStringLiteral("list")), QStringLiteral("CSV-bestand (*.csv)"));
    f.btnSave->click();
    QFile csv(out.filePath(QStringLiteral("list.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), QByteArray(";Name\r\nG1;R1\r\n"));

    // A name that already has an extension keeps it, even though the filter says *.html.
    dialogs.AnswerFile(out.filePath(QStringLiteral("list.htm")), QStringLiteral("HTML-bestand (*.html)"));
    f.btnSave->click();
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("list.htm"))));

    // The answer is queued before ClearAsked. The path's folder does not exist, so the save fails
    // and a message follows the file dialog.
    dialogs.AnswerFile(out.filePath(QStringLiteral("no/such/list.QRP")));
    dialogs.ClearAsked();
    f.btnSave->click();
    ASSERT_EQ(dialogs.Asked().size(), 2);
    // What failed, which file, and why: its folder is not there.
    EXPECT_EQ(
        dialogs.Asked()[1].text,
        QStringLiteral("De export is mislukt: het bestand %1 kan niet worden geschreven.\nDe map %2 bestaat niet.")
            .arg(out.filePath(QStringLiteral("no/such/list.QRP")), out.filePath(QStringLiteral("no/such"))));
}

// Once the group list has registered the console's preview, every report preview opens it.
TEST_F(PreviewTest, RegisteredPreviewOpensForEveryReport)
{
    // After registration, report.Preview opens the console's TfrmQRPreview.
    RegisterPreviewClass(std::make_unique<TQRMDIPreviewInterface>(*dm));
    TQuickRep report;
    report.SetTitle(QStringLiteral("Locations"));
    report.AddColumn(QStringLiteral("N"), QStringLiteral("Number"), 100);
    report.SetRows({TQRRow{{QStringLiteral("N"), 1}}});
    report.Preview();
    TfrmQRPreview *shown = nullptr;
    // Finds the preview that opened among the visible top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TfrmQRPreview *>(w); p && p->isVisible())
            shown = p;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Locations - 1 ") + T(551));
    EXPECT_TRUE(shown->ReportFinished());
    EXPECT_TRUE(shown->btnPrint->isEnabled());
    // QPointer becomes null once the widget is deleted. Sending the posted DeferredDelete events
    // carries out the deletion that WA_DeleteOnClose queued on close.
    QPointer<TfrmQRPreview> gone(shown);
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());

    int pages = -1;
    // The modal preview runs as a dialog, so the scripted answer records its page count and
    // rejects it to end PreviewModal.
    dialogs.AnswerDialog([&pages](QDialog *d) {
        auto *p = qobject_cast<TfrmQRPreview *>(d);
        if (p)
            pages = p->Printer().PageCount();
        return int(QDialog::Rejected);
    });
    report.PreviewModal();
    EXPECT_EQ(pages, 1);
}

// A modal preview belongs to the window that printed, so it cannot open behind a form that stays on top.
TEST_F(PreviewTest, AModalPreviewIsOwnedByTheWindowThatAskedForIt)
{
    RegisterPreviewClass(std::make_unique<TQRMDIPreviewInterface>(*dm));
    // A window that stays on top and is active stands for the form that asked for the print.
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.show();
    onTop.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&onTop));
    TQuickRep report;
    report.AddColumn(QStringLiteral("N"), QStringLiteral("Number"), 100);
    report.SetRows({TQRRow{{QStringLiteral("N"), 1}}});
    QWidget *owner = nullptr;
    bool asked = false;
    dialogs.AnswerDialog([&](QDialog *d) {
        asked = qobject_cast<TfrmQRPreview *>(d) != nullptr;
        // The modal preview's parent is expected to be that active window.
        owner = d->parentWidget();
        return int(QDialog::Rejected);
    });
    report.PreviewModal();
    EXPECT_TRUE(asked);
    EXPECT_EQ(owner, &onTop);
}

// The printed group list in the console's preview shows every line that the page holds, and each
// band with ink on the page has ink on the screen.
TEST_F(PreviewTest, TheGroupListPreviewShowsEveryLine)
{
    RegisterPreviewClass(std::make_unique<TQRMDIPreviewInterface>(*dm));
    std::vector<TGroupListLine> lines;
    // Twelve members in two groups of six, each with its own place in the group.
    for (int i = 1; i <= 12; ++i) {
        TGroupListLine l;
        l.servGroep = i <= 6 ? QStringLiteral("Storing") : QStringLiteral("Brand");
        l.servNr = i;
        l.servNaam = QStringLiteral("Man %1").arg(i);
        l.adres = QStringLiteral("Dijk %1").arg(i);
        l.plaats = QStringLiteral("Urk");
        l.telnummer = QStringLiteral("0527-%1").arg(i);
        l.plaatsInGroep = i;
        lines.push_back(l);
    }
    TQuickRep report;
    TServicePrints::GroupListReport(report, lines, [this](int n) { return T(n); });
    QImage shown;
    dialogs.AnswerDialog([&](QDialog *d) {
        auto *preview = qobject_cast<TfrmQRPreview *>(d);
        if (preview == nullptr)
            return int(QDialog::Rejected);
        TQRPageView *view = preview->QRPreview();
        // Zoom 100 makes the screen pixels line up with the recorded page, so their ink bands can
        // be compared.
        view->SetZoom(100);
        shown = view->grab().toImage();
        return int(QDialog::Rejected);
    });
    const QList<TQRPage> recorded = report.Prepare();
    ASSERT_EQ(recorded.size(), 1);
    // Width and height are swapped because the group list is printed landscape.
    const QSize size(TQuickRep::kPageHeight, TQuickRep::kPageWidth); // landscape
    report.PreviewModal();
    ASSERT_FALSE(shown.isNull()) << "the preview opened";
    // InkBands cuts the image into strips one line high and marks which strips hold ink.
    const std::vector<bool> bands =
        InkBands(PageImage(recorded.first(), size), QRect(QPoint(0, 0), size), TQuickRep::kLineHeight);
    ASSERT_GE(InkCount(bands), 12 + 2 + 2) << "the members, their groups, the title and the header";
    // In the grabbed view the page is expected at offset (4, 4).
    EXPECT_EQ(InkBands(shown, QRect(QPoint(4, 4), size), TQuickRep::kLineHeight), bands);
}
