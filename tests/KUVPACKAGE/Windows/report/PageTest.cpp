#include "PageInk.h"
#include "report/QRPage.h"
#include "report/QuickRep.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QImage>
#include <QPainter>

#include <functional>
#include <iterator>
#include <optional>
#include <set>

namespace {

QImage White(QSize size, int dpi = 96)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

// The page painted as the preview and the printer paint it.
QImage Painted(const TQRPage &page, QSize size, TQRShapedTexts *shaped = nullptr)
{
    QImage image = White(size);
    QPainter painter(&image);
    page.Paint(painter, 1.0, 1.0, shaped);
    painter.end();
    return image;
}

// The columns of the image that hold a dark pixel: first and last, or (-1, -1).
std::pair<int, int> InkColumns(const QImage &image)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

QByteArray Bytes(const TQRPage &page)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << page;
    return bytes;
}

// The page the bytes hold, or nothing when they hold no whole page.
std::optional<TQRPage> Read(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    TQRPage page;
    in >> page;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return page;
}

struct TBox {
    QRect rect;
    int flags;
    QString text;
};

// Boxes of every alignment, text that fits and text that overflows its box (the painter then
// clips it to the box), one with a character from a second font.
const TBox kBoxes[] = {
    {QRect(10, 10, 120, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Gemaal")},
    {QRect(10, 40, 120, 20), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("1234")},
    {QRect(10, 70, 120, 20), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Pomp")},
    {QRect(10, 100, 35, 20), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Overloop kelder")},
    {QRect(10, 130, 40, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Hoogwater alarm")},
    {QRect(10, 160, 200, 40), Qt::AlignCenter, QStringLiteral("Lijst \u20AC \u00E9 \u4E2D")},
};

} // namespace

// What a painter draws on a page, painted again, is what the painter draws straight onto an image:
// the same glyphs in the same places, an overflowing text cut at its box, through the painter's
// translation; within a clip the painting painter holds, as well.
TEST(ReportPage, APaintedPageShowsWhatThePainterDrew)
{
    const QSize size(300, 260);
    const QRect outer(0, 0, 150, 260);
    for (bool clippedAround : {false, true}) {
        TQRPage page;
        QImage direct = White(size);
        {
            QPainter painter(&direct);
            if (clippedAround)
                painter.setClipRect(outer);
            QPainter recorder(&page);
            for (QPainter *p : {&painter, &recorder}) {
                p->translate(20, 30);
                for (const TBox &box : kBoxes) {
                    for (bool bold : {false, true}) {
                        p->setFont(TQuickRep::ReportFont(bold));
                        p->drawText(box.rect.translated(bold ? 3 : 0, 0), box.flags, box.text);
                    }
                    p->drawLine(0, box.rect.bottom(), 250, box.rect.bottom());
                }
            }
        }
        QImage painted = White(size);
        QPainter painter(&painted);
        if (clippedAround)
            painter.setClipRect(outer);
        page.Paint(painter, 1.0, 1.0);
        EXPECT_EQ(painter.hasClipping(), clippedAround) << "the painter's clip is its own again";
        painter.end();
        EXPECT_EQ(painted, direct) << "clipped around " << clippedAround;
    }
}

// What the painter draws where its clip leaves nothing is not on the page, nor painted.
TEST(ReportPage, NothingUnderAnEmptyClip)
{
    TQRPage page;
    QPainter painter(&page);
    painter.setClipRect(QRect(10, 10, 0, 0));
    painter.drawText(QRect(10, 10, 100, 20), Qt::AlignLeft, QStringLiteral("Gemaal"));
    painter.drawLine(0, 15, 100, 15);
    painter.setClipping(false);
    painter.drawText(QRect(10, 40, 100, 20), Qt::AlignLeft, QStringLiteral("Stuw"));
    painter.end();
    ASSERT_EQ(page.Items().size(), 1);
    EXPECT_EQ(page.Items().first().text, QStringLiteral("Stuw"));
    EXPECT_TRUE(page.Items().first().clip.isNull());
}

// The layout places a word it has placed before exactly where the painter places that box alone,
// whatever the column's place, width and alignment (a centred word that overflows its box lies a
// grid step apart where it runs off the page's left edge).
TEST(ReportPage, RepeatedWordsLieWhereThePainterPutsEachBox)
{
    struct TColumn {
        const char *field;
        int left, width;
        Qt::Alignment alignment;
    };
    const TColumn columns[] = {{"A", 0, 35, Qt::AlignRight},     {"B", 40, 60, Qt::AlignLeft},
                               {"C", 105, 60, Qt::AlignHCenter}, {"D", 170, 35, Qt::AlignLeft},
                               {"E", 214, 60, Qt::AlignHCenter}, {"F", 0, 10, Qt::AlignHCenter},
                               {"G", 400, 10, Qt::AlignHCenter}};
    const QStringList words = {QStringLiteral("7"),
                               QStringLiteral("Pomp"),
                               QStringLiteral("Overloop kelder"),
                               QStringLiteral("\u20AC 12"),
                               QStringLiteral("Hoogwater alarm gemaal Noord"),
                               QStringLiteral("Storing frequentieregelaar pomp 2"),
                               QStringLiteral("Spanningsuitval hoofdverdeler")};
    TQuickRep report;
    for (const TColumn &c : columns)
        report.AddColumn(QLatin1String(c.field), QString(), c.width, c.alignment, c.left);
    QList<TQRRow> rows;
    for (int r = 0; r < 14; ++r) {
        TQRRow row;
        for (int c = 0; c < int(std::size(columns)); ++c)
            row.insert(QLatin1String(columns[c].field), words.at((r + c) % words.size()));
        rows.append(row);
    }
    report.SetRows(rows);
    report.SetBandHook([](TQRBandType, int, bool) { return false; }); // the rows alone
    const QList<TQRPage> pages = report.Prepare();
    ASSERT_EQ(pages.size(), 1);

    TQRPage expected;
    QPainter painter(&expected);
    painter.setFont(TQuickRep::ReportFont());
    for (int r = 0; r < rows.size(); ++r)
        for (const TColumn &c : columns)
            painter.drawText(QRect(TQuickRep::kMargin + c.left, TQuickRep::kMargin + r * TQuickRep::kLineHeight,
                                   c.width, TQuickRep::kLineHeight),
                             int(c.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                             rows.at(r).value(QLatin1String(c.field)).toString());
    painter.end();

    const QList<TQRPageItem> &laid = pages.first().Items();
    ASSERT_EQ(laid.size(), expected.Items().size());
    for (qsizetype i = 0; i < laid.size(); ++i) {
        const TQRPageItem &want = expected.Items().at(i);
        EXPECT_EQ(laid.at(i).text, want.text) << i;
        EXPECT_EQ(laid.at(i).at, want.at) << i << " " << want.text.toStdString();
        EXPECT_EQ(laid.at(i).clip, want.clip) << i << " " << want.text.toStdString();
        EXPECT_EQ(pages.first().Fonts().at(laid.at(i).font), TQuickRep::ReportFont());
    }
}

// A job's pages share their shaped words; a word in bold and the same word plain stay apart.
TEST(ReportPage, SharedShapesKeepEachFont)
{
    const QSize size(300, 80);
    QList<TQRPage> pages;
    QList<QImage> direct;
    for (bool bold : {true, false, true}) {
        QImage image = White(size);
        TQRPage page;
        for (QPaintDevice *device : {static_cast<QPaintDevice *>(&image), static_cast<QPaintDevice *>(&page)}) {
            QPainter painter(device);
            painter.setFont(TQuickRep::ReportFont(bold));
            painter.drawText(QRect(5, 5, 280, 20), Qt::AlignLeft, QStringLiteral("Storing gemaal Noord"));
            painter.setFont(TQuickRep::ReportFont(!bold));
            painter.drawText(QRect(5, 40, 280, 20), Qt::AlignLeft, QStringLiteral("Storing gemaal Noord"));
        }
        pages.append(page);
        direct.append(image);
    }
    TQRShapedTexts shaped;
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(Painted(pages.at(i), size, &shaped), direct.at(i)) << "page " << i + 1;
}

// A report unit is the same on any device, for a font in pixels and a font in points alike: text
// painted at three times the resolution and three times the scale is three times as wide in dots.
TEST(ReportPage, TextKeepsItsSizeOnAnyResolution)
{
    QFont points(QStringLiteral("DejaVu Sans"));
    points.setPointSize(9);
    for (const QFont &font : {TQuickRep::ReportFont(), points}) {
        TQRPage page;
        QPainter recorder(&page);
        recorder.setFont(font);
        recorder.drawText(QRect(10, 10, 200, 20), Qt::AlignLeft, QStringLiteral("MMMMMMMM"));
        recorder.end();
        std::pair<int, int> ink[2];
        int i = 0;
        for (int dpi : {96, 288}) {
            const qreal scale = dpi / 96.0;
            QImage image = White(QSize(qRound(300 * scale), qRound(60 * scale)), dpi);
            QPainter painter(&image);
            page.Paint(painter, scale, scale);
            painter.end();
            ink[i++] = InkColumns(image);
        }
        ASSERT_GE(ink[0].first, 0) << font.toString().toStdString();
        const int at96 = ink[0].second - ink[0].first;
        const int at288 = ink[1].second - ink[1].first;
        EXPECT_NEAR(at288, 3 * at96, 6) << font.toString().toStdString();
        EXPECT_NEAR(ink[1].first, 3 * ink[0].first, 3) << font.toString().toStdString();
    }
}

// A page written and read back is the same page: every kind of item, its fonts, pens and clips.
TEST(ReportPage, BytesReadBackTheSamePage)
{
    TQRPage page;
    QPainter painter(&page);
    painter.setFont(TQuickRep::ReportFont(true));
    painter.drawText(QRect(10, 10, 30, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Te lange tekst"));
    painter.setFont(TQuickRep::ReportFont());
    painter.setPen(QPen(Qt::red, 2));
    painter.drawText(QPointF(10, 50), QStringLiteral("Rood"));
    painter.drawLine(QLineF(0, 60, 200, 60));
    painter.fillRect(QRect(20, 70, 30, 10), Qt::blue);
    painter.drawPolyline(QPolygonF({QPointF(0, 90), QPointF(50, 95), QPointF(100, 90)}));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    painter.drawImage(QRectF(100, 100, 8, 8), picture);
    painter.end();
    std::set<TQRPageItem::Kind> kinds;
    for (const TQRPageItem &item : page.Items())
        kinds.insert(item.kind);
    ASSERT_EQ(kinds.size(), 5u) << "text, lines, a polygon, a polyline and an image";

    const std::optional<TQRPage> read = Read(Bytes(page));
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == page);
    EXPECT_EQ(Painted(*read, QSize(200, 200)), Painted(page, QSize(200, 200)));
}

// Bytes that hold no whole page leave the stream failed, never a page pointing past its tables.
TEST(ReportPage, DamagedBytesReadAsNoPage)
{
    TQRPage whole;
    whole.AddText(whole.FontIndex(TQuickRep::ReportFont()), whole.PenIndex(QPen()), QPointF(10, 20),
                  QStringLiteral("Gemaal"));
    whole.AddLine(0, QLineF(0, 30, 100, 30));
    const QByteArray bytes = Bytes(whole);
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(Read(bytes.left(cut))) << "cut at " << cut;

    struct TCase {
        const char *what;
        std::function<void(TQRPage &)> make;
    };
    const TCase cases[] = {
        {"a font past the table",
         [](TQRPage &p) { p.AddText(3, p.PenIndex(QPen()), QPointF(1, 1), QStringLiteral("x")); }},
        {"a pen past the table",
         [](TQRPage &p) { p.AddText(p.FontIndex(QFont()), 2, QPointF(1, 1), QStringLiteral("x")); }},
        {"a line without its end",
         [](TQRPage &p) {
             TQRPageItem item;
             item.kind = TQRPageItem::Lines;
             item.pen = p.PenIndex(QPen());
             auto shape = std::make_shared<TQRPageShape>();
             shape->points << QPointF(0, 0) << QPointF(1, 1) << QPointF(2, 2);
             item.shape = shape;
             p.AddItem(item);
         }},
        {"an item of no known kind",
         [](TQRPage &p) {
             TQRPageItem item;
             item.kind = TQRPageItem::Kind(TQRPageItem::Image + 1);
             item.pen = p.PenIndex(QPen());
             p.AddItem(item);
         }},
    };
    for (const TCase &c : cases) {
        TQRPage damaged;
        c.make(damaged);
        EXPECT_FALSE(Read(Bytes(damaged))) << c.what;
    }
}
