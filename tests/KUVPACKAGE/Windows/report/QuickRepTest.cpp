#include "report/QuickRep.h"
#include "PictureTexts.h"
#include "QtPrinters.h"
#include "report/QRExport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QTemporaryDir>

namespace {

// A list of numbered rows "R1".."Rn" in the field NAAM, and GROEP: the row number divided by `perGroup`.
QList<TQRRow> Rows(int count, int perGroup = 1000)
{
    QList<TQRRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.append(TQRRow{{QStringLiteral("Naam"), QStringLiteral("R%1").arg(i)},
                           {QStringLiteral("Groep"), QStringLiteral("G%1").arg((i - 1) / perGroup + 1)}});
    return rows;
}

void TwoColumns(TQuickRep &report)
{
    report.SetTitle(QStringLiteral("The list"));
    report.AddColumn(QStringLiteral("Groep"), QString(), 100);
    report.AddColumn(QStringLiteral("Naam"), QStringLiteral("Name"), 200);
}

QStringList RowsOn(const TQRPage &page)
{
    QStringList rows;
    for (const QString &t : PictureTexts(page))
        if (t.startsWith(QLatin1Char('R')))
            rows.append(t);
    return rows;
}

QStringList Numbered(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(QStringLiteral("R%1").arg(i));
    return list;
}

} // namespace

// A4 upright: the first page holds the title, the column header and 48 rows of 20 units, the next
// pages the column header and 50 rows, each page its number at the foot.
TEST(QuickRep, RowsHeadersAndPageNumbersPerPage)
{
    TQuickRep report;
    TwoColumns(report);
    report.SetRows(Rows(120));
    const QList<TQRPage> pages = report.Prepare();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(report.PageCount(), 3);
    EXPECT_EQ(RowsOn(pages[0]), Numbered(1, 48));
    EXPECT_EQ(RowsOn(pages[1]), Numbered(49, 98));
    EXPECT_EQ(RowsOn(pages[2]), Numbered(99, 120));
    for (int i = 0; i < 3; ++i) {
        const QStringList texts = PictureTexts(pages[i]);
        EXPECT_EQ(texts.count(QStringLiteral("The list")), i == 0 ? 1 : 0) << "page " << i + 1;
        EXPECT_EQ(texts.count(QStringLiteral("Name")), 1) << "page " << i + 1;
        EXPECT_EQ(texts.last(), QString::number(i + 1)) << "the page number closes the page";
    }
}

TEST(QuickRep, AnEmptyListIsOnePageWithItsTitle)
{
    TQuickRep report;
    TwoColumns(report);
    const QList<TQRPage> pages = report.Prepare();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(PictureTexts(pages[0]),
              (QStringList{QStringLiteral("The list"), QStringLiteral("Name"), QStringLiteral("1")}));
}

// The band hook leaves bands out page by page; the summary follows the last row.
TEST(QuickRep, BandHookAndSummary)
{
    TQuickRep report;
    TwoColumns(report);
    report.SetSummary(QStringLiteral("End of list"));
    report.SetRows(Rows(60));
    QList<std::tuple<TQRBandType, int, bool>> asked;
    report.SetBandHook([&asked](TQRBandType band, int page, bool exporting) {
        asked.append({band, page, exporting});
        return !(band == TQRBandType::ColumnHeader && page > 1) && band != TQRBandType::Title;
    });
    const QList<TQRPage> pages = report.Prepare();
    ASSERT_EQ(pages.size(), 2);
    const QStringList first = PictureTexts(pages[0]);
    const QStringList second = PictureTexts(pages[1]);
    EXPECT_FALSE(first.contains(QStringLiteral("The list")));
    EXPECT_TRUE(first.contains(QStringLiteral("Name")));
    EXPECT_FALSE(second.contains(QStringLiteral("Name")));
    // Without the title the first page takes 50 rows; the second the other 10 and the summary.
    EXPECT_EQ(RowsOn(pages[0]).size(), 50);
    EXPECT_EQ(second.mid(second.size() - 2), (QStringList{QStringLiteral("End of list"), QStringLiteral("2")}));
    EXPECT_TRUE(asked.contains(std::make_tuple(TQRBandType::PageFooter, 2, false)));
}

// The before-print hook of the group list and the location list: a block starts a new page, a line
// above the row carries the group, fields of width 0 do not print, a row may be left out.
TEST(QuickRep, BeforePrintShapesTheDetailBand)
{
    TQuickRep report;
    TwoColumns(report);
    report.SetRows(Rows(6, 3));
    QString last;
    report.SetBeforePrintHook([&last](TQRDetailBand &band, const TQRRow &row, bool) {
        const QString group = row.value(QStringLiteral("Groep")).toString();
        if (row.value(QStringLiteral("Naam")) == QStringLiteral("R5"))
            return false;
        TQRField *g = band.Field(QStringLiteral("GROEP"));
        TQRField *n = band.Field(QStringLiteral("[Naam]"));
        if (group != last) {
            band.forceNewPage = true;
            g->width = 100;
            n->top = TQuickRep::kLineHeight;
            band.height = 2 * TQuickRep::kLineHeight;
        } else {
            g->width = 0;
            n->top = 0;
            band.height = TQuickRep::kLineHeight;
        }
        last = group;
        return true;
    });
    const QList<TQRPage> pages = report.Prepare();
    ASSERT_EQ(pages.size(), 2);
    const QStringList body1 = PictureTexts(pages[0]).mid(2); // after title and header
    const QStringList body2 = PictureTexts(pages[1]).mid(1); // after the header
    EXPECT_EQ(body1,
              (QStringList{QStringLiteral("G1"), QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3"),
                           QStringLiteral("1")}));
    EXPECT_EQ(body2,
              (QStringList{QStringLiteral("G2"), QStringLiteral("R4"), QStringLiteral("R6"), QStringLiteral("2")}));
    // The design is kept: a second run starts from the fields as they were made.
    EXPECT_EQ(report.DetailBand().Field(QStringLiteral("Naam"))->top, 0);
    EXPECT_EQ(report.DetailBand().height, TQuickRep::kLineHeight);
}

TEST(QuickRep, ValueHookSeesTheUpperCasedExpressionTheRowAndTheExport)
{
    TQuickRep report;
    TwoColumns(report);
    report.SetRows(Rows(2));
    QStringList seen;
    report.SetValueHook([&seen](const QString &expr, const TQRRow &row, bool exporting, QString &text) {
        seen.append(expr + (exporting ? QStringLiteral(" export") : QStringLiteral(" print")));
        if (expr == QStringLiteral("[NAAM]"))
            text = row.value(QStringLiteral("Groep")).toString() + QLatin1Char('/') + text;
    });
    const QList<TQRPage> pages = report.Prepare();
    EXPECT_EQ(RowsOn(pages[0]), QStringList()) << "the hook's text is printed in place of the value";
    EXPECT_TRUE(PictureTexts(pages[0]).contains(QStringLiteral("G1/R2")));
    EXPECT_EQ(seen.mid(0, 2), (QStringList{QStringLiteral("[GROEP] print"), QStringLiteral("[NAAM] print")}));
    seen.clear();
    const QString csv = report.ExportText(TQRCSVFilter());
    EXPECT_EQ(csv, QStringLiteral(";Name\r\nG1;G1/R1\r\nG1;G1/R2\r\n"));
    EXPECT_EQ(seen.count(QStringLiteral("[NAAM] export")), 2);
}

// An export leaves out the title, the page footers and the summary, and has one header line
// however many pages the list has.
TEST(QuickRep, ExportsFollowTheExportRules)
{
    TQuickRep report;
    TwoColumns(report);
    report.SetSummary(QStringLiteral("End of list"));
    report.SetRows(Rows(120));
    const QString csv = report.ExportText(TQRCSVFilter());
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 121);
    EXPECT_EQ(lines.first(), QStringLiteral(";Name"));
    EXPECT_EQ(lines.last(), QStringLiteral("G1;R120"));
    EXPECT_FALSE(csv.contains(QStringLiteral("The list")));
    EXPECT_FALSE(csv.contains(QStringLiteral("End of list")));

    const QString text = report.ExportText(TQRTextFilter());
    // Each column at its place: 105 units at 7 to the character.
    const QString expected =
        QString(15, u' ') + QStringLiteral("Name\nG1") + QString(13, u' ') + QStringLiteral("R1\n");
    EXPECT_TRUE(text.startsWith(expected)) << text.left(60).toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Name")), 1);

    const QString html = report.ExportText(TQRHTMLFilter());
    EXPECT_EQ(html.count(QStringLiteral("<th>")), 2);
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 121);
    EXPECT_FALSE(html.contains(QStringLiteral("The list")));
}

// The band hook's answer for the first page's column header decides the header line.
TEST(QuickRep, ExportWithoutColumnHeaderAndWithTwoLineRows)
{
    TQuickRep report;
    TwoColumns(report);
    report.SetRows(Rows(3, 2));
    QList<std::pair<int, bool>> headerAsked;
    report.SetBandHook([&headerAsked](TQRBandType band, int page, bool exporting) {
        if (band == TQRBandType::ColumnHeader)
            headerAsked.append({page, exporting});
        return !exporting;
    });
    QString last;
    report.SetBeforePrintHook([&last](TQRDetailBand &band, const TQRRow &row, bool) {
        const QString group = row.value(QStringLiteral("Groep")).toString();
        band.Field(QStringLiteral("Naam"))->top = group != last ? TQuickRep::kLineHeight : 0;
        band.Field(QStringLiteral("Groep"))->width = group != last ? 100 : 0;
        last = group;
        return true;
    });
    EXPECT_EQ(report.ExportText(TQRCSVFilter()), QStringLiteral("G1;\r\n;R1\r\n;R2\r\nG2;\r\n;R3\r\n"));
    EXPECT_EQ(headerAsked, (QList<std::pair<int, bool>>{{1, true}}));
}

TEST(QuickRep, ExportCellsAreQuotedAndEscaped)
{
    TQuickRep report;
    report.AddColumn(QStringLiteral("Naam"), QStringLiteral("Name"), 200);
    report.SetRows({TQRRow{{QStringLiteral("Naam"), QStringLiteral("a;b \"c\" <d>")}}});
    EXPECT_EQ(report.ExportText(TQRCSVFilter()), QStringLiteral("Name\r\n\"a;b \"\"c\"\" <d>\"\r\n"));
    EXPECT_TRUE(report.ExportText(TQRHTMLFilter()).contains(QStringLiteral("<td>a;b &quot;c&quot; &lt;d&gt;</td>")));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.csv"));
    ASSERT_TRUE(report.ExportToFile(TQRCSVFilter(), file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), report.ExportText(TQRCSVFilter()));
    EXPECT_FALSE(report.ExportToFile(TQRCSVFilter(), dir.filePath(QStringLiteral("no/such/folder/list.csv"))));
}

// Column headers print bold unless switched off; a detail field prints bold when it is made so.
TEST(QuickRep, BoldHeadersAndFields)
{
    TQuickRep report;
    TwoColumns(report);
    report.SetRows(Rows(1));
    report.DetailBand().Field(QStringLiteral("Groep"))->bold = true;
    const QStringList bold = PictureTexts(report.Prepare().first(), true);
    EXPECT_EQ(bold, (QStringList{QStringLiteral("The list"), QStringLiteral("Name"), QStringLiteral("G1")}));
    report.SetHeadersBold(false);
    report.AddHeader(QStringLiteral("Later"), 400, 100);
    const QStringList plain = PictureTexts(report.Prepare().first(), true);
    EXPECT_EQ(plain, (QStringList{QStringLiteral("The list"), QStringLiteral("G1")}));
    report.Headers().last().bold = true;
    EXPECT_EQ(PictureTexts(report.Prepare().first(), true),
              (QStringList{QStringLiteral("The list"), QStringLiteral("Later"), QStringLiteral("G1")}));
}

// Fields on separate lines may start at the same place; a header named for one of them stands over
// that one column of an export, not over every field that starts there.
TEST(QuickRep, AHeaderNamedForAFieldHeadsOnlyItsColumn)
{
    TQuickRep report;
    report.AddColumn(QStringLiteral("Block"), QString(), 100, Qt::AlignLeft, 0);
    report.AddColumn(QStringLiteral("Line"), QString(), 100, Qt::AlignLeft, 0);
    report.AddHeader(QStringLiteral("Over line"), 0, 100, Qt::AlignLeft, QStringLiteral("line"));
    report.AddHeader(QStringLiteral("By place"), 200, 50);
    report.AddColumn(QStringLiteral("Third"), QString(), 50, Qt::AlignLeft, 200);
    report.SetRows({{{QStringLiteral("Block"), "b"}, {QStringLiteral("Line"), "l"}, {QStringLiteral("Third"), "t"}}});
    EXPECT_EQ(report.ExportData().headers,
              (QStringList{QString(), QStringLiteral("Over line"), QStringLiteral("By place")}));
    EXPECT_EQ(PictureTexts(report.Prepare().first()).mid(0, 2),
              (QStringList{QStringLiteral("Over line"), QStringLiteral("By place")}))
        << "printed where it stands";
}

TEST(QuickRep, LandscapeTurnsThePage)
{
    TQuickRep report;
    TwoColumns(report);
    report.SetLandscape(true);
    report.SetRows(Rows(40));
    const QList<TQRPage> pages = report.Prepare();
    ASSERT_EQ(pages.size(), 2);
    // The header's rule runs to the right margin of the wide page, the page number stands above the
    // bottom margin of the low one.
    const TQRPage &first = pages[0];
    const auto rule = std::find_if(first.Items().cbegin(), first.Items().cend(),
                                   [](const TQRPageItem &i) { return i.kind == TQRPageItem::Lines; });
    ASSERT_NE(rule, first.Items().cend());
    EXPECT_EQ(rule->shape->points.last().x(), TQuickRep::kPageHeight - TQuickRep::kMargin);
    const TQRPageItem &number = first.Items().last();
    ASSERT_EQ(number.text, QStringLiteral("1"));
    EXPECT_GT(number.at.y(), TQuickRep::kPageWidth - TQuickRep::kMargin - TQuickRep::kLineHeight);
    EXPECT_LT(number.at.y(), TQuickRep::kPageWidth - TQuickRep::kMargin);
    // 794 high: the first page takes (794 - 38 - 20 - 38 - 40 - 25) / 20 = 31 rows.
    EXPECT_EQ(RowsOn(pages[0]).size(), 31);
}

// A field finds its value in a row whatever the case of either name, on paper and in an export;
// of two names in a row that differ only in case the later one counts; a field the row lacks
// prints empty.
TEST(QuickRep, AFieldFindsItsValueInAnyCase)
{
    TQuickRep report;
    report.AddColumn(QStringLiteral("NAAM"), QString(), 100);
    report.AddColumn(QStringLiteral("groep"), QString(), 100);
    report.AddColumn(QStringLiteral("Code"), QString(), 100);
    report.AddColumn(QStringLiteral("Plaats"), QString(), 100);
    report.SetRows({TQRRow{{QStringLiteral("Naam"), QStringLiteral("Gemaal")},
                           {QStringLiteral("GROEP"), QStringLiteral("Noord")},
                           {QStringLiteral("CODE"), QStringLiteral("first")},
                           {QStringLiteral("code"), QStringLiteral("second")}},
                    TQRRow{{QStringLiteral("naam"), QStringLiteral("Stuw")}}});
    report.SetBandHook([](TQRBandType, int, bool) { return false; });
    const QList<TQRPage> pages = report.Prepare();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(PictureTexts(pages[0]),
              (QStringList{QStringLiteral("Gemaal"), QStringLiteral("Noord"), QStringLiteral("second"),
                           QStringLiteral("Stuw")}));
    const TQRExportData data = report.ExportData();
    EXPECT_EQ(
        data.lines,
        (QList<QStringList>{{QStringLiteral("Gemaal"), QStringLiteral("Noord"), QStringLiteral("second"), QString()},
                            {QStringLiteral("Stuw"), QString(), QString(), QString()}}));
}
