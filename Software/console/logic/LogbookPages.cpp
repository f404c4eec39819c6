/*
 * Serves the logbook viewer one page of rows at a time, with SQL queries that join the logbook to
 * alarm, location, serviceman and operator names. Keeps a small recently-used list of pages,
 * counts the rows under the current filter, and notices changes to the table through its version
 * number. SetFilter or Reload must run before Row, because the count and the filter decide which
 * page a row index falls on. Also holds the memo edit, which checks the shown text against the
 * stored one, and the sorted lists the filter choices offer.
 */
#include "LogbookPages.h"

#include "KeyedRow.h"
#include "KuvTables.h"
#include "Log.h"
#include "TypedTables.h"
#include "tablestore/TWriteTransaction.h"

#include <algorithm>

namespace {

// Identifiers are quoted; a table is named by the base name of its file.
QString Col(const TSchemaField &f) { return TDatabase::quoteIdent(f.Name()); }
QString Tab(const TSchemaTableName &t) { return TDatabase::quoteIdent(tableBaseName(t.FileName())); }

// The columns in the order ReadRow takes them.
enum TPageColumn {
    kRecordNo,
    kDatum,
    kTijd,
    kVolgnummer,
    kSysNr,
    kServiceman,
    kOperator,
    kSysActie,
    kGebeurtenis,
    kMemo,
    kOIText,
    kLokNr,
    kLokOms,
    kAlarmCode,
    kAlarm,
    kServNaam,
    kOperatorOms
};

QString TextOf(TQuery &q, int column) { return q.field(column).asString(); }

} // namespace

// The operator's name wins over the serviceman's: "O: name", otherwise "S: name", and empty when
// both names are empty.
QString TLogbookRow::OprServ() const
{
    if (!operatorOms.isEmpty())
        return QStringLiteral("O: ") + operatorOms;
    if (!servNaam.isEmpty())
        return QStringLiteral("S: ") + servNaam;
    return {};
}

// Location and alarm text, both trimmed and joined by a dot: for example "Hal " and " Brand" give
// "Hal.Brand". Two empty names give ".".
QString TLogbookRow::TextMelding(bool showInterfaceTexts) const
{
    if (showInterfaceTexts && !oiText.trimmed().isEmpty())
        return oiText;
    return lokOms.trimmed() + QLatin1Char('.') + alarm.trimmed();
}

QString TLogbookPages::SelectList()
{
    using L = Tbl::Logboek;
    QStringList cols;
    for (const TSchemaField &f :
         {L::RecordNo, L::Datum, L::Tijd, L::AlarmVolgnummer, L::AlarmSysNr, L::ServicemanNummer, L::OperatorNummer,
          L::SysActieNummer, L::Gebeurtenis, L::Memo, L::OIText})
        cols << QStringLiteral("l.") + Col(f);
    cols << QStringLiteral("a.") + Col(Tbl::Alarm::Lokatiecode) << QStringLiteral("k.") + Col(Tbl::Lokatie::Naam)
         << QStringLiteral("a.") + Col(Tbl::Alarm::Alarmcode) << QStringLiteral("a.") + Col(Tbl::Alarm::Omschrijving)
         << QStringLiteral("s.") + Col(Tbl::Servman::Naam) << QStringLiteral("o.") + Col(Tbl::Operator::Naam);
    return cols.join(QStringLiteral(", "));
}

// Left joins keep a logbook row whose alarm, serviceman or operator is missing, with empty names.
// The location is reached only through the alarm.
QString TLogbookPages::FromClause()
{
    // Every lookup is on its table's primary key, so a join never repeats a logbook row.
    return QStringLiteral("%1 l LEFT JOIN %2 a ON a.%3 = l.%4 LEFT JOIN %5 k ON k.%6 = a.%7 "
                          "LEFT JOIN %8 s ON s.%9 = l.%10 LEFT JOIN %11 o ON o.%12 = l.%13")
        .arg(Tab(Tbl::Logboek::Table), Tab(Tbl::Alarm::Table), Col(Tbl::Alarm::AlarmSysNr),
             Col(Tbl::Logboek::AlarmSysNr), Tab(Tbl::Lokatie::Table), Col(Tbl::Lokatie::Lokatiecode),
             Col(Tbl::Alarm::Lokatiecode), Tab(Tbl::Servman::Table), Col(Tbl::Servman::ServicemanNummer))
        .arg(Col(Tbl::Logboek::ServicemanNummer), Tab(Tbl::Operator::Table), Col(Tbl::Operator::OperatorNummer),
             Col(Tbl::Logboek::OperatorNummer));
}

// Terms are joined with AND. A date or number range applies only when both of its ends are set. A
// nonzero alarm system number replaces the location filter.
TLogbookPages::TWhere TLogbookPages::Where() const
{
    TWhere w;
    QStringList terms;
    const auto log = [](const TSchemaField &f) { return QStringLiteral("l.") + Col(f); };
    // The logbook's only index on its date compares without regard to case; dates compared the same
    // way (digits and dashes, so nothing changes) can use it.
    const QString datum = log(Tbl::Logboek::Datum) + QStringLiteral(" COLLATE NOCASE");
    if (m_filter.from && m_filter.till) {
        terms << datum + QStringLiteral(" >= ? AND ") + datum + QStringLiteral(" <= ?");
        // Dates are kept as ISO text, so they compare as the days they are.
        w.params << m_filter.from->toString(Qt::ISODate) << m_filter.till->toString(Qt::ISODate);
    }
    if (m_filter.upTo) {
        // Rows without a date are included, so the archive takes them as well.
        terms << QStringLiteral("(") + log(Tbl::Logboek::Datum) + QStringLiteral(" IS NULL OR ") + datum +
                QStringLiteral(" <= ?)");
        w.params << m_filter.upTo->toString(Qt::ISODate);
    }
    if (m_filter.lastRecord) {
        terms << log(Tbl::Logboek::RecordNo) + QStringLiteral(" <= ?");
        w.params << *m_filter.lastRecord;
    }
    if (m_filter.numberFrom && m_filter.numberTill) {
        terms << log(Tbl::Logboek::AlarmVolgnummer) + QStringLiteral(" >= ? AND ") +
                log(Tbl::Logboek::AlarmVolgnummer) + QStringLiteral(" <= ?");
        w.params << *m_filter.numberFrom << *m_filter.numberTill;
    }
    if (m_filter.alarmSysNr != 0) {
        terms << log(Tbl::Logboek::AlarmSysNr) + QStringLiteral(" = ?");
        w.params << m_filter.alarmSysNr;
    } else if (m_filter.location) {
        terms << QStringLiteral("a.") + Col(Tbl::Alarm::Lokatiecode) + QStringLiteral(" = ?");
        w.params << *m_filter.location;
    }
    // With no filter there is no WHERE clause at all.
    if (!terms.isEmpty())
        w.sql = QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    return w;
}

void TLogbookPages::SetFilter(const TLogbookFilter &filter)
{
    m_filter = filter;
    // The cached pages belong to the old filter, so Reload drops them and counts again.
    Reload();
}

void TLogbookPages::Reload()
{
    m_pages.clear();
    Count();
}

int TLogbookPages::CountWhere(const QString &extra, const QVariantList &extraParams)
{
    TWhere w = Where();
    if (!extra.isEmpty()) {
        // The extra term is added after the filter's terms, and its parameters after theirs, so
        // the placeholders keep their order.
        w.sql += (w.sql.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + extra;
        w.params += extraParams;
    }
    // Without a location the count needs no lookup.
    const bool join = m_filter.location && m_filter.alarmSysNr == 0;
    const QString from = join ? FromClause() : Tab(Tbl::Logboek::Table) + QStringLiteral(" l");
    TQuery q(&m_db, QStringLiteral("SELECT COUNT(*) FROM ") + from + w.sql);
    q.setParams(w.params);
    q.open();
    return q.field(0).asInteger();
}

void TLogbookPages::Count()
{
    // The version is read before counting. A change made during the count then differs from the
    // stored version, and the next Refresh reloads instead of missing it.
    m_version = m_db.TableVersion(m_db.storedTableName(Tbl::Logboek::Table));
    m_count = CountWhere({}, {});
}

// A row's index is the number of filtered rows with a smaller record number, since pages are
// ordered by record number. For example, filtered rows 5, 8 and 12 give record 12 the index 2. A
// record number of 0 or less, or one the filter excludes, gives nullopt.
std::optional<int> TLogbookPages::IndexOf(qint64 recordNo)
{
    const QString record = QStringLiteral("l.") + Col(Tbl::Logboek::RecordNo);
    if (recordNo <= 0 || CountWhere(record + QStringLiteral(" = ?"), {recordNo}) == 0)
        return std::nullopt;
    return CountWhere(record + QStringLiteral(" < ?"), {recordNo});
}

// Reads the largest record number of the whole table; the filter does not apply.
qint64 TLogbookPages::LastRecordNo()
{
    TQuery q(&m_db,
             QStringLiteral("SELECT MAX(") + Col(Tbl::Logboek::RecordNo) + QStringLiteral(") FROM ") +
                 Tab(Tbl::Logboek::Table));
    q.open();
    return q.field(0).asLargeInt();
}

bool TLogbookPages::Refresh()
{
    // The database is asked for changes first, so the version read next is current. An unchanged
    // version keeps the cached pages and returns false.
    m_db.checkForChanges();
    if (m_db.TableVersion(m_db.storedTableName(Tbl::Logboek::Table)) == m_version)
        return false;
    Reload();
    return true;
}

// Numbers stay QVariants, so a null column stays null rather than becoming 0.
TLogbookRow TLogbookPages::ReadRow(TQuery &q)
{
    TLogbookRow r;
    r.recordNo = q.field(kRecordNo).asLargeInt();
    r.datum = q.field(kDatum).value().toDate();
    r.tijd = q.field(kTijd).value().toTime();
    r.alarmVolgnummer = q.field(kVolgnummer).value();
    r.alarmSysNr = q.field(kSysNr).value();
    r.servicemanNummer = q.field(kServiceman).value();
    r.operatorNummer = q.field(kOperator).value();
    r.sysActieNummer = q.field(kSysActie).value();
    r.gebeurtenis = TextOf(q, kGebeurtenis);
    r.memo = TextOf(q, kMemo);
    r.oiText = TextOf(q, kOIText);
    r.lokNr = q.field(kLokNr).value();
    r.lokOms = TextOf(q, kLokOms);
    r.alarmCode = q.field(kAlarmCode).value();
    r.alarm = TextOf(q, kAlarm);
    r.servNaam = TextOf(q, kServNaam);
    r.operatorOms = TextOf(q, kOperatorOms);
    return r;
}

// A page already cached is moved to the front of the list. A page read from the database goes in
// at the front, and the page at the back is dropped once more than kPagesKept are held.
TLogbookPages::TPage &TLogbookPages::Page(int number)
{
    const auto it =
        std::find_if(m_pages.begin(), m_pages.end(), [number](const TPage &p) { return p.number == number; });
    if (it != m_pages.end()) {
        m_pages.splice(m_pages.begin(), m_pages, it);
        return m_pages.front();
    }
    const int start = number * kPageRows;
    const int end = std::min(start + kPageRows, m_count);
    // A page in the second half is read backwards from the end, so that the newest rows, where the
    // viewer opens, cost no more than the oldest: the storage engine passes over the rows before
    // an offset one by one.
    const bool fromEnd = start > m_count / 2;
    const TWhere w = Where();
    // Under a date range the storage engine should find the few days' rows by their date index and
    // sort them, not walk the whole table in record order looking for them: an order by an
    // expression cannot be had from the table's own order, so it takes the index.
    const QString key = QStringLiteral("l.") + Col(Tbl::Logboek::RecordNo) +
        (m_filter.from && m_filter.till ? QStringLiteral(" + 0") : QString());
    TQuery q(&m_db,
             QStringLiteral("SELECT ") + SelectList() + QStringLiteral(" FROM ") + FromClause() + w.sql +
                 QStringLiteral(" ORDER BY ") + key + (fromEnd ? QStringLiteral(" DESC") : QString()) +
                 QStringLiteral(" LIMIT ? OFFSET ?"));
    QVariantList params = w.params;
    // max(0, …) keeps the limit from going negative for a page past the counted rows.
    params << std::max(0, end - start) << (fromEnd ? m_count - end : start);
    q.setParams(params);
    q.open();
    TPage page{number, {}};
    for (; !q.eof(); q.next())
        page.rows.push_back(ReadRow(q));
    q.close();
    if (fromEnd)
        std::reverse(page.rows.begin(), page.rows.end());
    ++m_pagesRead;
    m_pages.push_front(std::move(page));
    if (int(m_pages.size()) > kPagesKept)
        m_pages.pop_back();
    return m_pages.front();
}

const TLogbookRow &TLogbookPages::Row(int index)
{
    // A shared empty row is returned for any index outside the count; its record number of 0 makes
    // Editable refuse it.
    static const TLogbookRow kNone;
    if (index < 0 || index >= m_count)
        return kNone;
    const TPage &page = Page(index / kPageRows);
    const auto at = std::size_t(index % kPageRows);
    // The table may have lost rows since it was counted; such a row reads as empty.
    return at < page.rows.size() ? page.rows[at] : kNone;
}

// One query over the whole filtered set in record order, with no paging and no cache; visit
// returns false to stop early.
void TLogbookPages::ForEach(const std::function<bool(const TLogbookRow &)> &visit)
{
    const TWhere w = Where();
    TQuery q(&m_db,
             QStringLiteral("SELECT ") + SelectList() + QStringLiteral(" FROM ") + FromClause() + w.sql +
                 QStringLiteral(" ORDER BY l.") + Col(Tbl::Logboek::RecordNo));
    q.setParams(w.params);
    q.open();
    for (; !q.eof(); q.next())
        if (!visit(ReadRow(q)))
            break;
}

QString LogbookMemo::Cut(const QString &memo) { return memo.left(kMaxLength); }

bool LogbookMemo::Editable(const TLogbookRow *row)
{
    // A null row, an empty one (record 0) and the operator's own action rows cannot have their
    // memo edited.
    return row != nullptr && row->recordNo != 0 && row->sysActieNummer.toInt() != TLog::kOperatorAction;
}

void LogbookMemo::Write(TDatabase &db, qint64 recordNo, const QString &shown, const QString &memo)
{
    TWriteTransaction write(db);
    TTableOf<Tbl::Logboek> log(&db);
    log.open();
    if (!log.findKey({recordNo}))
        throw ERowGone(Tbl::Logboek::Table.FileName());
    // The stored memo must still be the one the viewer showed; otherwise nothing is written and
    // ERowChanged is thrown.
    if (log.value(Tbl::Logboek::Memo).toString() != shown)
        throw ERowChanged(Tbl::Logboek::Table.FileName());
    try {
        log.edit();
        log.setValue(Tbl::Logboek::Memo, Cut(memo));
        log.post();
    } catch (...) {
        // The edit is cancelled, so the cursor is not left in edit state before the error passes
        // on; the transaction is committed only after a successful post.
        log.cancel();
        throw;
    }
    write.commit();
}

namespace {

std::vector<LogbookChoices::TChoice> ByName(std::vector<LogbookChoices::TChoice> list)
{
    // Names are compared without regard to case; stable_sort keeps equal names in their order from
    // the table.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return a.naam.compare(b.naam, Qt::CaseInsensitive) < 0; });
    return list;
}

} // namespace

std::vector<LogbookChoices::TChoice> LogbookChoices::Locations(TDatabase &db)
{
    TTableOf<Tbl::Lokatie> locations(&db);
    locations.open();
    // The order follows the table's index on Naam; ByName is not applied here.
    locations.setIndexFieldNames(Tbl::Lokatie::Naam);
    std::vector<TChoice> list;
    for (locations.first(); !locations.eof(); locations.next())
        list.push_back(
            {locations.value(Tbl::Lokatie::Naam).toString(), locations.value(Tbl::Lokatie::Lokatiecode).toInt()});
    return list;
}

std::vector<LogbookChoices::TChoice> LogbookChoices::Alarms(TDatabase &db, int location)
{
    TTableOf<Tbl::Alarm> alarms(&db);
    alarms.open();
    alarms.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    std::vector<TChoice> list;
    // The search uses the location alone as a partial key. The loop stops at the first row of
    // another location, and a location that is not found gives an empty list.
    if (alarms.findKey({location}))
        for (; !alarms.eof() && alarms.value(Tbl::Alarm::Lokatiecode).toInt() == location; alarms.next())
            list.push_back(
                {alarms.value(Tbl::Alarm::Omschrijving).toString(), alarms.value(Tbl::Alarm::AlarmSysNr).toInt()});
    return ByName(std::move(list));
}
