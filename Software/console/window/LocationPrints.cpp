#include "LocationPrints.h"

#include "ConsoleTexts.h"

#include "report/QuickRep.h"

#include <QFontMetrics>
#include <QHash>

#include <algorithm>
#include <memory>

namespace {

constexpr int kLine = TQuickRep::kLineHeight;
// The detail band's height before the first row lays it out.
constexpr int kStartLines = 10;
// The location block: four lines from the second; the alarm line after it.
constexpr int kBlockTop = kLine;
constexpr int kAlarmLineAfterBlock = 5 * kLine;
const QString kLineField = QStringLiteral("RegelNummer");
const QString kNotSet = QStringLiteral("-");

struct TListField {
    const char *field;
    bool location; // part of the location's block
    int left, width; // the alarm line's fields get theirs from AlarmLineLayout()
    int line; // location block: its line 1 to 4; alarm fields: 0
    Qt::Alignment alignment;
};

const TListField kFields[] = {
    {"LokCode", true, 0, 35, 1, Qt::AlignRight},        {"Naam", true, 40, 250, 1, Qt::AlignLeft},
    {"Adres", true, 40, 250, 2, Qt::AlignLeft},         {"Plaats", true, 40, 250, 3, Qt::AlignLeft},
    {"TelNumLokatie", true, 40, 250, 4, Qt::AlignLeft}, {"MelderNaam", true, 295, 250, 1, Qt::AlignLeft},
    {"TelNumMelder", true, 295, 250, 2, Qt::AlignLeft}, {"Alarmcode", false, 0, 0, 0, Qt::AlignRight},
    {"Omschrijving", false, 0, 0, 0, Qt::AlignLeft},    {"AlarmType", false, 0, 0, 0, Qt::AlignLeft},
    {"Operatormelding", false, 0, 0, 0, Qt::AlignLeft}, {"LokaalAlarm", false, 0, 0, 0, Qt::AlignLeft},
    {"Oproep", false, 0, 0, 0, Qt::AlignLeft},          {"ServicegroepNaam", false, 0, 0, 0, Qt::AlignLeft},
    {"AantalMensen", false, 0, 0, 0, Qt::AlignLeft},    {"status_tonen", false, 0, 0, 0, Qt::AlignLeft},
    {"status_rust", false, 0, 0, 0, Qt::AlignLeft},     {"status_verwijder", false, 0, 0, 0, Qt::AlignLeft},
    {"rustmelding", false, 0, 0, 0, Qt::AlignLeft},
};

// The alarm line from left to right. Its columns are as wide as the widest of their heading and
// the words they can print, in the language and words the site has, so that none is cut; the two
// free texts share what is left of the page.
struct TAlarmColumn {
    const char *field;
    int header; // its heading's text number; 0: it stands under the status heading
    int least; // the width it never goes below
    bool free; // a free text, sharing the room that is left
};

constexpr int kLocationPrintsTextKind = 498;
constexpr int kLocationPrintsTextOperatorMessage = 499;
constexpr int kLocationPrintsTextPeople = 502;
constexpr int kLocationPrintsTextRestoreMessage = 525;

const TAlarmColumn kAlarmLine[] = {
    {"Alarmcode", TextNr::kCode, 35, false},
    {"Omschrijving", TextNr::kDescription, 120, true},
    {"AlarmType", kLocationPrintsTextKind, 0, false},
    {"Operatormelding", kLocationPrintsTextOperatorMessage, 0, false},
    {"LokaalAlarm", TextNr::kLocalAlarmEvent, 0, false},
    {"Oproep", TextNr::kCallOut, 0, false},
    {"ServicegroepNaam", TextNr::kServiceGroup, 80, true},
    {"AantalMensen", kLocationPrintsTextPeople, 25, false},
    {"status_tonen", 0, 0, false},
    {"status_rust", 0, 0, false},
    {"status_verwijder", 0, 0, false},
    {"rustmelding", kLocationPrintsTextRestoreMessage, 0, false},
};
// The three status fields stand under one heading, which is over the first of them.
constexpr int kStatusHeader = 422;
const QLatin1String kStatusFirst("status_tonen");
constexpr int kStatusColumns = 3;
constexpr int kColumnGap = 5;
// A little air after the widest word, so that a word never touches the next column.
constexpr int kColumnAir = 4;
// The description's share of the room that the two free texts get, in thirds.
constexpr int kDescriptionThirds = 2;

// The words of a coded field: value -> text number.
struct TWords {
    const char *expression;
    std::initializer_list<std::pair<int, int>> words;
    bool dashOtherwise; // the status fields: anything but 1 prints "-"
};

// The print's short words for the coded fields' values.
constexpr int kLocationPrintsWordNormallyClosed = 475;
constexpr int kLocationPrintsWordNormallyOpen = 476;
constexpr int kLocationPrintsWordDailyCheck = 477;
constexpr int kLocationPrintsWordNo = 478;
constexpr int kLocationPrintsWordAlways = 479;
constexpr int kLocationPrintsWordOnFailure = 480;
constexpr int kLocationPrintsWordAtOnce = 483;
constexpr int kLocationPrintsWordOneMinute = 484;
constexpr int kLocationPrintsWordFiveMinutes = 485;
constexpr int kLocationPrintsWordThirtyMinutes = 486;
constexpr int kLocationPrintsWordUrgent1 = 487;
constexpr int kLocationPrintsWordUrgent2 = 488;
constexpr int kLocationPrintsWordUrgent3 = 489;
constexpr int kLocationPrintsWordUrgent4 = 490;
constexpr int kLocationPrintsWordUrgent5 = 491;
constexpr int kLocationPrintsWordNormal = 492;
constexpr int kLocationPrintsWordOnDuty = 493;
constexpr int kLocationPrintsWordShow = 494;
constexpr int kLocationPrintsWordAwaitRest = 495;
constexpr int kLocationPrintsWordClearAtRest = 504;
constexpr int kLocationPrintsWordYes = 507;

const TWords kWords[] = {
    {"[ALARMTYPE]",
     {{1, kLocationPrintsWordNormallyClosed}, {2, kLocationPrintsWordNormallyOpen}, {3, kLocationPrintsWordDailyCheck}},
     false},
    {"[OPERATORMELDING]",
     {{1, kLocationPrintsWordNo}, {2, kLocationPrintsWordAlways}, {3, kLocationPrintsWordOnFailure}},
     false},
    {"[LOKAALALARM]",
     {{1, kLocationPrintsWordNo},
      {2, kLocationPrintsWordAtOnce},
      {3, kLocationPrintsWordOneMinute},
      {4, kLocationPrintsWordFiveMinutes},
      {5, kLocationPrintsWordThirtyMinutes}},
     false},
    {"[OPROEP]",
     {{1, kLocationPrintsWordNo},
      {2, kLocationPrintsWordUrgent1},
      {3, kLocationPrintsWordUrgent2},
      {4, kLocationPrintsWordUrgent3},
      {5, kLocationPrintsWordUrgent4},
      {6, kLocationPrintsWordUrgent5},
      {7, kLocationPrintsWordNormal},
      {8, kLocationPrintsWordOnDuty}},
     false},
    {"[STATUS_TONEN]", {{1, kLocationPrintsWordShow}}, true},
    {"[STATUS_RUST]", {{1, kLocationPrintsWordAwaitRest}}, true},
    {"[STATUS_VERWIJDER]", {{1, kLocationPrintsWordClearAtRest}}, true},
    {"[RUSTMELDING]", {{1, kLocationPrintsWordYes}}, true},
};

int LocationLineOf(const TQRRow &row) { return row.value(kLineField, -1).toInt(); }

struct TPlacedColumn {
    QString field;
    int left = 0, width = 0;
};

// The widest of the words a coded field prints, and of the dash of a field that is not set.
int WidestWord(const QString &field, const QFontMetrics &metrics, const TLocationPrints::TTexts &texts)
{
    const QString expression = QLatin1Char('[') + field.toUpper() + QLatin1Char(']');
    int widest = 0;
    for (const TWords &w : kWords) {
        if (expression != QLatin1String(w.expression))
            continue;
        for (const auto &[code, text] : w.words)
            widest = std::max(widest, metrics.horizontalAdvance(texts(text)));
        if (w.dashOtherwise)
            widest = std::max(widest, metrics.horizontalAdvance(kNotSet));
    }
    return widest;
}

// The alarm line's columns from left to right, placed across the page.
std::vector<TPlacedColumn> AlarmLineLayout(const TLocationPrints::TTexts &texts)
{
    const QFontMetrics plain(TQuickRep::ReportFont(false));
    const QFontMetrics bold(TQuickRep::ReportFont(true));
    std::vector<TPlacedColumn> columns;
    int fixed = 0, freeLeast = 0, status = -1;
    for (const TAlarmColumn &c : kAlarmLine) {
        TPlacedColumn placed{QLatin1String(c.field)};
        placed.width = std::max(c.least, WidestWord(placed.field, plain, texts) + kColumnAir);
        if (c.header != 0)
            placed.width = std::max(placed.width, bold.horizontalAdvance(texts(c.header)) + kColumnAir);
        if (placed.field == kStatusFirst)
            status = int(columns.size());
        (c.free ? freeLeast : fixed) += placed.width;
        columns.push_back(placed);
    }
    // The status heading spans its three columns: the last of them takes what the heading needs more.
    if (status >= 0) {
        int spanned = (kStatusColumns - 1) * kColumnGap;
        for (int i = status; i < status + kStatusColumns; ++i)
            spanned += columns[i].width;
        const int more = bold.horizontalAdvance(texts(kStatusHeader)) + kColumnAir - spanned;
        if (more > 0) {
            columns[status + kStatusColumns - 1].width += more;
            fixed += more;
        }
    }
    const int page = TQuickRep::kPageHeight - 2 * TQuickRep::kMargin; // landscape
    const int room = std::max(freeLeast, page - fixed - int(columns.size() - 1) * kColumnGap);
    int description = -1, other = -1;
    for (int i = 0; i < int(columns.size()); ++i)
        if (kAlarmLine[i].free)
            (description < 0 ? description : other) = i;
    const int descriptionWidth = std::max(columns[description].width, room * kDescriptionThirds / 3);
    columns[description].width = descriptionWidth;
    columns[other].width = std::max(columns[other].width, room - descriptionWidth);
    int left = 0;
    for (TPlacedColumn &c : columns) {
        c.left = left;
        left += c.width + kColumnGap;
    }
    return columns;
}

const TListField *DesignOf(const TQRField &field)
{
    for (const TListField &f : kFields)
        if (field.FieldName().compare(QLatin1String(f.field), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

} // namespace

QString TLocationPrints::Value(const QString &expressionUpper, const QString &value, const TTexts &texts)
{
    for (const TWords &w : kWords) {
        if (expressionUpper != QLatin1String(w.expression))
            continue;
        bool isNumber = false;
        const int number = value.toInt(&isNumber);
        for (const auto &[code, text] : w.words)
            if (isNumber && number == code)
                return texts(text);
        return w.dashOtherwise ? kNotSet : value;
    }
    return value;
}

bool TLocationPrints::StartsLocation(const std::vector<TAlarmReportLine> &lines, int index)
{
    if (index < 0 || index >= int(lines.size()))
        return false;
    return index == 0 || lines.at(index - 1).lokCode != lines.at(index).lokCode;
}

void TLocationPrints::ListReport(TQuickRep &report, const std::vector<TAlarmReportLine> &lines, const TTexts &texts)
{
    report.SetTitle(texts(kTextTitle));
    // The alarm line runs to the right edge of a page on its side.
    report.SetLandscape(true);
    report.SetHeadersBold(true);
    // The words are looked up once for the whole list, not once for every value of every line.
    auto words = std::make_shared<QHash<int, QString>>();
    for (const TWords &w : kWords)
        for (const auto &[code, number] : w.words)
            if (!words->contains(number))
                words->insert(number, texts(number));
    const TTexts known = [words, texts](int number) {
        const auto found = words->constFind(number);
        return found != words->constEnd() ? *found : texts(number);
    };
    const std::vector<TPlacedColumn> line = AlarmLineLayout(known);
    for (const TListField &f : kFields) {
        int left = f.left, width = f.width;
        for (const TPlacedColumn &c : line)
            if (c.field == QLatin1String(f.field)) {
                left = c.left;
                width = c.width;
            }
        report.AddColumn(QLatin1String(f.field), QString(), width, f.alignment, left);
    }
    // The headings stand over the alarm line only; the location block has none.
    for (int i = 0; i < int(line.size()); ++i) {
        const TPlacedColumn &c = line[i];
        if (kAlarmLine[i].header != 0) {
            report.AddHeader(texts(kAlarmLine[i].header), c.left, c.width, Qt::AlignLeft, c.field);
        } else if (c.field == kStatusFirst) {
            const TPlacedColumn &last = line[i + kStatusColumns - 1];
            report.AddHeader(texts(kStatusHeader), c.left, last.left + last.width - c.left, Qt::AlignLeft, c.field);
        }
    }
    for (TQRField &f : report.DetailBand().fields) {
        const TListField *design = DesignOf(f);
        f.bold = design && design->location;
    }
    report.DetailBand().height = kStartLines * kLine;

    QList<TQRRow> rows;
    for (int i = 0; i < int(lines.size()); ++i) {
        const TAlarmReportLine &l = lines.at(i);
        rows.append({{QStringLiteral("LokCode"), l.lokCode},
                     {QStringLiteral("Naam"), l.naam},
                     {QStringLiteral("Adres"), l.adres},
                     {QStringLiteral("Plaats"), l.plaats},
                     {QStringLiteral("TelNumLokatie"), l.telNumLokatie},
                     {QStringLiteral("MelderNaam"), l.melderNaam},
                     {QStringLiteral("TelNumMelder"), l.telNumMelder},
                     {QStringLiteral("Alarmcode"), l.alarmcode},
                     {QStringLiteral("Omschrijving"), l.omschrijving},
                     {QStringLiteral("AlarmType"), l.alarmType},
                     {QStringLiteral("Operatormelding"), l.operatormelding},
                     {QStringLiteral("LokaalAlarm"), l.lokaalAlarm},
                     {QStringLiteral("Oproep"), l.oproep},
                     {QStringLiteral("ServicegroepNaam"), l.servicegroepNaam},
                     {QStringLiteral("AantalMensen"), l.aantalMensen},
                     {QStringLiteral("status_tonen"), l.statusTonen},
                     {QStringLiteral("status_rust"), l.statusRust},
                     {QStringLiteral("status_verwijder"), l.statusVerwijder},
                     {QStringLiteral("rustmelding"), l.rustmelding},
                     {kLineField, i}});
    }
    report.SetRows(rows);

    // The hooks run again for every layout (the preview, each print, each export), so the block
    // is decided from the lines themselves, never from what an earlier run printed last.
    const auto kept = std::make_shared<const std::vector<TAlarmReportLine>>(lines);
    // The band keeps its fields in the order they were made, so each field's design is found once
    // here rather than by name for every field of every row.
    auto designs = std::make_shared<std::vector<std::pair<QString, const TListField *>>>();
    for (const TQRField &f : std::as_const(report.DetailBand().fields))
        designs->emplace_back(f.expression, DesignOf(f));
    report.SetBeforePrintHook([kept, designs](TQRDetailBand &band, const TQRRow &row, bool) {
        band.forceNewPage = false;
        const bool starts = StartsLocation(*kept, LocationLineOf(row));
        if (starts)
            band.forceNewPage = true; // each location begins on a page of its own
        const int alarmTop = starts ? kAlarmLineAfterBlock : 0;
        for (qsizetype i = 0; i < band.fields.size(); ++i) {
            TQRField &f = band.fields[i];
            const bool known = i < qsizetype(designs->size()) && designs->at(i).first == f.expression;
            const TListField *design = known ? designs->at(i).second : DesignOf(f);
            if (!design)
                continue;
            if (design->location) {
                f.width = starts ? design->width : 0;
                f.top = kBlockTop + (design->line - 1) * kLine;
            } else {
                f.top = alarmTop;
            }
        }
        band.height = alarmTop + kLine;
        return true;
    });
    // The hook keeps only the looked-up words: the caller's texts may be gone when it runs again.
    const TTexts looked = [words](int number) { return words->value(number); };
    report.SetValueHook([looked](const QString &expression, const TQRRow &, bool, QString &text) {
        text = Value(expression, text, looked);
    });
    report.SetBandHook([](TQRBandType band, int page, bool exporting) {
        return !exporting || (band == TQRBandType::ColumnHeader && page == 1);
    });
}
