// The table store against the storage engine's own C interface on the logbook: the same work on the
// same file and indexes, in one process, at 10,000, 100,000 and 1,000,000 rows. Each figure is the
// median of five runs. Prints one line per operation and size:
//   <operation> <rows>: store <ms> ms, sqlite <ms> ms, ratio <r>
// then the peak memory of walking a large table, reader and query against a small one, and last
// "worst ratio: <r>". Target: every ratio at most 3, none growing with the table size.
// Arguments: row counts to measure instead of the three sizes ("10000 100000").
#include "KuvSchema.h"
#include "KuvTables.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Each day holds this many consecutive rows. With 28,800 ms between rows (see fillRow), 3000 rows
// span 86,400,000 ms, exactly one day, so every time within a day is distinct and the next row
// starts the next date.
constexpr int kRowsPerDay = 3000;
const QDate kFirstDay(2020, 1, 1);

// The largest store-to-sqlite ratio from any compare call, over all sizes; main prints it last.
double g_worst = 0;

// One logbook row as the engine writes it; the day and time make groups of kRowsPerDay per day.
template <class Logbook>
void fillRow(Logbook &t, qint64 i)
{
    // Row i falls on day i / kRowsPerDay: row 7000 lands on day 2, that is 2020-01-03.
    t.fieldByName(Tbl::Logboek::Datum).setValue(kFirstDay.addDays(i / kRowsPerDay));
    // The time is (i % kRowsPerDay) * 28.8 s after midnight. Row 7000 is index 1000 in its day, so
    // 28,800,000 ms, 08:00:00.000. The product stays below 86,400,000, so it fits in an int.
    t.fieldByName(Tbl::Logboek::Tijd).setValue(QTime(0, 0).addMSecs(int((i % kRowsPerDay) * 28800)));
    t.fieldByName(Tbl::Logboek::AlarmVolgnummer).setValue(int(i % 99 + 1));
    // The number fields cycle with different moduli, so the secondary indexes see repeated keys:
    // with 20,000 distinct system numbers, a million rows give each number 50 rows.
    t.fieldByName(Tbl::Logboek::AlarmSysNr).setValue(int(i % 20000 + 1));
    t.fieldByName(Tbl::Logboek::ServicemanNummer).setValue(int(i % 200));
    t.fieldByName(Tbl::Logboek::OperatorNummer).setValue(int(i % 5));
    t.fieldByName(Tbl::Logboek::SysActieNummer).setValue(int(i % 30));
    t.fieldByName(Tbl::Logboek::Gebeurtenis).setValue(QStringLiteral("Monteur opgeroepen"));
    t.fieldByName(Tbl::Logboek::OIText).setValue(QStringLiteral("Gemaal %1.%2").arg(i % 2000).arg(i % 10));
}

// Creates the database in dir with only the logbook table and fills rows 0 to rows-1 through the
// appender, so row i holds exactly what fillRow(i) sets.
void buildLogbook(const QString &dir, int rows)
{
    TDatabase db(dir);
    db.open(true);
    db.setCacheSize(65536);
    db.createTable(TKuvSchema::Def(Tbl::Logboek::Table));
    TTableAppenderOf<Tbl::Logboek> a(&db);
    a.open();
    db.beginTransaction();
    for (int i = 0; i < rows; ++i) {
        a.append();
        fillRow(a, i);
        a.post();
        // Fires after rows 49999, 99999 and so on, so a transaction holds at most 50,000 rows. The
        // final commit closes the remainder, and it is the only commit when rows is below 50,000.
        if (i % 50000 == 49999) {
            db.commit();
            db.beginTransaction();
        }
    }
    db.commit();
}

// The plain side: a connection of its own on the same file, statements prepared once.
class Plain {
public:
    // Opens the file read-write without create, so buildLogbook must already have made it. The 10
    // s busy timeout makes a locked database wait rather than return SQLITE_BUSY at once.
    explicit Plain(const QString &file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 10000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    }
    // Every statement made by prepare is finalized first, since sqlite3_close will not close a
    // connection that still has unfinalized statements.
    ~Plain()
    {
        for (sqlite3_stmt *s : m_stmts)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // A failed prepare is reported on stderr, but its null handle is still stored and returned.
    // Finalizing a null statement is a no-op.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "prepare failed: %s: %s\n", sql, sqlite3_errmsg(m_db));
        m_stmts.push_back(s);
        return s;
    }
    sqlite3 *db() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_stmts;
};

// Reads every column of the current row, as a program would use it.
qint64 g_sink = 0; // printed at the end, so that no read is optimised away
// Integer columns add their value, and text columns add their byte length plus their first byte,
// so every value is really fetched. NULL and other column types add nothing.
void readRow(sqlite3_stmt *s)
{
    const int n = sqlite3_column_count(s);
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER: g_sink += sqlite3_column_int64(s, i); break;
        case SQLITE_TEXT:
            g_sink += sqlite3_column_bytes(s, i);
            g_sink += *sqlite3_column_text(s, i);
            break;
        default: break;
        }
    }
}
// The store side takes each field's QVariant and counts the valid ones. Both readRow overloads
// feed g_sink.
void readRow(TDataSet &t)
{
    for (int i = 0; i < t.fieldCount(); ++i) {
        const QVariant v = t.field(i).value();
        g_sink += v.isValid() ? 1 : 0;
    }
}
// Steps a statement to its end (or max rows), reading each row; returns the rows read.
int stepAll(sqlite3_stmt *s, int max = -1)
{
    int n = 0;
    // Stops after max rows when max is not negative, or when step returns anything but SQLITE_ROW
    // (the end or an error). A LIMIT 21 query with no max reads all 21 rows.
    while ((max < 0 || n < max) && sqlite3_step(s) == SQLITE_ROW) {
        readRow(s);
        ++n;
    }
    // The reset lets the same prepared statement run again in the next timed run, and
    // sqlite3_reset keeps its bound parameters.
    sqlite3_reset(s);
    return n;
}

// Sorts five timed runs and takes index 2, the middle one: runs of 4, 1, 9, 2 and 3 ms give 3 ms,
// so a single slow outlier does not move the figure.
double medianMs(const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        // nsecsElapsed divided by 1e6 keeps fractions of a millisecond, which the %.4f output
        // shows.
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
}

void compare(const char *op, int rows, const std::function<void()> &store, const std::function<void()> &plain)
{
    store(); // warm both once, so that neither pays for the first read of the pages
    plain();
    const double s = medianMs(store);
    const double p = medianMs(plain);
    // Store time over sqlite time: 3 ms against 1.5 ms prints 2.00. A zero sqlite time gives 0
    // instead of a division by zero, so it never raises g_worst.
    const double r = p > 0 ? s / p : 0;
    g_worst = std::max(g_worst, r);
    std::printf("%s %d: store %.4f ms, sqlite %.4f ms, ratio %.2f\n", op, rows, s, p, r);
    // Flushing after each line shows progress while the million-row runs are still going.
    std::fflush(stdout);
}

// Every plain query selects these columns in this order. RecordNo comes first, which is why the
// edit walk reads column 0 as the row's id.
const char *kCols = "RecordNo, Datum, Tijd, AlarmVolgnummer, AlarmSysNr, ServicemanNummer, OperatorNummer, "
                    "SysActieNummer, Gebeurtenis, Memo, OIText";

// Substitutes the column list for each %C in the format.
QByteArray sql(const char *fmt) { return QByteArray(fmt).replace("%C", kCols); }

// Runs every operation pair on the table built in dir. The store table t keeps its index, filter
// and position from one compare to the next, so each section sets the index it needs before it
// runs.
void measure(const QString &dir, int rows)
{
    TDatabase db(dir);
    db.open();
    // Both sides open the file that fileNameIn gives for dir, so they read the same pages and
    // indexes.
    Plain plain(TDatabase::fileNameIn(dir));
    // With 100,000 rows, midRec is 50,000 and day is (100,000 / 3000) / 2 = 33 / 2 = 16.
    const qint64 midRec = rows / 2;
    const int day = (rows / kRowsPerDay) / 2;
    const QDate midDay = kFirstDay.addDays(day);
    const QByteArray midDayText = midDay.toString("yyyy-MM-dd").toUtf8();
    const char *descOrder = "ORDER BY Datum COLLATE NOCASE DESC, Tijd COLLATE NOCASE DESC, "
                            "AlarmVolgnummer COLLATE NOCASE DESC, RecordNo DESC";

    compare(
        "open a table", rows,
        [&] {
            // Each store run opens ten fresh tables and reads their first row. Each plain run does
            // ten prepare, step and finalize cycles, so preparation is timed on that side too.
            for (int i = 0; i < 10; ++i) {
                TTableOf<Tbl::Logboek> t(&db);
                t.open();
                readRow(t);
            }
        },
        [&] {
            for (int i = 0; i < 10; ++i) {
                sqlite3_stmt *s = nullptr;
                sqlite3_prepare_v2(plain.db(), sql("SELECT %C FROM Logboek ORDER BY RecordNo LIMIT 1"), -1, &s,
                                   nullptr);
                stepAll(s);
                sqlite3_finalize(s);
            }
        });

    TTableOf<Tbl::Logboek> t(&db);
    t.open();

    // stepAll on this statement returns 1 when the table has any row and 0 when it is empty.
    sqlite3_stmt *any = plain.prepare("SELECT 1 FROM Logboek LIMIT 1");
    compare(
        "isEmpty (10 calls)", rows,
        [&] {
            for (int i = 0; i < 10; ++i)
                g_sink += t.isEmpty();
        },
        [&] {
            for (int i = 0; i < 10; ++i)
                g_sink += stepAll(any);
        });

    sqlite3_stmt *count = plain.prepare("SELECT COUNT(*) FROM Logboek");
    compare(
        "recordCount", rows, [&] { g_sink += t.recordCount(); }, [&] { g_sink += stepAll(count); });

    // Only rows with RecordNo up to 50 stay visible. Both recordCount and the walk below then see
    // at most 50 rows.
    t.setFilter(Tbl::Le(Tbl::Logboek::RecordNo, 50));
    t.setFiltered(true);
    sqlite3_stmt *countF = plain.prepare("SELECT COUNT(*) FROM Logboek WHERE RecordNo <= 50");
    compare(
        "recordCount filtered", rows, [&] { g_sink += t.recordCount(); }, [&] { g_sink += stepAll(countF); });
    sqlite3_stmt *walkF = plain.prepare(sql("SELECT %C FROM Logboek WHERE RecordNo <= 50 ORDER BY RecordNo"));
    compare(
        "filter RecordNo <= 50 walked", rows,
        [&] {
            for (t.first(); !t.eof(); t.next())
                readRow(t);
        },
        [&] { stepAll(walkF); });
    // Turning the filter off lets the walks below see the whole table again.
    t.setFiltered(false);

    struct Walk {
        const TTableIndex<Tbl::Logboek> *index; // null: the primary index
        const char *order;
    };
    // Each entry pairs a store index with the ORDER BY that is meant to give the same row order on
    // the plain side.
    const Walk walks[] = {
        {nullptr, "ORDER BY RecordNo"},
        {&Tbl::Logboek::Indexes::descendindex, descOrder},
        {&Tbl::Logboek::Indexes::AlarmSysNr, "ORDER BY AlarmSysNr, RecordNo"},
        {&Tbl::Logboek::Indexes::Logboek,
         "ORDER BY RecordNo COLLATE NOCASE, Datum COLLATE NOCASE, Tijd COLLATE NOCASE, "
         "AlarmVolgnummer COLLATE NOCASE"},
    };
    for (const Walk &w : walks) {
        // A null index selects the primary index, by clearing the index field names.
        if (w.index)
            t.setIndexName(*w.index);
        else
            t.setIndexFieldNames({});
        // LIMIT 21 matches the store's first row plus 20 next calls.
        sqlite3_stmt *s = plain.prepare(sql("SELECT %C FROM Logboek ") + w.order + " LIMIT 21");
        const QByteArray label = QByteArray("first + 20 next on ") +
            (w.index ? w.index->Name().toLatin1() : QByteArray("the primary index"));
        compare(
            label.constData(), rows,
            [&] {
                t.first();
                readRow(t);
                for (int i = 0; i < 20; ++i) {
                    t.next();
                    readRow(t);
                }
            },
            [&] { stepAll(s); });
    }

    // The descending date index: a day's rows, and moves in the middle of a day.
    t.setIndexName(Tbl::Logboek::Indexes::descendindex);
    sqlite3_stmt *dayWalk = plain.prepare(sql("SELECT %C FROM Logboek WHERE Datum = ?1 COLLATE NOCASE ") + descOrder);
    sqlite3_bind_text(dayWalk, 1, midDayText.constData(), -1, SQLITE_TRANSIENT);
    compare(
        "find a day and walk its rows on descendindex", rows,
        [&] {
            // On descendindex, findKey with the date alone places t on a row of that day. The loop
            // then reads until the date changes or the table ends.
            if (!t.findKey({midDay}))
                std::printf("day not found\n");
            while (!t.eof() && t.fieldByName(Tbl::Logboek::Datum).asDate() == midDay) {
                readRow(t);
                t.next();
            }
        },
        [&] { stepAll(dayWalk); });
    // Moves half a day, 1500 rows, into the middle day. The bookmark lets every timed run start
    // again from that same row.
    t.findKey({midDay});
    t.moveBy(kRowsPerDay / 2);
    const TTable::Bookmark mid = t.bookmark();
    // The plain side walks on from the same row with one statement (the times of a day are unique).
    const QByteArray midTime = t.value(Tbl::Logboek::Tijd).toTime().toString("HH:mm:ss.zzz").toUtf8();
    // Tijd below the bookmarked time, in descending order, gives the rows that follow the bookmark
    // on descendindex. The zero-padded fixed-width HH:mm:ss.zzz text sorts the same way as the
    // times do.
    sqlite3_stmt *midWalk =
        plain.prepare(sql("SELECT %C FROM Logboek WHERE Datum = ?1 COLLATE NOCASE AND Tijd COLLATE NOCASE < ?2 ") +
                      descOrder + " LIMIT 20");
    sqlite3_bind_text(midWalk, 1, midDayText.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(midWalk, 2, midTime.constData(), -1, SQLITE_TRANSIENT);
    compare(
        "20 moves mid-day on descendindex", rows,
        [&] {
            t.gotoBookmark(mid);
            for (int i = 0; i < 20; ++i) {
                t.next();
                readRow(t);
            }
        },
        [&] { stepAll(midWalk); });

    // Key lookups.
    t.setIndexFieldNames({}); // the primary index
    sqlite3_stmt *byRec = plain.prepare(sql("SELECT %C FROM Logboek WHERE RecordNo = ?1"));
    compare(
        "findKey primary (100 calls)", rows,
        [&] {
            for (int i = 0; i < 100; ++i) {
                // Looks up keys midRec to midRec+99 on the primary index. The plain side looks up
                // the same RecordNo values.
                t.findKey({int(midRec + i)});
                readRow(t);
            }
        },
        [&] {
            for (int i = 0; i < 100; ++i) {
                sqlite3_bind_int64(byRec, 1, midRec + i);
                stepAll(byRec);
            }
        });
    t.setIndexName(Tbl::Logboek::Indexes::AlarmSysNr);
    sqlite3_stmt *bySys =
        plain.prepare(sql("SELECT %C FROM Logboek WHERE AlarmSysNr = ?1 ORDER BY AlarmSysNr, RecordNo LIMIT 1"));
    compare(
        "findKey secondary (100 calls)", rows,
        [&] {
            for (int i = 0; i < 100; ++i) {
                t.findKey({1000 + i});
                readRow(t);
            }
        },
        [&] {
            for (int i = 0; i < 100; ++i) {
                sqlite3_bind_int64(bySys, 1, 1000 + i);
                stepAll(bySys);
            }
        });
    t.setIndexName(Tbl::Logboek::Indexes::descendindex);
    sqlite3_stmt *byDay =
        plain.prepare(sql("SELECT %C FROM Logboek WHERE Datum = ?1 COLLATE NOCASE ") + descOrder + " LIMIT 1");
    compare(
        "findKey partial key (100 calls)", rows,
        [&] {
            for (int i = 0; i < 100; ++i) {
                // i % (day + 1) cycles over days 0 to day, which all hold rows. With day 16, the
                // 100 calls visit days 0 to 16 again and again.
                t.findKey({kFirstDay.addDays(i % (day + 1))});
                readRow(t);
            }
        },
        [&] {
            for (int i = 0; i < 100; ++i) {
                // A new text is made for each call. SQLITE_TRANSIENT makes sqlite copy it before d
                // is destroyed at the end of the iteration.
                const QByteArray d = kFirstDay.addDays(i % (day + 1)).toString("yyyy-MM-dd").toUtf8();
                sqlite3_bind_text(byDay, 1, d.constData(), -1, SQLITE_TRANSIENT);
                stepAll(byDay);
            }
        });
    t.setIndexFieldNames({}); // the primary index
    sqlite3_stmt *loc = plain.prepare(sql("SELECT %C FROM Logboek WHERE AlarmSysNr = ?1 ORDER BY RecordNo LIMIT 1"));
    compare(
        "locate AlarmSysNr (100 calls)", rows,
        [&] {
            for (int i = 0; i < 100; ++i) {
                // locate searches on a field that is not the current index's key, while the
                // primary index is current. The plain side takes the lowest RecordNo holding that
                // system number.
                t.locate(Tbl::Logboek::AlarmSysNr, {2000 + i});
                readRow(t);
            }
        },
        [&] {
            for (int i = 0; i < 100; ++i) {
                sqlite3_bind_int64(loc, 1, 2000 + i);
                stepAll(loc);
            }
        });
    compare(
        "refresh (100 calls)", rows,
        [&] {
            // Each refresh is compared with re-running the midRec lookup on byRec, which binds a
            // new key each time.
            for (int i = 0; i < 100; ++i) {
                t.refresh();
                readRow(t);
            }
        },
        [&] {
            for (int i = 0; i < 100; ++i) {
                sqlite3_bind_int64(byRec, 1, midRec);
                stepAll(byRec);
            }
        });

    // Changes, each run in one transaction on both sides.
    t.findKey({int(midRec)});
    // Both sides start their edits at midRec, so every run changes the same 1000 rows.
    const TTable::Bookmark editStart = t.bookmark();
    sqlite3_stmt *editWalk =
        plain.prepare(sql("SELECT %C FROM Logboek WHERE RecordNo >= ?1 ORDER BY RecordNo LIMIT 1000"));
    sqlite3_stmt *update = plain.prepare("UPDATE Logboek SET Gebeurtenis = ?1 WHERE rowid = ?2");
    // Both sides share this counter, so each run writes text that differs from the run before it.
    int edits = 0;
    compare(
        "edit + post 1000 rows", rows,
        [&] {
            db.beginTransaction();
            t.gotoBookmark(editStart);
            const QString text = QStringLiteral("Bewerkt %1").arg(++edits);
            for (int i = 0; i < 1000 && !t.eof(); ++i) {
                t.edit();
                t.fieldByName(Tbl::Logboek::Gebeurtenis).setValue(text);
                t.post();
                t.next();
            }
            db.commit();
        },
        [&] {
            // BEGIN IMMEDIATE takes the write lock at once. The plain side collects the 1000 ids
            // and resets the walk before any update, so no read statement is stepping while rows
            // change.
            plain.exec("BEGIN IMMEDIATE");
            const QByteArray text = QByteArray("Bewerkt ") + QByteArray::number(++edits);
            std::vector<qint64> ids;
            sqlite3_bind_int64(editWalk, 1, midRec);
            while (sqlite3_step(editWalk) == SQLITE_ROW) {
                readRow(editWalk);
                ids.push_back(sqlite3_column_int64(editWalk, 0));
            }
            sqlite3_reset(editWalk);
            for (qint64 id : ids) {
                sqlite3_bind_text(update, 1, text.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(update, 2, id);
                sqlite3_step(update);
                sqlite3_reset(update);
            }
            plain.exec("COMMIT");
        });

    // Inserted rows are taken away again after every run, untimed, so the table keeps its size.
    sqlite3_stmt *insert = plain.prepare(
        "INSERT INTO Logboek (Datum, Tijd, AlarmVolgnummer, AlarmSysNr, ServicemanNummer, OperatorNummer, "
        "SysActieNummer, Gebeurtenis, OIText) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // Deletes every row whose RecordNo is above the built row count.
    auto trim = [&] { plain.exec(QByteArray("DELETE FROM Logboek WHERE RecordNo > ") + QByteArray::number(rows)); };
    // Binds the same values fillRow would set for rows rows to rows+n-1, with date and time turned
    // into text. Neither side sets Memo. It then trims the new rows away.
    auto plainInserts = [&](int n) {
        plain.exec("BEGIN IMMEDIATE");
        for (qint64 i = 0; i < n; ++i) {
            const qint64 r = rows + i;
            const QByteArray d = kFirstDay.addDays(r / kRowsPerDay).toString("yyyy-MM-dd").toUtf8();
            const QByteArray tm =
                QTime(0, 0).addMSecs(int((r % kRowsPerDay) * 28800)).toString("HH:mm:ss.zzz").toUtf8();
            const QByteArray oi = QStringLiteral("Gemaal %1.%2").arg(r % 2000).arg(r % 10).toUtf8();
            sqlite3_bind_text(insert, 1, d.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, tm.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, r % 99 + 1);
            sqlite3_bind_int64(insert, 4, r % 20000 + 1);
            sqlite3_bind_int64(insert, 5, r % 200);
            sqlite3_bind_int64(insert, 6, r % 5);
            sqlite3_bind_int64(insert, 7, r % 30);
            // SQLITE_STATIC suits the string literal, which lives for the whole program. The other
            // texts are bound as SQLITE_TRANSIENT because their buffers end with each iteration.
            sqlite3_bind_text(insert, 8, "Monteur opgeroepen", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 9, oi.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        plain.exec("COMMIT");
        trim();
    };
    compare(
        "insert + post 10000 rows", rows,
        [&] {
            db.beginTransaction();
            for (int i = 0; i < 10000; ++i) {
                t.insert();
                fillRow(t, rows + i);
                t.post();
            }
            db.commit();
            trim();
        },
        [&] { plainInserts(10000); });
    compare(
        "appender 10000 rows", rows,
        [&] {
            // A fresh appender is opened in every timed run, so its opening is part of the figure.
            TTableAppenderOf<Tbl::Logboek> a(&db);
            a.open();
            db.beginTransaction();
            for (int i = 0; i < 10000; ++i) {
                a.append();
                fillRow(a, rows + i);
                a.post();
            }
            db.commit();
            trim();
        },
        [&] { plainInserts(10000); });

    // Whole-table reads: the reader and a query walked to their ends (at most 100,000 rows each, so
    // the run stays short; memory is measured on the full table below).
    const int readRows = std::min(rows, 100000);
    // Both whole-table walks stop at readRows: for 1,000,000 rows, each reads 100,000.
    sqlite3_stmt *all = plain.prepare(sql("SELECT %C FROM Logboek ORDER BY RecordNo"));
    compare(
        "reader", rows,
        [&] {
            TTableReaderOf<Tbl::Logboek> r(&db);
            r.open();
            for (int i = 0; i < readRows && !r.eof(); ++i, r.next())
                readRow(r);
        },
        [&] { stepAll(all, readRows); });
    // Without ORDER BY, the plain side reads rows in whatever order sqlite returns them.
    sqlite3_stmt *star = plain.prepare("SELECT * FROM Logboek");
    compare(
        "query SELECT *", rows,
        [&] {
            TQueryOf<Tbl::Logboek> q(&db, QStringLiteral("SELECT * FROM ") + Tbl::Logboek::Table.FileName());
            q.open();
            for (int i = 0; i < readRows && !q.eof(); ++i, q.next())
                readRow(q);
        },
        [&] { stepAll(star, readRows); });
}

// A figure of this process's resident memory in KiB: "VmHWM" (the peak since the last reset) or
// "VmRSS" (now).
long residentKiB(const char *which = "VmHWM:")
{
    // Finds the line starting with the key and returns the number after it: "VmHWM:   123456 kB"
    // gives 123456. It returns -1 when the file cannot be opened or no line matches.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(which))
            return line.mid(int(qstrlen(which))).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetResidentPeak()
{
    // Writing 5 here resets the Linux peak resident figure, so VmHWM afterwards counts only from
    // this point.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The peak memory (KiB, above what it started with) of one walk over the whole table, in a process
// of its own whose peak is reset first (a child starts with its parent's).
long peakKiB(const QString &dir, const char *what)
{
    // The pipe carries a single long from the child back to the parent.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        resetResidentPeak();
        // The baseline is the current resident size, taken after the reset, so the result is
        // growth over this walk.
        const long start = residentKiB("VmRSS:");
        {
            TDatabase db(dir);
            db.open();
            const QByteArray w(what);
            // what chooses the walk: "table", "reader", or anything else for the query.
            if (w == "table") {
                TTableOf<Tbl::Logboek> t(&db);
                t.open();
                for (; !t.eof(); t.next())
                    readRow(t);
            } else if (w == "reader") {
                TTableReaderOf<Tbl::Logboek> r(&db);
                r.open();
                for (; !r.eof(); r.next())
                    readRow(r);
            } else {
                TQueryOf<Tbl::Logboek> q(&db, QStringLiteral("SELECT * FROM ") + Tbl::Logboek::Table.FileName());
                q.open();
                for (; !q.eof(); q.next())
                    readRow(q);
            }
        }
        // Peak minus start: a peak of 90,000 KiB from a start of 40,000 KiB gives 50,000.
        const long kib = residentKiB() - start;
        // _exit ends the child without running exit handlers or static destructors inherited from
        // the parent.
        if (write(fds[1], &kib, sizeof kib) != sizeof kib)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long kib = -1;
    // A short read, including a child that ended before writing, yields -1.
    if (read(fds[0], &kib, sizeof kib) != sizeof kib)
        kib = -1;
    close(fds[0]);
    // Waits for the child and collects its exit status so it does not stay behind as a zombie.
    waitpid(pid, nullptr, 0);
    return kib;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Command-line row counts replace these three sizes, and non-numeric arguments become 0.
    QList<int> sizes{10000, 100000, 1000000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QByteArray(argv[i]).toInt();
    }
    // Each size gets its own subdirectory named by its row count, built and then measured. All of
    // them stay until main ends, so the memory pass can reopen the first and the last.
    QTemporaryDir tmp;
    QStringList dirs;
    for (int rows : sizes) {
        const QString dir = tmp.filePath(QString::number(rows));
        QDir().mkpath(dir);
        buildLogbook(dir, rows);
        dirs << dir;
        measure(dir, rows);
    }
    // Memory: walking the largest table against the smallest, each in a process of its own.
    for (const char *what : {"table", "reader", "query"}) {
        // dirs.first and dirs.last follow the argument order. They are the smallest and largest
        // tables only when the sizes are given in rising order.
        const long small = peakKiB(dirs.first(), what);
        const long large = peakKiB(dirs.last(), what);
        std::printf("peak memory walking %s (above its start) %d rows: %ld KiB, %d rows: %ld KiB\n", what,
                    sizes.first(), small, sizes.last(), large);
    }
    // The checksum goes to stderr, which keeps stdout for the result lines.
    std::fprintf(stderr, "(checksum %lld)\n", static_cast<long long>(g_sink));
    std::printf("worst ratio: %.2f\n", g_worst);
    return 0;
}
