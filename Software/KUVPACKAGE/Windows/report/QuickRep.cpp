#include "QuickRep.h"

#include "QRPreview.h"
#include "QRPrinter.h"

#include <QApplication>
#include <QHash>
#include <QHashFunctions>
#include <QPainter>
#include <QProgressDialog>
#include <QVarLengthArray>

#include <algorithm>
#include <map>

namespace {

constexpr int kColumnGap = 5;
constexpr int kTitleHeight = 40;
constexpr int kTitlePixels = 18;
constexpr int kTextPixels = 12;
// From this many rows on, the layout before a modal preview takes long enough (about a second per
// 500 pages) that the operator is shown it being made.
constexpr int kRowsShowingProgress = 500;

QString Bracketed(const QString &name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

// A row's values under their upper-cased field names, in the row's order, so that an expression
// finds its field in any case; of two names that differ only in case, the later one counts.
using TUpperRow = QVarLengthArray<std::pair<QString, const QVariant *>, 32>;

// A text box as the painter lays it out: its runs and their clips, from the box's top left.
struct TPlacedKey {
    int font;
    int flags;
    QSize size;
    int left; // centred text only
    QString text;
    bool operator==(const TPlacedKey &o) const
    {
        return font == o.font && flags == o.flags && size == o.size && left == o.left && text == o.text;
    }
};

size_t qHash(const TPlacedKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.font, k.flags, k.size.width(), k.size.height(), k.left, k.text);
}

// The painter places a text on the page's grid of 1/64 unit, rounding the box's place plus the
// text's offset in it away from 0. That is the same for every box on the page as long as the sum
// stays above 0, so a box is laid out at a place far in (and moved from there) - except centred
// text, whose offset is half a grid step now and then and rounds with the box's own left: it is
// laid out at its own left.
constexpr int kLayoutOrigin = 1024;

struct TPlacedRun {
    QPointF at;
    QString text;
    QRectF clip;
};

} // namespace

QString TQRField::FieldName() const
{
    QString name = expression.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    return name;
}

TQRField *TQRDetailBand::Field(const QString &nameOrExpression)
{
    const QString wanted = nameOrExpression.startsWith(QLatin1Char('[')) ? nameOrExpression.toUpper()
                                                                         : Bracketed(nameOrExpression).toUpper();
    for (TQRField &f : fields)
        if (f.expression.toUpper() == wanted)
            return &f;
    return nullptr;
}

// One run over the rows: into pages, or into the records of an export.
class TQRLayout {
public:
    TQRLayout(TQuickRep &report, bool exporting)
        : m_report(report), m_exporting(exporting),
          m_band(report.m_detail), m_fonts{TQuickRep::ReportFont(false), TQuickRep::ReportFont(true), TitleFont()}
    {
        const bool landscape = report.m_landscape;
        m_pageSize = landscape ? QSize(TQuickRep::kPageHeight, TQuickRep::kPageWidth)
                               : QSize(TQuickRep::kPageWidth, TQuickRep::kPageHeight);
    }

    QSize PageSize() const { return m_pageSize; }

    // Lays every row out into pages; `progress` hears the share of rows done.
    QList<TQRPage> Pages(const std::function<void(const TQRPage &, int)> &pageDone)
    {
        m_pageDone = pageDone;
        const QList<TQRRow> &rows = m_report.m_rows;
        StartPage();
        for (int i = 0; i < rows.size(); ++i) {
            PutRow(rows.at(i));
            m_percent = int((i + 1) * 100LL / rows.size());
        }
        PutSummary();
        EndPage();
        return m_pages;
    }

    TQRExportData Records()
    {
        TQRExportData data;
        const QList<TQRField> &design = m_report.m_detail.fields;
        std::map<QString, int> column;
        for (int i = 0; i < design.size(); ++i) {
            data.columnLefts.append(design.at(i).left);
            column.emplace(design.at(i).expression.toUpper(), i);
        }
        if (m_report.BandPrints(TQRBandType::ColumnHeader, 1, true))
            data.headers = HeaderCells(design);
        for (const TQRRow &row : m_report.m_rows) {
            if (!Before(row))
                continue;
            const TUpperRow upper = UpperRow(row);
            std::map<int, QStringList> lines; // by top
            for (const TQRField &f : std::as_const(m_band.fields)) {
                const auto col = column.find(f.expression.toUpper());
                if (f.width <= 0 || col == column.end())
                    continue;
                auto line = lines.find(f.top);
                if (line == lines.end())
                    line = lines.emplace(f.top, QStringList(design.size(), QString())).first;
                line->second[col->second] = Text(f, row, upper);
            }
            for (auto &[top, cells] : lines)
                data.lines.append(cells);
        }
        return data;
    }

private:
    QStringList HeaderCells(const QList<TQRField> &design) const
    {
        QStringList cells;
        for (const TQRField &f : design) {
            QString caption;
            for (const TQRField &h : m_report.m_headers)
                if (h.width > 0 &&
                    (h.expression.isEmpty() ? h.left == f.left
                                            : h.expression.compare(f.expression, Qt::CaseInsensitive) == 0)) {
                    caption = h.caption;
                    break;
                }
            cells.append(caption);
        }
        return cells;
    }

    bool Before(const TQRRow &row)
    {
        m_band.forceNewPage = false;
        if (!m_report.m_beforePrint)
            return true;
        return m_report.m_beforePrint(m_band, row, m_exporting);
    }

    // The rows of a list share their field names: each is upper-cased once.
    TUpperRow UpperRow(const TQRRow &row)
    {
        TUpperRow upper;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            auto known = m_upperKeys.constFind(it.key());
            if (known == m_upperKeys.cend())
                known = m_upperKeys.insert(it.key(), it.key().toUpper());
            upper.append({*known, &it.value()});
        }
        return upper;
    }

    static QVariant Value(const TUpperRow &upper, const QString &nameUpper)
    {
        for (auto it = upper.crbegin(); it != upper.crend(); ++it)
            if (it->first == nameUpper)
                return *it->second;
        return {};
    }

    QString Text(const TQRField &f, const TQRRow &row, const TUpperRow &upper)
    {
        // The same few expressions come back on every row: their upper-cased forms are made once.
        auto names = m_upperNames.find(f.expression);
        if (names == m_upperNames.end())
            names = m_upperNames.insert(f.expression, {f.expression.toUpper(), f.FieldName().toUpper()});
        QString text = Value(upper, names->second).toString();
        if (m_report.m_valueHook)
            m_report.m_valueHook(names->first, row, m_exporting, text);
        return text;
    }

    static QFont TitleFont()
    {
        QFont font = TQuickRep::ReportFont(true);
        font.setPixelSize(kTitlePixels);
        return font;
    }

    int Bottom() const
    {
        int bottom = m_pageSize.height() - TQuickRep::kMargin;
        if (FooterPrints())
            bottom -= TQuickRep::kLineHeight;
        return bottom;
    }
    bool FooterPrints() const { return m_report.BandPrints(TQRBandType::PageFooter, m_page, false); }

    void StartPage()
    {
        ++m_page;
        m_pen = m_current.PenIndex(QPen());
        std::fill(std::begin(m_fontIndex), std::end(m_fontIndex), -1);
        m_y = TQuickRep::kMargin;
        m_rowsOnPage = 0;
        if (m_page == 1 && !m_report.m_title.isEmpty() && m_report.BandPrints(TQRBandType::Title, 1, false)) {
            Place(kTitleFont, QRect(TQuickRep::kMargin, m_y, ContentWidth(), kTitleHeight), Qt::AlignCenter,
                  m_report.m_title);
            m_y += kTitleHeight;
        }
        if (!m_report.m_headers.isEmpty() && m_report.BandPrints(TQRBandType::ColumnHeader, m_page, false)) {
            for (const TQRField &h : std::as_const(m_report.m_headers)) {
                if (h.width <= 0)
                    continue;
                DrawText(h.bold, h.left, m_y + h.top, h.width, h.alignment, h.caption);
            }
            m_y += TQuickRep::kLineHeight + kColumnGap;
            m_current.AddLine(m_pen, QLineF(TQuickRep::kMargin, m_y - 3, TQuickRep::kMargin + ContentWidth(), m_y - 3));
        }
    }

    void EndPage()
    {
        if (FooterPrints()) {
            DrawText(false, 0, m_pageSize.height() - TQuickRep::kMargin - TQuickRep::kLineHeight, ContentWidth(),
                     Qt::AlignHCenter, QString::number(m_page));
        }
        m_pages.append(m_current);
        if (m_pageDone)
            m_pageDone(m_current, m_percent);
        m_current = TQRPage();
    }

    void NewPage()
    {
        EndPage();
        StartPage();
    }

    void PutRow(const TQRRow &row)
    {
        if (!Before(row))
            return;
        if (m_rowsOnPage > 0 && (m_band.forceNewPage || m_y + m_band.height > Bottom()))
            NewPage();
        const TUpperRow upper = UpperRow(row);
        for (const TQRField &f : std::as_const(m_band.fields)) {
            if (f.width <= 0)
                continue;
            DrawText(f.bold, f.left, m_y + f.top, f.width, f.alignment, Text(f, row, upper));
        }
        m_y += m_band.height;
        ++m_rowsOnPage;
    }

    void PutSummary()
    {
        if (m_report.m_summary.isEmpty())
            return;
        if (m_y + TQuickRep::kLineHeight > Bottom())
            NewPage();
        DrawText(true, 0, m_y, ContentWidth(), Qt::AlignLeft, m_report.m_summary);
        m_y += TQuickRep::kLineHeight;
    }

    int ContentWidth() const { return m_pageSize.width() - 2 * TQuickRep::kMargin; }

    void DrawText(bool bold, int left, int top, int width, Qt::Alignment alignment, const QString &text)
    {
        Place(bold ? kBoldFont : kNormalFont, QRect(TQuickRep::kMargin + left, top, width, TQuickRep::kLineHeight),
              int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    }

    // Puts a text box on the page as the painter lays it out. A list repeats the same words in the
    // same boxes on every page: each box is laid out once and its runs are reused, moved to the box.
    void Place(int font, const QRect &box, int flags, const QString &text)
    {
        const bool centred = (flags & Qt::AlignHCenter) != 0;
        const TPlacedKey key{font, flags, box.size(), centred ? box.x() : 0, text};
        auto placed = m_placed.constFind(key);
        if (placed == m_placed.cend()) {
            const QPointF origin(centred ? box.x() : kLayoutOrigin, kLayoutOrigin);
            TQRPage scratch;
            QPainter painter(&scratch);
            painter.setFont(m_fonts[font]);
            painter.drawText(QRect(origin.toPoint(), box.size()), flags, text);
            painter.end();
            QList<TPlacedRun> runs;
            for (const TQRPageItem &item : scratch.Items())
                if (item.kind == TQRPageItem::Text)
                    runs.append(
                        {item.at - origin, item.text, item.clip.isNull() ? QRectF() : item.clip.translated(-origin)});
            placed = m_placed.insert(key, runs);
        }
        if (m_fontIndex[font] < 0)
            m_fontIndex[font] = m_current.FontIndex(m_fonts[font]);
        for (const TPlacedRun &run : *placed)
            m_current.AddText(m_fontIndex[font], m_pen, run.at + box.topLeft(), run.text,
                              run.clip.isNull() ? QRectF() : run.clip.translated(box.topLeft()));
    }

    TQuickRep &m_report;
    bool m_exporting;
    TQRDetailBand m_band; // the hooks change this copy; the design stays for the next run
    QSize m_pageSize;
    std::function<void(const TQRPage &, int)> m_pageDone;
    QList<TQRPage> m_pages;
    TQRPage m_current; // the page being laid out
    static constexpr int kNormalFont = 0;
    static constexpr int kBoldFont = 1;
    static constexpr int kTitleFont = 2;
    const QFont m_fonts[3];
    int m_fontIndex[3] = {-1, -1, -1}; // each font's index on the page being laid out
    int m_pen = 0;
    QHash<TPlacedKey, QList<TPlacedRun>> m_placed;
    QHash<QString, std::pair<QString, QString>> m_upperNames; // expression -> its upper case, its field's
    QHash<QString, QString> m_upperKeys; // a row's field name -> its upper case
    int m_page = 0;
    int m_y = 0;
    int m_rowsOnPage = 0;
    int m_percent = 0;
};

TQuickRep::TQuickRep(QObject *parent)
    : QObject(parent), m_filters{std::make_shared<TQRTextFilter>(), std::make_shared<TQRCSVFilter>(),
                                 std::make_shared<TQRHTMLFilter>()}
{ }

TQuickRep::~TQuickRep() = default;

QFont TQuickRep::ReportFont(bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kTextPixels);
    font.setBold(bold);
    return font;
}

void TQuickRep::AddColumn(const QString &field, const QString &header, int width, Qt::Alignment alignment, int left)
{
    if (left < 0) {
        left = 0;
        for (const TQRField &f : std::as_const(m_detail.fields))
            left = std::max(left, f.left + f.width + kColumnGap);
    }
    TQRField f;
    f.expression = Bracketed(field);
    f.left = left;
    f.width = width;
    f.alignment = alignment;
    m_detail.fields.append(f);
    if (!header.isEmpty())
        AddHeader(header, left, width, alignment);
}

void TQuickRep::AddHeader(const QString &caption, int left, int width, Qt::Alignment alignment, const QString &over)
{
    TQRField h;
    h.expression = over.isEmpty() ? QString() : Bracketed(over);
    h.caption = caption;
    h.left = left;
    h.width = width;
    h.alignment = alignment;
    h.bold = m_headersBold;
    m_headers.append(h);
}

void TQuickRep::SetHeadersBold(bool bold)
{
    m_headersBold = bold;
    for (TQRField &h : m_headers)
        h.bold = bold;
}

bool TQuickRep::BandPrints(TQRBandType band, int page, bool exporting) const
{
    if (m_bandHook)
        return m_bandHook(band, page, exporting);
    // Without a hook an export still follows the export rules.
    return !exporting || (band == TQRBandType::ColumnHeader && page == 1);
}

QList<TQRPage> TQuickRep::Prepare()
{
    TQRLayout layout(*this, false);
    QList<TQRPage> pages = layout.Pages({});
    m_pageCount = int(pages.size());
    return pages;
}

TQRExportData TQuickRep::ExportData()
{
    TQRLayout layout(*this, true);
    return layout.Records();
}

QString TQuickRep::ExportText(const TQRExportFilter &filter) { return filter.Write(ExportData()); }

bool TQuickRep::ExportToFile(const TQRExportFilter &filter, const QString &fileName)
{
    return WriteExport(filter, ExportData(), fileName);
}

std::unique_ptr<TQRPrinter> TQuickRep::MakePrinter()
{
    auto printer = std::make_unique<TQRPrinter>(m_printers);
    printer->SetReport(this);
    return printer;
}

// Lays the report out into the printer page by page, so a shown preview follows it.
static void Generate(TQuickRep &report, TQRPrinter &printer, TQRLayout &layout)
{
    printer.BeginReport(report.Title(), layout.PageSize());
    layout.Pages([&printer](const TQRPage &page, int percent) {
        printer.AddPage(page);
        printer.SetProgress(percent);
    });
    printer.SetExport(report.ExportData(), report.ExportFilters());
    printer.SetProgress(100);
    printer.EndReport();
}

void TQuickRep::Preview()
{
    std::unique_ptr<TQRPrinter> printer = MakePrinter();
    TQRPrinter *shown = printer.get();
    QPointer<TQRPrinter> alive(shown);
    CurrentPreview().Show(std::move(printer));
    if (!alive)
        return;
    TQRLayout layout(*this, false);
    Generate(*this, *shown, layout);
    m_pageCount = shown->PageCount();
}

void TQuickRep::PreviewModal()
{
    std::unique_ptr<TQRPrinter> printer = MakePrinter();
    TQRLayout layout(*this, false);
    {
        // A modal preview shows only once the whole report is laid out: a long one shows its
        // progress meanwhile, and the window that asked for it takes no input until then.
        std::unique_ptr<QProgressDialog> progress;
        if (m_rows.size() >= kRowsShowingProgress) {
            progress = std::make_unique<QProgressDialog>(m_title, QString(), 0, 100, QApplication::activeWindow());
            progress->setObjectName(QStringLiteral("ReportProgress"));
            progress->setAccessibleName(m_title);
            progress->setWindowTitle(m_title);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(0);
            progress->setAutoClose(false);
            progress->setValue(0);
            QObject::connect(printer.get(), &TQRPrinter::ProgressChanged, progress.get(), &QProgressDialog::setValue);
        }
        Generate(*this, *printer, layout);
    }
    m_pageCount = printer->PageCount();
    CurrentPreview().ShowModal(std::move(printer));
}

bool TQuickRep::PrintTo(TQRPrinter &printer)
{
    TQRPrintDevice *device = printer.Device();
    if (!device)
        return false;
    TQRLayout layout(*this, false);
    const QList<TQRPage> pages = layout.Pages({});
    m_pageCount = int(pages.size());
    return device->PrintJob(pages, layout.PageSize(), m_title);
}
