#include "LocationPrints.h"

#include "report/QuickRep.h"

#include <QHash>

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
    int left, width;
    int line; // location block: its line 1 to 4; alarm fields: 0
    Qt::Alignment alignment;
};

const TListField kFields[] = {
    {"LokCode", true, 0, 35, 1, Qt::AlignRight},
    {"Naam", true, 40, 250, 1, Qt::AlignLeft},
    {"Adres", true, 40, 250, 2, Qt::AlignLeft},
    {"Plaats", true, 40, 250, 3, Qt::AlignLeft},
    {"TelNumLokatie", true, 40, 250, 4, Qt::AlignLeft},
    {"MelderNaam", true, 295, 250, 1, Qt::AlignLeft},
    {"TelNumMelder", true, 295, 250, 2, Qt::AlignLeft},
    {"Alarmcode", false, 0, 35, 0, Qt::AlignRight},
    {"Omschrijving", false, 40, 250, 0, Qt::AlignLeft},
    {"AlarmType", false, 295, 50, 0, Qt::AlignLeft},
    {"Operatormelding", false, 350, 60, 0, Qt::AlignLeft},
    {"LokaalAlarm", false, 415, 70, 0, Qt::AlignLeft},
    {"Oproep", false, 490, 60, 0, Qt::AlignLeft},
    {"ServicegroepNaam", false, 555, 120, 0, Qt::AlignLeft},
    {"AantalMensen", false, 680, 40, 0, Qt::AlignLeft},
    {"status_tonen", false, 725, 45, 0, Qt::AlignLeft},
    {"status_rust", false, 775, 85, 0, Qt::AlignLeft},
    {"status_verwijder", false, 865, 95, 0, Qt::AlignLeft},
    {"rustmelding", false, 970, 80, 0, Qt::AlignLeft},
};

// The headers stand over the alarm line only; the location block has none.
struct TListHeader {
    int text;
    const char *over;
    int left, width;
};

const TListHeader kHeaders[] = {
    {496, "Alarmcode", 0, 35},          {497, "Omschrijving", 40, 250},
    {498, "AlarmType", 295, 50},        {499, "Operatormelding", 350, 60},
    {500, "LokaalAlarm", 415, 70},      {246, "Oproep", 490, 60},
    {86, "ServicegroepNaam", 555, 120}, {502, "AantalMensen", 680, 40},
    {422, "status_tonen", 725, 240}, // over the three status fields
    {525, "rustmelding", 970, 80},
};

// The words of a coded field: value -> text number.
struct TWords {
    const char *expression;
    std::initializer_list<std::pair<int, int>> words;
    bool dashOtherwise; // the status fields: anything but 1 prints "-"
};

const TWords kWords[] = {
    {"[ALARMTYPE]", {{1, 475}, {2, 476}, {3, 477}}, false},
    {"[OPERATORMELDING]", {{1, 478}, {2, 479}, {3, 480}}, false},
    {"[LOKAALALARM]", {{1, 478}, {2, 483}, {3, 484}, {4, 485}, {5, 486}}, false},
    {"[OPROEP]", {{1, 478}, {2, 487}, {3, 488}, {4, 489}, {5, 490}, {6, 491}, {7, 492}, {8, 493}}, false},
    {"[STATUS_TONEN]", {{1, 494}}, true},
    {"[STATUS_RUST]", {{1, 495}}, true},
    {"[STATUS_VERWIJDER]", {{1, 504}}, true},
    {"[RUSTMELDING]", {{1, 507}}, true},
};

int LocationLineOf(const TQRRow &row) { return row.value(kLineField, -1).toInt(); }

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
    for (const TListField &f : kFields)
        report.AddColumn(QLatin1String(f.field), QString(), f.width, f.alignment, f.left);
    for (const TListHeader &h : kHeaders)
        report.AddHeader(texts(h.text), h.left, h.width, Qt::AlignLeft, QLatin1String(h.over));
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
    // The words are looked up once for the whole list, not once for every value of every line.
    auto words = std::make_shared<QHash<int, QString>>();
    for (const TWords &w : kWords)
        for (const auto &[code, number] : w.words)
            if (!words->contains(number))
                words->insert(number, texts(number));
    const TTexts known = [words](int number) { return words->value(number); };
    report.SetValueHook([known](const QString &expression, const TQRRow &, bool, QString &text) {
        text = Value(expression, text, known);
    });
    report.SetBandHook([](TQRBandType band, int page, bool exporting) {
        return !exporting || (band == TQRBandType::ColumnHeader && page == 1);
    });
}
