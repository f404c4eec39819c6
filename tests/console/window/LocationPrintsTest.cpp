// The printed list of locations and alarms: its values in words, its blocks and pages, its exports.
#include "LocationPrints.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "CupsScheduler.h"
#include "InstLok.h"
#include "PictureTexts.h"
#include "TaalSeed.h"
#include "prev2_32.h"
#include "qrselect.h"
#include "report/QRExport.h"
#include "report/QRPreview.h"
#include "report/QRPrintDevice.h"
#include "report/QuickRep.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Maps a text number to "T" followed by that number, so 475 becomes "T475"; every printed word
// then shows which text number it came from.
QString Texts(int number) { return QStringLiteral("T%1").arg(number); }

// Builds one alarm line whose block fields come from its name and location. For example, Line(7,
// "Stuw", ...) gives "Stuw adres", "Stuw plaats", "010-7" and "020-7". The coded fields are always
// set to alarm type 1, operator report 2, local alarm 5, call 8, status shown 1, at rest 0, delete
// 1 and rest report 0, which the export test expects as T475 T479 T486 T493 T494 - T504 -.
TAlarmReportLine Line(int location, const QString &name, int alarm, const QString &description)
{
    TAlarmReportLine l;
    l.lokCode = location;
    l.naam = name;
    l.adres = name + QStringLiteral(" adres");
    l.plaats = name + QStringLiteral(" plaats");
    l.telNumLokatie = QStringLiteral("010-%1").arg(location);
    l.melderNaam = QStringLiteral("Kiezer");
    l.telNumMelder = QStringLiteral("020-%1").arg(location);
    l.alarmcode = alarm;
    l.omschrijving = description;
    l.alarmType = 1;
    l.operatormelding = 2;
    l.lokaalAlarm = 5;
    l.oproep = 8;
    l.servicegroepNaam = QStringLiteral("Dienst");
    l.aantalMensen = 2;
    l.statusTonen = 1;
    l.statusRust = 0;
    l.statusVerwijder = 1;
    l.rustmelding = 0;
    return l;
}

// Location 1 has two alarms and location 7 has one, so the list has two location blocks, and each
// block begins its own page.
const std::vector<TAlarmReportLine> kFixture = {
    Line(1, QStringLiteral("Gemaal"), 1, QStringLiteral("Pomp")),
    Line(1, QStringLiteral("Gemaal"), 2, QStringLiteral("Water")),
    Line(7, QStringLiteral("Stuw"), 3, QStringLiteral("Deur")),
};

TEST(LocationPrintsTest, CodedValuesPrintInWords)
{
    // Each row gives a field's expression, its stored value and the text expected in print. A
    // value the field has no word for prints as it is (alarm type 4 gives "4"). The status and
    // rest-report fields print "-" for an unmapped value, even an empty one, while an empty call
    // value stays empty.
    const struct {
        const char *expression;
        const char *value;
        const char *printed;
    } cases[] = {
        {"[ALARMTYPE]", "1", "T475"},
        {"[ALARMTYPE]", "3", "T477"},
        {"[ALARMTYPE]", "4", "4"},
        {"[OPERATORMELDING]", "1", "T478"},
        {"[OPERATORMELDING]", "3", "T480"},
        {"[OPERATORMELDING]", "0", "0"},
        {"[LOKAALALARM]", "1", "T478"},
        {"[LOKAALALARM]", "2", "T483"},
        {"[LOKAALALARM]", "5", "T486"},
        {"[LOKAALALARM]", "6", "6"},
        {"[OPROEP]", "1", "T478"},
        {"[OPROEP]", "2", "T487"},
        {"[OPROEP]", "8", "T493"},
        {"[OPROEP]", "9", "9"},
        {"[OPROEP]", "", ""},
        {"[STATUS_TONEN]", "1", "T494"},
        {"[STATUS_TONEN]", "0", "-"},
        {"[STATUS_RUST]", "1", "T495"},
        {"[STATUS_RUST]", "0", "-"},
        {"[STATUS_VERWIJDER]", "1", "T504"},
        {"[STATUS_VERWIJDER]", "2", "-"},
        {"[RUSTMELDING]", "1", "T507"},
        {"[RUSTMELDING]", "", "-"},
        {"[OMSCHRIJVING]", "1", "1"},
        {"[AANTALMENSEN]", "3", "3"},
    };
    // The expression and value are streamed into the failure message, so a failing row names
    // itself.
    for (const auto &c : cases)
        EXPECT_EQ(TLocationPrints::Value(QLatin1String(c.expression), QLatin1String(c.value), Texts),
                  QLatin1String(c.printed))
            << c.expression << " " << c.value;
}

// In both languages every heading and every word a coded field can print fits its column, the
// headings stand apart, and the alarm line stays on the page.
TEST(LocationPrintsTest, NoHeadingOrWordIsCutInEitherLanguage)
{
    // Indexes the language table by text number, so the same number can be read in Dutch or in
    // English.
    QHash<int, TaalText> words;
    for (const TaalText &t : TaalTexts())
        words.insert(t.number, t);
    // The list is printed in landscape, so the usable width is the page height less a margin on
    // each side.
    const int pageRight = TQuickRep::kPageHeight - 2 * TQuickRep::kMargin; // the landscape width
    for (const bool english : {false, true}) {
        // Picks the word in the language of this pass; an unknown number gives an empty text.
        const auto text = [&](int number) { return english ? words.value(number).english : words.value(number).dutch; };
        TQuickRep report;
        TLocationPrints::ListReport(report, kFixture, text);
        const QFontMetrics plain(TQuickRep::ReportFont(false));
        const QFontMetrics bold(TQuickRep::ReportFont(true));
        // Starts at -1 so that a first heading at position 0 passes the overlap check.
        int previousRight = -1;
        // Headings are measured in the bold report font. Each must begin at or after the right
        // edge of the heading before it, which requires the headers to be stored from left to
        // right.
        for (const TQRField &h : std::as_const(report.Headers())) {
            EXPECT_LE(bold.horizontalAdvance(h.caption), h.width) << h.caption.toStdString();
            EXPECT_GE(h.left, previousRight) << h.caption.toStdString() << " overlaps the heading before it";
            previousRight = h.left + h.width;
        }
        for (const TQRField &f : std::as_const(report.DetailBand().fields)) {
            EXPECT_LE(f.left + f.width, pageRight) << f.expression.toStdString();
            // Value is called with the expression in upper case, the form the cases table uses.
            const QString upper = f.expression.toUpper();
            // Values 1 to 8 cover every code the cases table maps to a word (the highest is a call
            // value of 8). Only results that differ from the plain number are checked, because
            // unmapped values print as digits.
            for (int value = 1; value <= 8; ++value) {
                const QString word = TLocationPrints::Value(upper, QString::number(value), text);
                if (word != QString::number(value)) {
                    EXPECT_LE(plain.horizontalAdvance(word), f.width)
                        << word.toStdString() << " in " << f.expression.toStdString();
                }
            }
        }
    }
}

TEST(LocationPrintsTest, EachLocationBeginsAPageWithItsBoldBlockAndEveryPrintIsTheSame)
{
    TQuickRep report;
    TLocationPrints::ListReport(report, kFixture, Texts);
    // Prepare lays the report out into pages. Two locations give two pages.
    const QList<TQRPage> pages = report.Prepare();
    ASSERT_EQ(pages.size(), 2);
    const QStringList first = PictureTexts(pages.at(0));
    // Collects only the bold texts of the first page, where the location block is expected and the
    // alarm descriptions are not.
    const QStringList bold = PictureTexts(pages.at(0), true);
    EXPECT_EQ(first.first(), QStringLiteral("T503")) << "the title";
    // Location 1 has two alarms, yet each block field must print exactly once.
    for (const char *block : {"Gemaal", "Gemaal adres", "Gemaal plaats", "010-1", "Kiezer", "020-1"}) {
        EXPECT_EQ(first.count(QLatin1String(block)), 1) << block << " once, above both alarms";
        EXPECT_TRUE(bold.contains(QLatin1String(block))) << block;
    }
    // These are the fixture's coded values in words (1, 2, 5 and 8, then statuses 1 and 1), plus
    // the group name.
    for (const char *alarm : {"Pomp", "Water", "T475", "T479", "T486", "T493", "Dienst", "T494", "T504"})
        EXPECT_TRUE(first.contains(QLatin1String(alarm))) << alarm;
    EXPECT_FALSE(bold.contains(QStringLiteral("Pomp")));
    EXPECT_FALSE(first.contains(QStringLiteral("Stuw")));
    // The block prints above the alarm lines of its location.
    EXPECT_TRUE(first.indexOf(QStringLiteral("Gemaal")) < first.indexOf(QStringLiteral("Pomp")));
    const QStringList second = PictureTexts(pages.at(1));
    EXPECT_TRUE(second.contains(QStringLiteral("Stuw")));
    EXPECT_TRUE(second.contains(QStringLiteral("Deur")));
    EXPECT_TRUE(second.contains(QStringLiteral("T496"))) << "column headers on every page";
    EXPECT_FALSE(second.contains(QStringLiteral("T503"))) << "the title on the first page only";

    // A second layout (the print after the preview) starts afresh: the first location keeps its block.
    const QList<TQRPage> again = report.Prepare();
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(PictureTexts(again.at(0)), first);
    // A single location: laid out twice, its block shows both times.
    TQuickRep one;
    // With one location there is no change of location to start a block, so a second layout must
    // still print the first block.
    TLocationPrints::ListReport(one, {kFixture.front()}, Texts);
    one.Prepare();
    EXPECT_TRUE(PictureTexts(one.Prepare().at(0)).contains(QStringLiteral("Gemaal adres")));
}

// The words come from the language table: each is looked up once for the list, however many lines
// it has and however often it is laid out (the preview, a print, an export).
TEST(LocationPrintsTest, EachWordIsLookedUpOnceForTheWholeList)
{
    // Builds a list of the given number of alarms, ten per location (i from 0 to 9 goes to
    // location 1, i from 10 to 19 to location 2). It records every text number the lookup is asked
    // for, in order.
    const auto lookups = [](int lines) {
        std::vector<TAlarmReportLine> list;
        for (int i = 0; i < lines; ++i)
            list.push_back(Line(1 + i / 10, QStringLiteral("Gemaal"), i, QStringLiteral("Pomp")));
        QList<int> asked;
        TQuickRep report;
        TLocationPrints::ListReport(report, list, [&asked](int number) {
            asked << number;
            return Texts(number);
        });
        const QList<TQRPage> pages = report.Prepare();
        EXPECT_TRUE(PictureTexts(pages.last()).contains(QStringLiteral("T493"))) << "the words still print";
        // An export and a further layout follow the first one, and the lookups recorded must not
        // grow because of them.
        report.ExportText(TQRCSVFilter());
        report.Prepare();
        return asked;
    };
    const QList<int> few = lookups(3);
    // Sixty lines over six locations ask for exactly the same numbers as three lines, so the
    // number of lookups does not grow with the list.
    EXPECT_EQ(lookups(60), few);
    EXPECT_EQ(few.count(493), 1);
    // Value 1 of the operator report, local alarm and call fields all print T478, yet the number
    // is asked for only once.
    EXPECT_EQ(few.count(478), 1) << "a word of three fields";
}

TEST(LocationPrintsTest, TheTextExportHoldsOneHeaderLineTheBlocksAndTheAlarmLines)
{
    TQuickRep report;
    TLocationPrints::ListReport(report, kFixture, Texts);
    // The text filter puts each cell at its field's character position. The CSV filter below
    // separates cells with semicolons.
    const QString text = report.ExportText(TQRTextFilter());
    // The header line over the alarm columns only; per location its block on four lines, then its
    // alarm lines; each cell at its field's place (7 report units a character).
    // The columns are as wide as their words here ("T475"); the free texts share the rest.
    const QString expected =
        QStringLiteral("T496  T497                                                  "
                       "      T498  T499  T500  T246  T86                            T502  T422             T525\n"
                       "1    Gemaal                               Kiezer\n"
                       "     Gemaal adres                         020-1\n"
                       "     Gemaal plaats\n"
                       "     010-1\n"
                       "1     Pomp                                                  "
                       "      T475  T479  T486  T493  Dienst                         2     T494  -    T504  -\n"
                       "2     Water                                                 "
                       "      T475  T479  T486  T493  Dienst                         2     T494  -    T504  -\n"
                       "7    Stuw                                 Kiezer\n"
                       "     Stuw adres                           020-7\n"
                       "     Stuw plaats\n"
                       "     010-7\n"
                       "3     Deur                                                  "
                       "      T475  T479  T486  T493  Dienst                         2     T494  -    T504  -\n");
    // Compares as std::string so that a mismatch prints both exports in full.
    EXPECT_EQ(text.toStdString(), expected.toStdString());
    EXPECT_FALSE(text.contains(QStringLiteral("T503"))) << "no title in an export";

    const QString csv = report.ExportText(TQRCSVFilter());
    EXPECT_EQ(csv.count(QStringLiteral("T496")), 1) << "one header line";
    EXPECT_FALSE(csv.contains(QStringLiteral("T503")));
    // The alarm cells in column order, with the coded values already in words.
    EXPECT_TRUE(csv.contains(QStringLiteral(";Pomp;T475;T479;T486;T493;Dienst;2;T494;-;T504;-"))) << csv.toStdString();
}

// On paper: the list printed into a PDF file reads back whole, a location a sheet.
TEST(LocationPrintsTest, ThePrintedListReadsBackFromItsPdf)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Reading the PDF back needs the pdftotext tool, so the test is skipped where it is not
    // installed.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (scripts/deps installs it)";
    // The PDF goes into a temporary folder that is removed when the test ends.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.pdf"));
    TQuickRep report;
    TLocationPrints::ListReport(report, kFixture, Texts);
    const QList<TQRPage> pages = report.Prepare();
    TQtPrintDevice printer(QStringLiteral("PDF"), file);
    // The page size is passed as height by width, which gives landscape sheets matching the layout
    // width used above.
    ASSERT_TRUE(printer.PrintJob(pages, QSize(TQuickRep::kPageHeight, TQuickRep::kPageWidth), report.Title()));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray pdf = written.readAll();
    // Checks the file header first, so a file that is not a PDF fails here with its first bytes
    // shown.
    ASSERT_TRUE(pdf.startsWith("%PDF")) << pdf.left(40).toStdString();
    QProcess text;
    // With -layout, cells of one row stay on one line, so the patterns below can match them
    // separated by whitespace. The "-" argument writes the text to standard output.
    text.start(pdftotext, {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished());
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    // pdftotext ends each sheet with a form feed, and SkipEmptyParts drops the empty text after
    // the last one.
    const QStringList sheets = read.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), 2) << read.toStdString();
    EXPECT_TRUE(sheets.at(0).contains(QStringLiteral("T503")));
    EXPECT_TRUE(sheets.at(0).contains(QRegularExpression(QStringLiteral("1\\s+Gemaal\\s+Kiezer"))))
        << read.toStdString();
    EXPECT_TRUE(sheets.at(0).contains(QRegularExpression(QStringLiteral("2\\s+Water\\s+T475\\s+T479\\s+T486\\s+T493"))))
        << read.toStdString();
    EXPECT_TRUE(sheets.at(1).contains(QRegularExpression(QStringLiteral("7\\s+Stuw"))));
    EXPECT_TRUE(sheets.at(1).contains(QStringLiteral("Deur")));
    EXPECT_FALSE(sheets.at(1).contains(QStringLiteral("Gemaal")));
}

// Each test starts with one reporter, one location (code 3) with one alarm, and the usual
// operators. The locations form is opened on this data and shown.
class LocationPrintFormTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        site.Insert<Tbl::MELDERS>({{Tbl::MELDERS::TypeMelder, 1}, {Tbl::MELDERS::MelderNaam, "Kiezer"}});
        site.Insert<Tbl::Lokatie>(
            {{Tbl::Lokatie::Lokatiecode, 3}, {Tbl::Lokatie::Naam, "Gemaal"}, {Tbl::Lokatie::TypeMelder, 1}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 3}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Pomp"}});
        Open();
        form = std::make_unique<TfrmInstLokaties>(*dm, nullptr, false);
        form->FormShow();
    }
    std::unique_ptr<TfrmInstLokaties> form;
};

TEST_F(LocationPrintFormTest, ThePrintButtonShowsTheListAndComesBackAfterAnError)
{
    bool busyWhileShown = false;
    bool buttonOffWhileShown = false;
    // Runs while the list dialog is open, so it captures the form's state during the display and
    // then closes the dialog as accepted.
    dialogs.AnswerDialog([&](QDialog *) {
        busyWhileShown = form->Busy();
        buttonOffWhileShown = !form->btnPrintLok->isEnabled();
        return int(QDialog::Accepted);
    });
    form->btnPrintLok->click();
    // A single modal dialog whose title holds text 503, the list's title.
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().at(0).kind, TDlgKind::Modal);
    EXPECT_TRUE(dialogs.Asked().at(0).title.contains(dm->Taal().TaalTekst(503)))
        << dialogs.Asked().at(0).title.toStdString();
    EXPECT_TRUE(busyWhileShown) << "the idle logout leaves the form while the list is shown";
    EXPECT_TRUE(buttonOffWhileShown);
    // Once the dialog has closed, the button is enabled again and the form is no longer busy.
    EXPECT_TRUE(form->btnPrintLok->isEnabled());
    EXPECT_FALSE(form->Busy());

    // The list cannot be read: the operator is told, and the button works again.
    dialogs.ClearAsked();
    // Renaming the reporters table makes reading the list fail.
    site.Db().connection().exec(QStringLiteral("ALTER TABLE \"MELDERS\" RENAME TO \"MELDERS_weg\""));
    form->btnPrintLok->click();
    ASSERT_EQ(dialogs.Asked().size(), 1);
    // The failure is reported as a message box instead of the list.
    EXPECT_EQ(dialogs.Asked().at(0).kind, TDlgKind::Message);
    EXPECT_TRUE(form->btnPrintLok->isEnabled());
    EXPECT_FALSE(form->Busy());
}

// The list through a print queue of its own: the console's preview prints it on a queue of a private
// scheduler, chosen in the printer dialog as an operator does, and the queue's PDF reads back with
// a sheet per location, the block above its alarm lines, the values in words.
TEST_F(LocationPrintFormTest, ThePrintedListGoesThroughAPrintQueueAndReadsBack)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Needs both a CUPS scheduler and pdftotext; otherwise the test is skipped.
    if (!CupsScheduler::Available() || pdftotext.isEmpty())
        GTEST_SKIP() << "cupsd or pdftotext is not installed (scripts/deps installs them)";
    CupsScheduler cups;
    // The private scheduler gets a single queue that writes its jobs as PDF files.
    cups.AddPdfQueue(QStringLiteral("kuvpdf"));
    ASSERT_TRUE(cups.Start()) << cups.Error().toStdString();
    site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 8},
                               {Tbl::Lokatie::Naam, "Stuw"},
                               {Tbl::Lokatie::Plaats, "Nieuwkoop"},
                               {Tbl::Lokatie::TypeMelder, 1}});
    // Alarm 2 has alarm type 3 and is at rest, so its line should show text 477 and text 495 in
    // the console's language.
    site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 8},
                             {Tbl::Alarm::Alarmcode, 2},
                             {Tbl::Alarm::Omschrijving, "Deur"},
                             {Tbl::Alarm::AlarmType, 3},
                             {Tbl::Alarm::status_rust, 1}});
    site.Insert<Tbl::Alarm>(
        {{Tbl::Alarm::Lokatiecode, 8}, {Tbl::Alarm::Alarmcode, 5}, {Tbl::Alarm::Omschrijving, "Brand"}});

    // Registers the console's own preview, so the dialog that opens is a TfrmQRPreview with a
    // print button.
    RegisterPreviewClass(std::make_unique<TQRMDIPreviewInterface>(*dm));
    int queues = 0;
    // The outer answer handles the preview by clicking print. The inner answer handles the printer
    // dialog that this click opens and selects the kuvpdf queue. Any other dialog is rejected.
    dialogs.AnswerDialog([&](QDialog *d) {
        auto *preview = qobject_cast<TfrmQRPreview *>(d);
        if (!preview)
            return int(QDialog::Rejected);
        dialogs.AnswerDialog([&](QDialog *p) {
            auto *select = qobject_cast<TfrmSelectPrinter *>(p);
            if (!select)
                return int(QDialog::Rejected);
            // Records how many queues the printer dialog offers before it picks one.
            queues = select->cbPrinter->count();
            select->cbPrinter->setCurrentIndex(select->cbPrinter->findText(QStringLiteral("kuvpdf")));
            return int(QDialog::Accepted);
        });
        preview->btnPrint->click();
        return int(QDialog::Accepted);
    });
    form->btnPrintLok->click();
    UnregisterPreviewClass();
    // Exactly two dialogs opened: a third would be an error message.
    ASSERT_EQ(dialogs.Asked().size(), 2) << "the preview and the printer dialog, and no message";
    EXPECT_EQ(queues, 1) << "the printer dialog lists the private scheduler's queue";

    // The queue writes the job while the scheduler runs it; it is whole once its trailer is there.
    QByteArray pdf;
    // Allows up to 20 seconds for the job to be written.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && !pdf.trimmed().endsWith("%%EOF"))
        pdf = cups.WaitForOutput(QStringLiteral("kuvpdf"), int(pdf.size()) + 1, 1000);
    ASSERT_TRUE(pdf.startsWith("%PDF") && pdf.trimmed().endsWith("%%EOF")) << pdf.left(40).toStdString();
    QProcess text;
    text.start(pdftotext, {QStringLiteral("-layout"), cups.OutputFile(QStringLiteral("kuvpdf")), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    const QStringList sheets = read.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), 2) << "a sheet per location\n" << read.toStdString();

    TTaal &taal = dm->Taal();
    // Builds a pattern that matches the given cells in order, separated by whitespace. Each cell
    // is escaped, so its text is matched literally.
    const auto line = [](std::initializer_list<QString> cells) {
        QStringList escaped;
        for (const QString &c : cells)
            escaped << QRegularExpression::escape(c);
        return QRegularExpression(escaped.join(QStringLiteral("\\s+")));
    };
    EXPECT_TRUE(sheets.at(0).contains(taal.TaalTekst(TLocationPrints::kTextTitle))) << read.toStdString();
    EXPECT_TRUE(sheets.at(0).contains(line({QStringLiteral("3"), QStringLiteral("Gemaal"), QStringLiteral("Kiezer")})))
        << read.toStdString();
    EXPECT_TRUE(sheets.at(0).contains(line({QStringLiteral("1"), QStringLiteral("Pomp")}))) << read.toStdString();
    EXPECT_FALSE(sheets.at(0).contains(QStringLiteral("Stuw")));
    EXPECT_TRUE(sheets.at(1).contains(line({QStringLiteral("8"), QStringLiteral("Stuw"), QStringLiteral("Kiezer")})))
        << read.toStdString();
    EXPECT_TRUE(sheets.at(1).contains(QStringLiteral("Nieuwkoop"))) << "the block's place line";
    EXPECT_TRUE(sheets.at(1).contains(line({QStringLiteral("2"), QStringLiteral("Deur"), taal.TaalTekst(477)})))
        << read.toStdString();
    EXPECT_TRUE(sheets.at(1).contains(taal.TaalTekst(495))) << "a status at rest in words";
    EXPECT_TRUE(sheets.at(1).contains(line({QStringLiteral("5"), QStringLiteral("Brand")}))) << read.toStdString();
    // On the second sheet the block's name comes before its first alarm line.
    EXPECT_TRUE(sheets.at(1).indexOf(QStringLiteral("Stuw")) < sheets.at(1).indexOf(QStringLiteral("Deur")));
    // The button is usable again after printing through the queue.
    EXPECT_TRUE(form->btnPrintLok->isEnabled());
}

} // namespace
