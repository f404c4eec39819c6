#pragma once
// Exports of a report's data rows: plain text, CSV and HTML. What they write is taken from the
// rows as the report lays them out with exporting set: the column headers once (when the band
// hook lets the first page's column header print), then one record per line of each row (a row
// whose before-print hook put fields on two lines gives two records); no title, no page footers,
// no summary.

#include <QList>
#include <QString>
#include <QStringList>

// One record: a cell per column, empty where the line has no field of that column.
struct TQRExportData {
    QList<int> columnLefts; // where each column's field stands, in report units
    QStringList headers; // empty when the column headers are left out
    QList<QStringList> lines; // the records
};

class TQRExportFilter {
public:
    virtual ~TQRExportFilter() = default;
    // The save dialog's filter, e.g. "Text file (*.txt)", and the extension given to a name without one.
    virtual QString Description() const = 0;
    virtual QString Extension() const = 0;
    virtual QString Write(const TQRExportData &data) const = 0;
};

class TQRTextFilter : public TQRExportFilter {
public:
    QString Description() const override;
    QString Extension() const override { return QStringLiteral("txt"); }
    QString Write(const TQRExportData &data) const override;
};

class TQRCSVFilter : public TQRExportFilter {
public:
    explicit TQRCSVFilter(QChar separator = QLatin1Char(';')) : m_separator(separator) { }
    QString Description() const override;
    QString Extension() const override { return QStringLiteral("csv"); }
    QString Write(const TQRExportData &data) const override;

private:
    QChar m_separator;
};

class TQRHTMLFilter : public TQRExportFilter {
public:
    QString Description() const override;
    QString Extension() const override { return QStringLiteral("html"); }
    QString Write(const TQRExportData &data) const override;
};

// Writes the export as UTF-8 to the file; false when the file cannot be written.
bool WriteExport(const TQRExportFilter &filter, const TQRExportData &data, const QString &fileName);
