// The printer dialog of the preview: captions, printers, copies, page range.
#include "qrselect.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "FormAccess.h"
#include "RecordingPrinters.h"
#include "report/QRPrinter.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh dialog over a five-page report and a list of three printers, with the
// second one chosen.
class SelectPrinterTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        Open();
        // A recording list, kept in the fixture so tests can read back what the dialog wrote to
        // it, such as copiesSet.
        printers = std::make_shared<TRecordingPrinterList>(
            QStringList{QStringLiteral("Office"), QStringLiteral("Hall"), QStringLiteral("Cellar")}, 0, true);
        printer = std::make_unique<TQRPrinter>(printers);
        // Index 1 is "Hall": the combo box must start on it, and it must still be the printer's
        // index after the combo moves to another printer.
        printer->SetPrinterIndex(1);
        // Five pages are added before the dialog exists: they make the "all" caption read "… 5 …"
        // and the To field start at "5".
        printer->BeginReport(QStringLiteral("List"), QSize(794, 1123));
        for (int i = 0; i < 5; ++i)
            printer->AddPage(TQRPage());
        printer->EndReport();
        // Built last, so the dialog's starting range of 1 to 5 comes from the finished report.
        form = std::make_unique<TfrmSelectPrinter>(*dm, *printer);
    }
    // The text with number n in the loaded operator language, so caption checks follow the
    // language rather than fixed words.
    QString T(int n) { return dm->Taal().TaalTekst(n); }

    std::shared_ptr<TRecordingPrinterList> printers;
    std::unique_ptr<TQRPrinter> printer;
    std::unique_ptr<TfrmSelectPrinter> form;
};

TEST_F(SelectPrinterTest, TheKeyboardReachesEveryInputAndAReaderNamesEachOnce)
{
    FormAccess::ExpectKeyboardAndNames(form.get());
}

} // namespace

TEST_F(SelectPrinterTest, CaptionsAndStartingValues)
{
    TfrmSelectPrinter &f = *form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Printer kiezen"));
    EXPECT_EQ(f.lblPrinter->text(), T(566));
    EXPECT_EQ(f.btnOK->text(), T(447));
    EXPECT_EQ(f.btnCancel->text(), T(448));
    EXPECT_EQ(f.gbRange->title(), T(567));
    // Text 565, the page count 5 and text 553, joined by single spaces.
    EXPECT_EQ(f.rbAll->text(), T(565) + QStringLiteral(" 5 ") + T(553));
    EXPECT_EQ(f.rbPages->text(), T(553));
    EXPECT_EQ(f.lblFrom->text(), T(569));
    EXPECT_EQ(f.lblTo->text(), T(118));
    EXPECT_EQ(f.gbCopies->title(), T(571));
    EXPECT_EQ(f.lblCopies->text(), T(570));
    EXPECT_EQ(f.cbPrinter->count(), 3);
    EXPECT_EQ(f.cbPrinter->currentText(), QStringLiteral("Hall"));
    EXPECT_EQ(f.seCopies->value(), 1);
    EXPECT_EQ(f.seCopies->minimum(), 1);
    EXPECT_EQ(f.seCopies->maximum(), 99);
    EXPECT_TRUE(f.rbAll->isChecked());
    EXPECT_EQ(f.edFrom->text(), QStringLiteral("1"));
    EXPECT_EQ(f.edTo->text(), QStringLiteral("5"));
    // While "all" is checked, both range fields stay disabled.
    EXPECT_FALSE(f.edFrom->isEnabled());
    EXPECT_FALSE(f.edTo->isEnabled());
    // Every input is named by its label.
    EXPECT_EQ(f.lblPrinter->buddy(), f.cbPrinter);
    EXPECT_EQ(f.lblFrom->buddy(), f.edFrom);
    EXPECT_EQ(f.lblTo->buddy(), f.edTo);
    EXPECT_EQ(f.lblCopies->buddy(), f.seCopies);
}

TEST_F(SelectPrinterTest, RangeFieldsTakeDigitsOnlyWhilePagesAreChosen)
{
    TfrmSelectPrinter &f = *form;
    // Shown so that setFocus takes effect for the key clicks below.
    f.show();
    f.rbPages->setChecked(true);
    EXPECT_TRUE(f.edFrom->isEnabled());
    EXPECT_TRUE(f.edTo->isEnabled());
    f.edFrom->setFocus();
    f.edFrom->selectAll();
    QTest::keyClicks(f.edFrom, QStringLiteral("12"));
    EXPECT_EQ(f.edFrom->text(), QStringLiteral("12"));
    // Typing "x" after "12" does not just refuse the letter: it empties the whole field.
    QTest::keyClicks(f.edFrom, QStringLiteral("x"));
    EXPECT_EQ(f.edFrom->text(), QString()) << "a field that gets any other character is cleared";
    QTest::keyClicks(f.edTo, QStringLiteral("-"));
    EXPECT_EQ(f.edTo->text(), QString());
    // Choice reads the range from the fields' text, so setText is enough here.
    f.edFrom->setText(QStringLiteral("2"));
    f.edTo->setText(QStringLiteral("3"));
    f.seCopies->setValue(3);
    const TPrinterChoice c = f.Choice();
    EXPECT_EQ(c.printerIndex, 1);
    EXPECT_EQ(c.copies, 3);
    EXPECT_EQ(c.from, 2);
    EXPECT_EQ(c.to, 3);
    // Back on "all", Choice reports 0 for both ends of the range.
    f.rbAll->setChecked(true);
    EXPECT_FALSE(f.edFrom->isEnabled());
    EXPECT_EQ(f.Choice().from, 0);
    EXPECT_EQ(f.Choice().to, 0);
}

TEST_F(SelectPrinterTest, OkReturnsTheChoiceCancelNothing)
{
    // The answer acts as the user: it picks printer 2 and the highest copy count, 99, then
    // accepts.
    dialogs.AnswerDialog([](QDialog *d) {
        auto *f = qobject_cast<TfrmSelectPrinter *>(d);
        f->cbPrinter->setCurrentIndex(2);
        f->seCopies->setValue(99);
        return int(QDialog::Accepted);
    });
    const std::optional<TPrinterChoice> ok = form->Execute();
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->printerIndex, 2);
    EXPECT_EQ(ok->copies, 99);
    // From stays 0 because "all" is still checked.
    EXPECT_EQ(ok->from, 0);
    // A rejected dialog makes Execute return an empty optional.
    dialogs.AnswerDialog(int(QDialog::Rejected));
    EXPECT_FALSE(form->Execute());
}

// Buttons by keyboard: Enter on OK accepts, Escape cancels.
TEST_F(SelectPrinterTest, KeyboardAnswersTheDialog)
{
    form->show();
    form->btnOK->setFocus();
    QTest::keyClick(form->btnOK, Qt::Key_Return);
    EXPECT_EQ(form->result(), int(QDialog::Accepted));
    // Shown again because Return closed it; Escape is sent to the dialog itself, not to a button.
    form->show();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(form->result(), int(QDialog::Rejected));
}

// Choosing a printer reads its copies setting, sets it to 2 and back, and leaves the present
// printer chosen.
TEST_F(SelectPrinterTest, ChoosingAPrinterWakesItsCopiesSetting)
{
    form->show();
    form->cbPrinter->setFocus();
    // Down moves the combo from Hall (index 1) to Cellar (index 2).
    QTest::keyClick(form->cbPrinter, Qt::Key_Down);
    EXPECT_EQ(form->cbPrinter->currentText(), QStringLiteral("Cellar"));
    // The copies setting is written as 2 and then back to 1, in that order, for Cellar only.
    EXPECT_EQ(printers->copiesSet,
              (QList<QPair<QString, int>>{{QStringLiteral("Cellar"), 2}, {QStringLiteral("Cellar"), 1}}));
    // Only the combo moved: the report's printer keeps index 1.
    EXPECT_EQ(printer->PrinterIndex(), 1);
}
