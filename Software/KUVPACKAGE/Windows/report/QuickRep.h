#pragma once
// Our own small report layer: a list report over data rows, laid out once into A4 pages of
// positioned text runs and lines (TQRPage), shown through the registered preview, printed on a
// QPrinter, saved as page files and exported from its data rows as plain text, CSV or HTML.
//
// A list report has five bands: the title (first page only), the column header (every page), the
// detail band (once per data row), the page footer (every page, the page number) and the summary
// (after the last row, when it has a text). The detail band holds one field per column; a field
// prints the value of its expression "[FIELD]" in the current row. Three hooks let the caller shape
// the list while it is laid out:
// - the value hook changes the printed text of a detail field (it sees the upper-cased expression,
//   the row and whether the report is being exported);
// - the before-print hook of the detail band may move or hide fields (width 0), change the band's
//   height, put a line above the row (move the row's own fields one line down), begin a new page,
//   or leave the row out;
// - the band hook decides whether the title, column header and page footer bands print.
// An export leaves the title, the page footers and the summary out, and writes the column headers
// once (when the band hook lets the first page's column header print).
//
// Positions and sizes are in report units: 96 to the inch, like the screen's pixels, so the A4
// page is 794 by 1123 units upright.

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "QRExport.h"
#include "QRPage.h"

class TQRPrinter;
class TQRPrinterList;

enum class TQRBandType { Title, ColumnHeader, Detail, PageFooter, Summary };

// One printed text of a band.
struct TQRField {
    QString expression; // detail fields: "[FIELD]"; labels: empty, or the field an export puts them over
    QString caption; // labels: the text printed
    int left = 0;
    int top = 0;
    int width = 0; // 0: not printed (nor exported)
    Qt::Alignment alignment = Qt::AlignLeft;
    bool bold = false;

    // The field name inside the brackets of the expression.
    QString FieldName() const;
};

// The detail band as the before-print hook sees it: its fields keep what the hook set for the
// rows that follow, as the band's own properties do.
struct TQRDetailBand {
    QList<TQRField> fields;
    int height = 20;
    bool forceNewPage = false; // begin a new page before this row (unless the page is still empty)

    // The field of an expression or a field name (either case); nullptr when there is none.
    TQRField *Field(const QString &nameOrExpression);
};

using TQRRow = QVariantMap;

class TQuickRep : public QObject {
    Q_OBJECT
public:
    using ValueHook =
        std::function<void(const QString &expressionUpper, const TQRRow &row, bool exporting, QString &text)>;
    using BeforePrintHook = std::function<bool(TQRDetailBand &band, const TQRRow &row, bool exporting)>;
    using BandHook = std::function<bool(TQRBandType band, int page, bool exporting)>;

    explicit TQuickRep(QObject *parent = nullptr);
    ~TQuickRep() override;

    // Content.
    void SetTitle(const QString &title) { m_title = title; }
    QString Title() const { return m_title; }
    void SetSummary(const QString &text) { m_summary = text; }
    // A column: a detail field "[field]" and, when the header is not empty, a label over it. Placed
    // after the previous column with a gap of 5 units, or at `left` when that is given (>= 0).
    void AddColumn(const QString &field, const QString &header, int width, Qt::Alignment alignment = Qt::AlignLeft,
                   int left = -1);
    // A column header label of its own (a header over several fields). An export puts it over the
    // column of the field `over` names, else over every field that starts where it starts.
    void AddHeader(const QString &caption, int left, int width, Qt::Alignment alignment = Qt::AlignLeft,
                   const QString &over = {});
    // Bold column headers (the default), for the labels made so far and later.
    void SetHeadersBold(bool bold);
    void SetRows(QList<TQRRow> rows) { m_rows = std::move(rows); }
    const QList<TQRRow> &Rows() const { return m_rows; }
    void SetLandscape(bool landscape) { m_landscape = landscape; }
    bool Landscape() const { return m_landscape; }

    TQRDetailBand &DetailBand() { return m_detail; }
    QList<TQRField> &Headers() { return m_headers; }

    void SetValueHook(ValueHook hook) { m_valueHook = std::move(hook); }
    void SetBeforePrintHook(BeforePrintHook hook) { m_beforePrint = std::move(hook); }
    void SetBandHook(BandHook hook) { m_bandHook = std::move(hook); }

    // The export filters the preview's save dialog offers after the page file; by default plain text,
    // CSV with ";" and HTML.
    void SetExportFilters(QList<std::shared_ptr<TQRExportFilter>> filters) { m_filters = std::move(filters); }
    const QList<std::shared_ptr<TQRExportFilter>> &ExportFilters() const { return m_filters; }
    // The printers the preview offers; by default the system's.
    void SetPrinterList(std::shared_ptr<TQRPrinterList> printers) { m_printers = std::move(printers); }

    // Lays the report out into pages (the hooks run with exporting false).
    QList<TQRPage> Prepare();
    int PageCount() const { return m_pageCount; } // after Prepare, a preview or a print

    // Writes the export of the data rows through the filter (the hooks run with exporting true).
    bool ExportToFile(const TQRExportFilter &filter, const QString &fileName);
    QString ExportText(const TQRExportFilter &filter);
    // What an export writes, as records.
    TQRExportData ExportData();

    // Shows the report in the registered preview (the layer's standard preview while none is
    // registered): Preview returns once the window is shown (the window keeps the pages when the
    // report goes), PreviewModal when it is closed.
    void Preview();
    void PreviewModal();

    // Lays the report out again onto the printer object's chosen printer (the preview's print).
    // False when the printer object has no printer or the printer refused the job.
    bool PrintTo(TQRPrinter &printer);

    static constexpr int kPageWidth = 794;
    static constexpr int kPageHeight = 1123;
    static constexpr int kMargin = 38;
    static constexpr int kLineHeight = 20;
    static QFont ReportFont(bool bold = false);

private:
    friend class TQRLayout;
    std::unique_ptr<TQRPrinter> MakePrinter();
    bool BandPrints(TQRBandType band, int page, bool exporting) const;

    QString m_title;
    QString m_summary;
    QList<TQRField> m_headers;
    TQRDetailBand m_detail;
    bool m_headersBold = true;
    bool m_landscape = false;
    QList<TQRRow> m_rows;
    ValueHook m_valueHook;
    BeforePrintHook m_beforePrint;
    BandHook m_bandHook;
    QList<std::shared_ptr<TQRExportFilter>> m_filters;
    std::shared_ptr<TQRPrinterList> m_printers;
    int m_pageCount = 0;
};
