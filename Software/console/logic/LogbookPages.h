#pragma once
// The logbook as the viewer and the export read it: the rows that the viewer's filters let through,
// with the names of their alarm, location, serviceman and operator looked up in the same query.
// Rows are read a page at a time (a few pages kept, the least used let go), so a logbook of a
// million rows costs no more memory than one of a thousand, and no move reads the whole table.

#include "tablestore/TableStore.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>
#include <list>
#include <optional>
#include <vector>

// One logbook row with its looked-up names. Empty values (no alarm, no serviceman) are invalid
// QVariants or empty texts.
struct TLogbookRow {
    qint64 recordNo = 0;
    QDate datum;
    QTime tijd;
    QVariant alarmVolgnummer, alarmSysNr, servicemanNummer, operatorNummer, sysActieNummer;
    QString gebeurtenis, memo, oiText;
    QVariant lokNr, alarmCode;
    QString lokOms, alarm, servNaam, operatorOms;

    // "S: " and the serviceman or "O: " and the operator; the operator wins.
    QString OprServ() const;
    // The alarm's interface text, or location "." alarm when there is none or texts are hidden.
    QString TextMelding(bool showInterfaceTexts) const;
};

// The viewer's four filters; each applies while it is set. The alarm, when set (not 0), wins over
// the location (it lies in that location anyway).
struct TLogbookFilter {
    std::optional<QDate> from, till;
    std::optional<int> numberFrom, numberTill;
    std::optional<int> location;
    int alarmSysNr = 0;
    // Not a filter of the viewer: the rows the archive takes, dated on or before this day (a row
    // without a date among them).
    std::optional<QDate> upTo;
    // Not a filter the operator sets: the rows up to this record number. A filtered view keeps to
    // the rows there were when its filter was set, and new entries do not move it.
    std::optional<qint64> lastRecord;

    bool Any() const { return from || numberFrom || location || alarmSysNr != 0 || upTo; }
};

class TLogbookPages {
public:
    static constexpr int kPageRows = 100;
    static constexpr int kPagesKept = 8;

    explicit TLogbookPages(TDatabase &db) : m_db(db) { }

    // Sets the filter and reads the row count again; the pages read before are dropped.
    void SetFilter(const TLogbookFilter &filter);
    const TLogbookFilter &Filter() const { return m_filter; }

    int RowCount() const { return m_count; }
    // Row index (0 .. RowCount()-1) in the logbook's order (its record number). Raises the store's
    // error when the table cannot be read.
    const TLogbookRow &Row(int index);
    // Reads the count again when the table changed (another program wrote); true when it did.
    bool Refresh();
    // Drops what was read, so the next rows come fresh from the table (after this program wrote).
    void Reload();

    // Where the row with this record number stands among the filtered rows; nothing when it is not
    // among them (another program deleted it, or the filter leaves it out).
    std::optional<int> IndexOf(qint64 recordNo);
    // The highest record number the logbook holds (0 when it is empty).
    qint64 LastRecordNo();

    // Every filtered row in order, read through once; stops when visit answers false.
    void ForEach(const std::function<bool(const TLogbookRow &)> &visit);

    // How many times a page was read from the table (for tests that show a view reads pages only).
    int PagesRead() const { return m_pagesRead; }

private:
    struct TPage {
        int number;
        std::vector<TLogbookRow> rows;
    };
    struct TWhere {
        QString sql;
        QVariantList params;
    };
    TWhere Where() const;
    static QString SelectList();
    static QString FromClause();
    static TLogbookRow ReadRow(TQuery &q);
    void Count();
    // The count of the filtered rows that also meet the extra condition.
    int CountWhere(const QString &extra, const QVariantList &extraParams);
    TPage &Page(int number);

    TDatabase &m_db;
    TLogbookFilter m_filter;
    int m_count = 0;
    qint64 m_version = -1;
    std::list<TPage> m_pages; // most recently used first
    int m_pagesRead = 0;
};

// The memo an operator writes to a logbook entry.
namespace LogbookMemo {
constexpr int kMaxLength = 400;
// A longer memo is cut to its first kMaxLength characters.
QString Cut(const QString &memo);
// The engine's entries take a memo; the console's own operator events (kind 99) and no row do not.
bool Editable(const TLogbookRow *row);
// Writes the memo of the entry with this record number (cut first) when it still holds the memo that
// was shown; ERowGone when another program deleted the entry, ERowChanged when it changed the memo,
// and nothing is written then.
void Write(TDatabase &db, qint64 recordNo, const QString &shown, const QString &memo);
} // namespace LogbookMemo

// What the viewer's location and alarm filters choose from.
namespace LogbookChoices {
struct TChoice {
    QString naam;
    int key = 0;
};
// The locations by name (key: the location's code).
std::vector<TChoice> Locations(TDatabase &db);
// The alarms of a location by their description (key: the alarm's AlarmSysNr).
std::vector<TChoice> Alarms(TDatabase &db, int location);
} // namespace LogbookChoices
