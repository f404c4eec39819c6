#pragma once
// The logbook written to ';'-separated text files: the export of the rows the viewer's filters let
// through, in the columns the operator ticks, and the archive of every row up to a date, which is
// then deleted from the table.

#include "LogbookPages.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class TTaal;

namespace LogbookExport {

// The export's columns, in the order they are written.
enum TColumn {
    kDatum,
    kTijd,
    kAlarmVolgnummer,
    kAlarmSysNr,
    kAlarm,
    kLokNr,
    kLokOms,
    kServicemanNummer,
    kServNaam,
    kOperatorNummer,
    kOperatorOms,
    kSysActieNummer,
    kGebeurtenis,
    kMemo,
    kOIText,
    kColumnCount
};
using TColumns = std::array<bool, kColumnCount>;

// What the export window ticks when it opens.
TColumns DefaultColumns();
// A column's caption: its text number, or "Memo".
QString Caption(TTaal &taal, TColumn column);

// A time in the long time format, with a leading "0" when that is shorter than 8 characters.
QString TimeText(const QTime &time);

// The header and one line of the export; every field is followed by ";", texts are quoted.
QString ExportHeader(TTaal &taal, const TColumns &columns);
QString ExportLine(const TLogbookRow &row, const TColumns &columns);

// The header and one line of the archive: sixteen fields (the memo last), ";" between them.
QString ArchiveHeader(TTaal &taal);
QString ArchiveLine(const TLogbookRow &row);
// The name the archive suggests for a day: yyyymmdd.
QString ArchiveFileName(const QDate &day);

struct TResult {
    bool ok = false;
    QString error; // why not, for the operator
    int written = 0; // rows in the file
    int deleted = 0; // rows taken from the table
};

// Writes the rows of pages (its filter applies) to the file; progress gets 0..100 after each row.
TResult Export(TTaal &taal, TLogbookPages &pages, const TColumns &columns, const QString &fileName,
               const std::function<void(int percent)> &progress = {});

// The gauge of the archive: steps of one per (rows div 50) rows passed, once per pass at the
// first row when there are fewer than 50.
class TArchiveGauge {
public:
    TArchiveGauge(int rows, std::function<void()> step) : m_rows(rows), m_step(std::move(step)) { }
    void Passed(int index); // index: 0-based row of the pass

private:
    int m_rows;
    std::function<void()> m_step;
};

// Archives every row dated on or before upTo into the file, and only when the file is whole and
// on the disk deletes exactly the rows it holds (rows added meanwhile stay, whatever their date).
// step advances the gauge. A failure before the deletion deletes nothing.
TResult ArchiveAndDelete(TTaal &taal, TDatabase &db, const QDate &upTo, const QString &fileName,
                         const std::function<void()> &step = {});

} // namespace LogbookExport
