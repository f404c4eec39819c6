/*
 * Turns logbook rows into ';'-separated text lines, for two uses. Export writes a header and one
 * line per row that a TLogbookPages lets through, in the ticked columns, and reports a percentage
 * after each row. ArchiveAndDelete writes every row up to a date to a file and remembers each
 * row's record number. Only once TExportFile::Commit succeeds does it delete exactly those rows,
 * in batches, each in its own write transaction. Captions come from the language table, except the
 * memo's, which is fixed.
 */
#include "LogbookExport.h"

#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "ExportFile.h"
#include "KuvTables.h"
#include "TypedTables.h"
#include "Year2000.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TWriteTransaction.h"

namespace LogbookExport {

namespace {

// The memo's caption is no text of the language table (0): it is "Memo" in every language.
constexpr int kCaptions[kColumnCount] = {TextNr::kDate,
                                         TextNr::kTime,
                                         TextNr::kLogSequenceNumber,
                                         TextNr::kLogAlarmSystemNumber,
                                         TextNr::kLogAlarmDescription,
                                         TextNr::kLogLocationNumber,
                                         TextNr::kLogLocationName,
                                         TextNr::kLogServicemanNumber,
                                         TextNr::kServicemanHeading,
                                         TextNr::kLogOperatorNumber,
                                         TextNr::kOperator,
                                         TextNr::kLogEventKind,
                                         TextNr::kLogEventText,
                                         0,
                                         TextNr::kLogTextMessage};
// Fifteen texts in archive order, which differs from the export's: location before alarm code and
// description, text message before memo. ArchiveHeader appends "Memo" as the sixteenth, and
// ArchiveLine must list its fields in this same order.
constexpr int kArchiveCaptions[] = {TextNr::kDate,
                                    TextNr::kTime,
                                    TextNr::kLogSequenceNumber,
                                    TextNr::kLogAlarmSystemNumber,
                                    TextNr::kLogLocationNumber,
                                    TextNr::kLogLocationName,
                                    TextNr::kLogAlarmCode,
                                    TextNr::kLogAlarmDescription,
                                    TextNr::kLogServicemanNumber,
                                    TextNr::kServicemanHeading,
                                    TextNr::kLogOperatorNumber,
                                    TextNr::kOperator,
                                    TextNr::kLogEventKind,
                                    TextNr::kLogEventText,
                                    TextNr::kLogTextMessage};
// A time text shorter than this gets a single leading "0": for example "9:05:03" (7 characters)
// becomes "09:05:03".
constexpr int kTimeLength = 8;
// TArchiveGauge divides a pass into this many steps.
constexpr int kGaugeSteps = 50;
// Rows deleted per transaction: short enough that the engine's writes never wait long.
constexpr int kDeleteBatch = 500;

// An invalid or null value gives an empty field rather than "0"; anything else is written as a
// whole number.
QString Number(const QVariant &v) { return v.isValid() && !v.isNull() ? QString::number(v.toLongLong()) : QString(); }

QString DateText(const QDate &d) { return d.isValid() ? DateToStr(d) : QString(); }

} // namespace

// c{} starts with every column off; ten are then switched on. The alarm's system number, the
// serviceman, operator and event-kind numbers, and the memo stay off.
TColumns DefaultColumns()
{
    TColumns c{};
    for (TColumn on :
         {kDatum, kTijd, kAlarmVolgnummer, kAlarm, kLokNr, kLokOms, kServNaam, kOperatorOms, kGebeurtenis, kOIText})
        c[on] = true;
    return c;
}

QString Caption(TTaal &taal, TColumn column)
{
    // kMemo is answered before the table lookup, so the 0 entry of kCaptions is never read.
    return column == kMemo ? QStringLiteral("Memo") : taal.TaalTekst(kCaptions[column]);
}

QString TimeText(const QTime &time)
{
    if (!time.isValid())
        return {};
    QString t = TimeToStr(time);
    if (t.size() < kTimeLength)
        t.prepend(QLatin1Char('0'));
    return t;
}

QString ExportHeader(TTaal &taal, const TColumns &columns)
{
    // Every caption is followed by ';', the last one too, so a header and the lines of the same
    // columns have the same number of fields.
    QString line;
    for (int c = 0; c < kColumnCount; ++c)
        if (columns[c])
            line += Caption(taal, TColumn(c)) + QLatin1Char(';');
    return line;
}

QString ExportLine(const TLogbookRow &row, const TColumns &columns)
{
    // All fields are built in TColumn order and then filtered by the ticks. Texts are quoted;
    // numbers, dates and times are not.
    const auto q = &TExportFile::Quoted;
    const QString fields[kColumnCount] = {DateText(row.datum),
                                          TimeText(row.tijd),
                                          Number(row.alarmVolgnummer),
                                          Number(row.alarmSysNr),
                                          q(row.alarm),
                                          Number(row.lokNr),
                                          q(row.lokOms),
                                          Number(row.servicemanNummer),
                                          q(row.servNaam),
                                          Number(row.operatorNummer),
                                          q(row.operatorOms),
                                          Number(row.sysActieNummer),
                                          q(row.gebeurtenis),
                                          q(row.memo),
                                          q(row.oiText)};
    QString line;
    for (int c = 0; c < kColumnCount; ++c)
        if (columns[c])
            line += fields[c] + QLatin1Char(';');
    return line;
}

QString ArchiveHeader(TTaal &taal)
{
    // The sixteen captions are joined with ';' between them, with no trailing separator, to match
    // ArchiveLine.
    QStringList fields;
    for (int n : kArchiveCaptions)
        fields << taal.TaalTekst(n);
    fields << QStringLiteral("Memo");
    return fields.join(QLatin1Char(';'));
}

QString ArchiveLine(const TLogbookRow &row)
{
    // Texts are quoted only when QuotedWhenNeeded asks for it. The date is DateToStr's text passed
    // through NormalizeDate, and is empty when the date is invalid.
    const auto q = &TExportFile::QuotedWhenNeeded;
    return QStringList{row.datum.isValid() ? NormalizeDate(DateToStr(row.datum)) : QString(),
                       TimeText(row.tijd),
                       Number(row.alarmVolgnummer),
                       Number(row.alarmSysNr),
                       Number(row.lokNr),
                       q(row.lokOms),
                       Number(row.alarmCode),
                       q(row.alarm),
                       Number(row.servicemanNummer),
                       q(row.servNaam),
                       Number(row.operatorNummer),
                       q(row.operatorOms),
                       Number(row.sysActieNummer),
                       q(row.gebeurtenis),
                       q(row.oiText),
                       q(row.memo)}
        .join(QLatin1Char(';'));
}

// Four-digit year, two-digit month and two-digit day, with no separators.
QString ArchiveFileName(const QDate &day) { return day.toString(QStringLiteral("yyyyMMdd")); }

// When the file cannot be opened, nothing is written and ok stays false, with the file's error as
// the reason.
TResult Export(TTaal &taal, TLogbookPages &pages, const TColumns &columns, const QString &fileName,
               const std::function<void(int)> &progress)
{
    TResult result;
    TExportFile file(fileName);
    if (!file.Open()) {
        result.error = file.Error();
        return result;
    }
    file.WriteLine(ExportHeader(taal, columns));
    // The row count is taken once, before the pass.
    const int total = pages.RowCount();
    pages.ForEach([&](const TLogbookRow &row) {
        file.WriteLine(ExportLine(row, columns));
        ++result.written;
        if (progress && total > 0)
            progress(std::min(100, int(qint64(result.written) * 100 / total)));
        return true;
    });
    // ok is Commit's result; the error text is copied even when it succeeds.
    result.ok = file.Commit();
    result.error = file.Error();
    return result;
}

void TArchiveGauge::Passed(int index)
{
    if (!m_step)
        return;
    // With 1200 rows, every is 24 and steps fall at indexes 23, 47, … 1199, so there are 50 steps
    // per pass. With fewer than 50 rows, including none, every is 0 and the only step is at index
    // 0.
    const int every = m_rows / kGaugeSteps;
    if (every == 0 ? index == 0 : (index + 1) % every == 0)
        m_step();
}

TResult ArchiveAndDelete(TTaal &taal, TDatabase &db, const QDate &upTo, const QString &fileName,
                         const std::function<void()> &step)
{
    TResult result;
    TLogbookPages pages(db);
    TLogbookFilter filter;
    filter.upTo = upTo;
    pages.SetFilter(filter);
    // The gauge is sized by the count taken under the filter, before either pass.
    TArchiveGauge gauge(pages.RowCount(), step);

    // First pass: the file, and the rows it holds by their record numbers (never reused), so that
    // what the engine adds meanwhile is not taken for an archived row.
    TExportFile file(fileName);
    if (!file.Open()) {
        result.error = file.Error();
        return result;
    }
    file.WriteLine(ArchiveHeader(taal));
    std::vector<qint64> archived;
    pages.ForEach([&](const TLogbookRow &row) {
        file.WriteLine(ArchiveLine(row));
        // Called before push_back, so the index is the 0-based position of this row in the pass.
        gauge.Passed(int(archived.size()));
        archived.push_back(row.recordNo);
        return true;
    });
    result.written = int(archived.size());
    // A failed commit returns with written set but nothing deleted.
    if (!file.Commit()) {
        result.error = file.Error();
        return result;
    }

    // Second pass: exactly those rows, in short transactions.
    TTableOf<Tbl::Logboek> log(&db);
    log.open();
    for (std::size_t from = 0; from < archived.size(); from += kDeleteBatch) {
        // Each batch is committed before the next one starts, so a failure mid-way leaves the
        // earlier batches deleted and reported in result.deleted only up to that point.
        TWriteTransaction transaction(db);
        const std::size_t till = std::min(archived.size(), from + kDeleteBatch);
        int deleted = 0;
        for (std::size_t i = from; i < till; ++i) {
            // The second pass counts indexes from 0 again, so the gauge steps once more over the
            // same range.
            gauge.Passed(int(i));
            if (!log.findKey({archived[i]}))
                continue; // another console archived it meanwhile; it is in this file as well
            log.deleteRecord();
            ++deleted;
        }
        transaction.commit();
        result.deleted += deleted;
    }
    result.ok = true;
    return result;
}

} // namespace LogbookExport
