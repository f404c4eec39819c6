/*
 * Lays out the two printed lists of the people on call on a TQuickRep: the service groups with
 * their members, and the duty roster. Static tables give each column's row field, header text
 * number, width and alignment. PlacedColumns widens each column to its bold header, narrows the
 * name, address and town columns to fit the landscape page, and sets every left edge; AddColumns
 * then hands the columns to the report. Each report row carries its place in the list under
 * kLineField. The value hook and the before-print hook use that place to look up the line, and the
 * line before it, in a copy they share, and build the printed text and the group row from it. The
 * roster is set up in four separate calls; its values hook relies on rows made by RosterRows.
 */
#include "ServicePrints.h"

#include "ConsoleTexts.h"
#include "report/QuickRep.h"
#include "sysutils/SysUtils.h"

#include <QFontMetrics>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Printed in place of a start or stop time whose line is not active, in the preview, on paper and
// in an export alike.
const QString kInactive = QStringLiteral("-");

QString LineTime(bool active, const QTime &time) { return active ? TimeToStr(time) : kInactive; }

// The group list: the group and its call order on a row of their own, the members' values under
// the ten headers. The member row starts a little in, so that no header stands over the group.
constexpr int kServicePrintsTextGroupListTitle = 509;
// The group row is one report line high, so the band of a group's first member is two lines tall
// (see the before-print hook).
constexpr int kGroupRowHeight = TQuickRep::kLineHeight;
// One printed column: the row field it shows, the language text number of its header, its left
// edge and width, and how its text aligns.
struct TListColumn {
    const char *field;
    int header; // 0: none
    int left, width;
    Qt::Alignment alignment;
};
// The group row's fields have no headers and keep fixed places: the group name from 0 and 195
// wide, the call order from 215, which leaves 20 between them.
const TListColumn kGroupColumns[] = {
    {"ServGroep", 0, 0, 195, Qt::AlignLeft},
    {"OproepVolgorde", 0, 215, 120, Qt::AlignLeft},
};
constexpr int kServicePrintsTextNumber = 510;
constexpr int kServicePrintsTextStreet = 511;
constexpr int kServicePrintsTextTown = 512;
constexpr int kServicePrintsTextPhone = 513;
constexpr int kServicePrintsTextReporter = 514;
constexpr int kServicePrintsTextCallBack = 516;
constexpr int kServicePrintsTextScreenData1 = 517;
constexpr int kServicePrintsTextScreenData2 = 518;
// The members' columns at their least widths; their places follow from left to right (below).
const TListColumn kMemberColumns[] = {
    {"ServNr", kServicePrintsTextNumber, 0, 30, Qt::AlignRight},
    {"ServNaam", TextNr::kServicemanHeading, 0, 130, Qt::AlignLeft},
    {"Adres", kServicePrintsTextStreet, 0, 130, Qt::AlignLeft},
    {"Plaats", kServicePrintsTextTown, 0, 110, Qt::AlignLeft},
    {"Telnummer", kServicePrintsTextPhone, 0, 100, Qt::AlignLeft},
    {"ReporterNaam", kServicePrintsTextReporter, 0, 100, Qt::AlignLeft},
    {"Terugbellen", kServicePrintsTextCallBack, 0, 70, Qt::AlignLeft},
    {"Schermdata", kServicePrintsTextScreenData1, 0, 105, Qt::AlignLeft},
    {"Schermdata_1", kServicePrintsTextScreenData2, 0, 105, Qt::AlignLeft},
    {"Ziek", TextNr::kSick, 0, 40, Qt::AlignLeft},
};
constexpr int kMemberIndent = 20;
constexpr int kColumnGap = 8;
constexpr int kHeaderPadding = 4;
// Columns that give up width when the headers of a language need more than the page has.
const char *const kNarrowable[] = {"ServNaam",         "Adres",          "Plaats",
                                   "ServicegroepNaam", "ServicemanNaam", "DagindelingNaam"};

// Columns placed side by side from `indent`, each at least as wide as its bold header, with a clear
// gap between them, so that no header runs into the next in any language; when that is wider than
// the page, the name, address and town columns give up the difference.
std::vector<TListColumn> PlacedColumns(const TListColumn *first, const TListColumn *last,
                                       const TServicePrints::TTexts &texts, int indent, int pageWidth)
{
    // Headers are measured in the bold report font because both reports print their headers bold.
    const QFontMetrics bold(TQuickRep::ReportFont(true));
    // The least width of a column is its header's width plus the padding; a column without a
    // header has 0 and keeps its table width.
    const auto least = [&](const TListColumn &c) {
        return c.header == 0 ? 0 : bold.horizontalAdvance(texts(c.header)) + kHeaderPadding;
    };
    std::vector<TListColumn> columns(first, last);
    // Starts one gap short because the loop adds a gap before every column. For indent 20 and
    // columns 30 and 130 wide: 20 - 8 + (8 + 30) + (8 + 130) = 188, which is 20 + 30 + 8 + 130.
    int total = indent - kColumnGap;
    for (TListColumn &c : columns) {
        c.width = std::max(c.width, least(c));
        total += kColumnGap + c.width;
    }
    // Only the narrowable columns give up width, in table order and never below their least width;
    // any excess they cannot absorb remains, and the columns then stay wider than the page.
    int excess = total - pageWidth;
    for (TListColumn &c : columns) {
        if (excess <= 0)
            break;
        if (std::none_of(std::begin(kNarrowable), std::end(kNarrowable),
                         [&](const char *name) { return qstrcmp(name, c.field) == 0; }))
            continue;
        // For example, with an excess of 50 and a column 130 wide whose header needs 90, the
        // column gives 40 and the next narrowable column is asked for the remaining 10.
        const int given = std::min(excess, std::max(0, c.width - least(c)));
        c.width -= given;
        excess -= given;
    }
    // Every left edge is overwritten here, so the left values in the tables have no effect on
    // columns placed this way.
    int left = indent;
    for (TListColumn &c : columns) {
        c.left = left;
        left += c.width + kColumnGap;
    }
    return columns;
}

// The width of a landscape page between its margins.
constexpr int kLandscapeWidth = TQuickRep::kPageHeight - 2 * TQuickRep::kMargin;

// The roster: date, group, serviceman, schedule and the two lines' times.
constexpr int kServicePrintsTextRosterTitle = 468;
constexpr int kServicePrintsTextFirstStart = 137;
constexpr int kServicePrintsTextFirstStop = 138;
constexpr int kServicePrintsTextSecondStart = 139;
constexpr int kServicePrintsTextSecondStop = 140;
// The -1 left edges are placeholders: PlacedColumns sets every one, placing the roster from the
// page's left margin.
const TListColumn kRosterColumns[] = {
    {"Datum", TextNr::kDate, -1, 80, Qt::AlignLeft},
    {"ServicegroepNaam", TextNr::kServiceGroup, -1, 150, Qt::AlignLeft},
    {"ServicemanNaam", TextNr::kServicemanHeading, -1, 150, Qt::AlignLeft},
    {"DagindelingNaam", TextNr::kDaySchedule, -1, 150, Qt::AlignLeft},
    {"1eLijnStart", kServicePrintsTextFirstStart, -1, 90, Qt::AlignLeft},
    {"1eLijnStop", kServicePrintsTextFirstStop, -1, 90, Qt::AlignLeft},
    {"2eLijnStart", kServicePrintsTextSecondStart, -1, 90, Qt::AlignLeft},
    {"2eLijnStop", kServicePrintsTextSecondStop, -1, 90, Qt::AlignLeft},
};

// Adds the columns in table order; a header number of 0 gives an empty header instead of a text
// lookup.
void AddColumns(TQuickRep &report, const TListColumn *first, const TListColumn *last,
                const TServicePrints::TTexts &texts)
{
    for (const TListColumn *c = first; c != last; ++c)
        report.AddColumn(QLatin1String(c->field), c->header != 0 ? texts(c->header) : QString(), c->width, c->alignment,
                         c->left);
}

// -1 when the row has no kLineField. Every caller's range check rejects -1, so such a row keeps
// its own text and never starts a group.
int ServiceLineOf(const TQRRow &row) { return row.value(TServicePrints::kLineField, -1).toInt(); }

// Field names are compared without regard to case, so a field named "servgroep" still counts as a
// group field.
bool IsGroupField(const TQRField &field)
{
    return std::any_of(std::begin(kGroupColumns), std::end(kGroupColumns), [&](const TListColumn &c) {
        return field.FieldName().compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0;
    });
}

// The group field's width from its table entry, or 0 for any other field. The before-print hook
// uses it to give the field its width back on a group's first line.
int DesignWidth(const TQRField &field)
{
    for (const TListColumn &c : kGroupColumns)
        if (field.FieldName().compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return c.width;
    return 0;
}

} // namespace

const QString TServicePrints::kLineField = QStringLiteral("RegelNummer");

QString TServicePrints::GroupListValue(const QString &expression, const TGroupListLine &line, const TTexts &texts)
{
    // Matched upper-cased, so "[ziek]" and "[ZIEK]" print the same value.
    const QString e = expression.toUpper();
    if (e == u"[SERVGROEP]")
        return line.servGroep;
    if (e == u"[OPROEPVOLGORDE]") {
        // Call orders 0 and 1 read as the language texts for first and second choice; any other
        // order prints as its number, so 2 prints "2".
        if (line.oproepVolgorde == 0)
            return texts(kTextFirstChoice);
        return line.oproepVolgorde == 1 ? texts(kTextSecondChoice) : QString::number(line.oproepVolgorde);
    }
    if (e == u"[SERVNR]")
        return QString::number(line.servNr);
    if (e == u"[SERVNAAM]")
        return line.servNaam;
    if (e == u"[ADRES]")
        return line.adres;
    if (e == u"[PLAATS]")
        return line.plaats;
    if (e == u"[TELNUMMER]")
        return line.telnummer;
    if (e == u"[REPORTERNAAM]")
        return line.reporterNaam;
    if (e == u"[TERUGBELLEN]") {
        // A call-back value of 0 prints the call-back time in minutes, so a time of 15 prints "15
        // min."; 1 prints the yes text; any other value prints as its number.
        if (line.terugbellen == 0)
            return QString::number(line.terugBelTijd) + QStringLiteral(" min.");
        return line.terugbellen == 1 ? texts(kTextYes) : QString::number(line.terugbellen);
    }
    if (e == u"[SCHERMDATA]")
        return line.schermdata;
    if (e == u"[SCHERMDATA_1]")
        return line.schermdata1;
    // A sick member prints the yes text; a member who is not sick prints nothing.
    if (e == u"[ZIEK]")
        return line.ziek ? texts(kTextYes) : QString();
    return QString();
}

bool TServicePrints::StartsGroup(const std::vector<TGroupListLine> &lines, int index)
{
    // An index outside the lines, such as the -1 of a row without kLineField, never starts a
    // group.
    if (index < 0 || index >= int(lines.size()))
        return false;
    // A group starts wherever the group name differs from the line before. A group's members must
    // therefore be adjacent, and a name that comes back later starts its group again.
    return index == 0 || lines.at(index - 1).servGroep != lines.at(index).servGroep;
}

QString TServicePrints::RosterValue(const QString &expression, const std::vector<TRosterPrintLine> &lines, int index,
                                    bool exporting)
{
    if (index < 0 || index >= int(lines.size()))
        return QString();
    const TRosterPrintLine &line = lines.at(index);
    const TRosterPrintLine *before = index > 0 ? &lines.at(index - 1) : nullptr;
    // Always false on the first line, so the first line prints its date and its group name even in
    // the preview.
    const bool sameDate = before && before->datum == line.datum;
    const QString e = expression.toUpper();
    if (e == u"[DATUM]")
        return !exporting && sameDate ? QString() : DateToStr(line.datum);
    if (e == u"[SERVICEGROEPNAAM]")
        return !exporting && sameDate && before->servicegroepNaam == line.servicegroepNaam ? QString()
                                                                                           : line.servicegroepNaam;
    if (e == u"[SERVICEMANNAAM]")
        return line.servicemanNaam;
    if (e == u"[DAGINDELINGNAAM]")
        return line.dagindelingNaam;
    if (e == u"[1ELIJNSTART]")
        return LineTime(line.eersteLijnActief, line.eersteLijnStart);
    if (e == u"[1ELIJNSTOP]")
        return LineTime(line.eersteLijnActief, line.eersteLijnStop);
    if (e == u"[2ELIJNSTART]")
        return LineTime(line.tweedeLijnActief, line.tweedeLijnStart);
    if (e == u"[2ELIJNSTOP]")
        return LineTime(line.tweedeLijnActief, line.tweedeLijnStop);
    return QString();
}

void TServicePrints::GroupListReport(TQuickRep &report, const std::vector<TGroupListLine> &lines, const TTexts &texts)
{
    report.SetTitle(texts(kServicePrintsTextGroupListTitle));
    report.SetLandscape(true);
    report.SetHeadersBold(true);
    AddColumns(report, std::begin(kGroupColumns), std::end(kGroupColumns), texts);
    const std::vector<TListColumn> members =
        PlacedColumns(std::begin(kMemberColumns), std::end(kMemberColumns), texts, kMemberIndent, kLandscapeWidth);
    AddColumns(report, members.data(), members.data() + members.size(), texts);
    // Set after the columns are added: the group row's fields print bold, the members' fields do
    // not.
    for (TQRField &f : report.DetailBand().fields)
        f.bold = IsGroupField(f);
    QList<TQRRow> rows;
    for (int i = 0; i < int(lines.size()); ++i) {
        const TGroupListLine &l = lines.at(i);
        // The row carries some fields that no column prints. The printed text comes from the value
        // hook over the kept lines, and kLineField ties each row back to its line.
        rows.append({{QStringLiteral("ServGroep"), l.servGroep},
                     {QStringLiteral("OproepVolgorde"), l.oproepVolgorde},
                     {QStringLiteral("ServNr"), l.servNr},
                     {QStringLiteral("ServNaam"), l.servNaam},
                     {QStringLiteral("Adres"), l.adres},
                     {QStringLiteral("Plaats"), l.plaats},
                     {QStringLiteral("Telnummer"), l.telnummer},
                     {QStringLiteral("OproepNummer"), l.oproepNummer},
                     {QStringLiteral("Ziek"), l.ziek},
                     {QStringLiteral("TerugBelTijd"), l.terugBelTijd},
                     {QStringLiteral("Terugbellen"), l.terugbellen},
                     {QStringLiteral("Schermdata"), l.schermdata},
                     {QStringLiteral("Schermdata_1"), l.schermdata1},
                     {QStringLiteral("plaatsingroep"), l.plaatsInGroep},
                     {QStringLiteral("ReporterNaam"), l.reporterNaam},
                     {kLineField, i}});
    }
    report.SetRows(rows);
    // The hooks may run again after this returns (a print from the preview lays the report out anew).
    const auto kept = std::make_shared<const std::vector<TGroupListLine>>(lines);
    // The text is replaced only for a row with a valid line; any other row keeps the text it came
    // with.
    report.SetValueHook([kept, texts](const QString &expression, const TQRRow &row, bool, QString &text) {
        const int line = ServiceLineOf(row);
        if (line >= 0 && line < int(kept->size()))
            text = GroupListValue(expression, kept->at(line), texts);
    });
    report.SetBeforePrintHook([kept](TQRDetailBand &band, const TQRRow &row, bool) {
        const bool starts = StartsGroup(*kept, ServiceLineOf(row));
        // A group's first line is one group row taller. Its group fields print at the top with
        // their design widths, and the member fields move down below them. On other lines the
        // group fields get width 0, so nothing prints for them, and the members sit at the top of
        // the band.
        band.height = starts ? kGroupRowHeight + TQuickRep::kLineHeight : TQuickRep::kLineHeight;
        for (TQRField &f : band.fields) {
            if (IsGroupField(f)) {
                f.top = 0;
                f.width = starts ? DesignWidth(f) : 0;
            } else {
                f.top = starts ? kGroupRowHeight : 0;
            }
        }
        return true;
    });
}

void TServicePrints::RosterTitle(TQuickRep &report, const TTexts &texts)
{
    report.SetTitle(texts(kServicePrintsTextRosterTitle));
    report.SetLandscape(true);
}

void TServicePrints::RosterColumns(TQuickRep &report, const TTexts &texts)
{
    report.SetHeadersBold(true);
    const std::vector<TListColumn> columns =
        PlacedColumns(std::begin(kRosterColumns), std::end(kRosterColumns), texts, 0, kLandscapeWidth);
    AddColumns(report, columns.data(), columns.data() + columns.size(), texts);
}

// Each row's kLineField is what lets the RosterValues hook find its line and the line before it.
void TServicePrints::RosterRows(TQuickRep &report, const std::vector<TRosterPrintLine> &lines)
{
    QList<TQRRow> rows;
    for (int i = 0; i < int(lines.size()); ++i) {
        const TRosterPrintLine &l = lines.at(i);
        rows.append({{QStringLiteral("Datum"), l.datum},
                     {QStringLiteral("ServicegroepNaam"), l.servicegroepNaam},
                     {QStringLiteral("PlaatsInGroep"), l.plaatsInGroep},
                     {QStringLiteral("ServicemanNaam"), l.servicemanNaam},
                     {QStringLiteral("DagindelingNaam"), l.dagindelingNaam},
                     {QStringLiteral("1eLijnActief"), l.eersteLijnActief},
                     {QStringLiteral("1eLijnStart"), l.eersteLijnStart},
                     {QStringLiteral("1eLijnStop"), l.eersteLijnStop},
                     {QStringLiteral("2eLijnActief"), l.tweedeLijnActief},
                     {QStringLiteral("2eLijnStart"), l.tweedeLijnStart},
                     {QStringLiteral("2eLijnStop"), l.tweedeLijnStop},
                     {kLineField, i}});
    }
    report.SetRows(rows);
}

void TServicePrints::RosterValues(TQuickRep &report, const std::vector<TRosterPrintLine> &lines)
{
    const auto kept = std::make_shared<const std::vector<TRosterPrintLine>>(lines);
    // The hook passes on whether the report is being exported: the preview and paper leave
    // repeated dates and group names blank, while an export prints every value.
    report.SetValueHook([kept](const QString &expression, const TQRRow &row, bool exporting, QString &text) {
        const int line = ServiceLineOf(row);
        if (line >= 0 && line < int(kept->size()))
            text = RosterValue(expression, *kept, line, exporting);
    });
}
