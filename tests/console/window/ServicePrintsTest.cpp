// The printed values and the layout of the group list and the roster print.
#include "ServicePrints.h"
#include "FormatSettingsGuard.h"
#include "TaalSeed.h"
#include "report/QuickRep.h"

#include <QFontMetrics>

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Gives each text number back as "T" followed by the number, so an expected caption such as "T506"
// shows which text the code under test asked for, whatever the language tables hold.
QString ServiceTexts(int number) { return QStringLiteral("T%1").arg(number); }

class ServicePrintsTest : public ::testing::Test {
protected:
    // The fixture's formats member is built with the fixture, before SetUp runs, and the formats
    // are then fixed so the expected dates and times do not depend on the machine's settings.
    void SetUp() override
    {
        TFormatSettings f = FormatSettings();
        f.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        f.LongTimeFormat = QStringLiteral("hh:nn");
        SetFormatSettings(f);
    }
    // Each line as the preview (or an export) prints it: its values joined by "|".
    static QStringList Printed(const std::vector<TRosterPrintLine> &lines, bool exporting)
    {
        static const char *const expressions[] = {"[DATUM]",           "[SERVICEGROEPNAAM]", "[SERVICEMANNAAM]",
                                                  "[DAGINDELINGNAAM]", "[1ELIJNSTART]",      "[1ELIJNSTOP]",
                                                  "[2ELIJNSTART]",     "[2ELIJNSTOP]"};
        QStringList printed;
        // RosterValue takes an int index together with the whole vector, so it can compare line i
        // with the line before it.
        for (int i = 0; i < int(lines.size()); ++i) {
            QStringList values;
            for (const char *e : expressions)
                values << TServicePrints::RosterValue(QLatin1String(e), lines, i, exporting);
            printed << values.join(u'|');
        }
        return printed;
    }
    FormatSettingsGuard formats;
};

TEST_F(ServicePrintsTest, TheRosterPrintsADateAndAGroupOnlyWhereTheyChangeButExportsEveryValue)
{
    // Builds a line with fixed times for both duty lines; only the active flags vary, which
    // decides whether a time or "-" prints.
    const auto line = [](QDate day, const char *group, const char *man, bool line1, bool line2) {
        TRosterPrintLine l;
        l.datum = day;
        l.servicegroepNaam = QLatin1String(group);
        l.servicemanNaam = QLatin1String(man);
        l.dagindelingNaam = QStringLiteral("Dag");
        l.eersteLijnActief = line1;
        l.eersteLijnStart = QTime(7, 0);
        l.eersteLijnStop = QTime(19, 0);
        l.tweedeLijnActief = line2;
        l.tweedeLijnStart = QTime(19, 30);
        // The second line stops at 06:45, before its 19:30 start, so the line runs past midnight;
        // it still prints both times exactly as given.
        l.tweedeLijnStop = QTime(6, 45);
        return l;
    };
    const QDate day(2026, 3, 2);
    const std::vector<TRosterPrintLine> lines = {
        line(day, "Brand", "Jansen", true, false),
        line(day, "Brand", "Pietersen", false, true),
        line(day, "Storing", "Jansen", true, true),
        line(day.addDays(1), "Storing", "Jansen", true, false), // a new date shows its group again
        line(day.addDays(1), "Storing", "Pietersen", false, false),
    };
    // In the preview a blank field means "same as above", and an inactive duty line prints "-" for
    // both start and stop.
    EXPECT_EQ(Printed(lines, false).join(u'\n').toStdString(),
              QStringList({"02-03-2026|Brand|Jansen|Dag|07:00|19:00|-|-", "||Pietersen|Dag|-|-|19:30|06:45",
                           "|Storing|Jansen|Dag|07:00|19:00|19:30|06:45",
                           "03-03-2026|Storing|Jansen|Dag|07:00|19:00|-|-", "||Pietersen|Dag|-|-|-|-"})
                  .join(u'\n')
                  .toStdString());
    // When exporting, every row repeats its date and group, so each exported row stands on its
    // own.
    EXPECT_EQ(
        Printed(lines, true).join(u'\n').toStdString(),
        QStringList({"02-03-2026|Brand|Jansen|Dag|07:00|19:00|-|-", "02-03-2026|Brand|Pietersen|Dag|-|-|19:30|06:45",
                     "02-03-2026|Storing|Jansen|Dag|07:00|19:00|19:30|06:45",
                     "03-03-2026|Storing|Jansen|Dag|07:00|19:00|-|-", "03-03-2026|Storing|Pietersen|Dag|-|-|-|-"})
            .join(u'\n')
            .toStdString());
}

TEST_F(ServicePrintsTest, TheGroupListPrintsCallOrderCallBackAndSickInWords)
{
    struct Case {
        const char *expression;
        int order, callBack, minutes;
        bool sick;
        const char *printed;
    } cases[] = {
        {"[OPROEPVOLGORDE]", 0, 0, 0, false, "T506"},
        {"[oproepvolgorde]", 1, 0, 0, false, "T505"},
        {"[TERUGBELLEN]", 0, 0, 15, false, "15 min."},
        {"[TERUGBELLEN]", 0, 1, 15, false, "T507"},
        {"[ZIEK]", 0, 0, 0, true, "T507"},
        {"[ZIEK]", 0, 0, 0, false, ""},
        {"[SERVNR]", 0, 0, 0, false, "7"},
        {"[SCHERMDATA_1]", 0, 0, 0, false, "1234"},
    };
    for (const Case &c : cases) {
        TGroupListLine line;
        line.servNr = 7;
        line.oproepVolgorde = c.order;
        line.terugbellen = c.callBack;
        line.terugBelTijd = c.minutes;
        line.ziek = c.sick;
        // Schermdata and schermdata1 hold different values, so "1234" proves that "[SCHERMDATA_1]"
        // reads schermdata1 and not schermdata.
        line.schermdata = QStringLiteral("0612");
        line.schermdata1 = QStringLiteral("1234");
        EXPECT_EQ(TServicePrints::GroupListValue(QLatin1String(c.expression), line, ServiceTexts).toStdString(),
                  c.printed)
            << c.expression << " order " << c.order << " call-back " << c.callBack << " sick " << c.sick;
    }
}

TEST_F(ServicePrintsTest, AGroupStartsWhereItsNameChanges)
{
    std::vector<TGroupListLine> lines(4);
    lines[0].servGroep = lines[1].servGroep = QStringLiteral("Brand");
    lines[2].servGroep = lines[3].servGroep = QStringLiteral("Storing");
    // A group starts at index 0 and wherever servGroep differs from the previous line, so indexes
    // 0 and 2 start one.
    const bool starts[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TServicePrints::StartsGroup(lines, i), starts[i]) << i;
}

TEST_F(ServicePrintsTest, BothListsHaveTheirTitleAndBoldHeadersOverTheirColumns)
{
    // Collects the header captions in order and fails on any header that is not bold.
    const auto headers = [](TQuickRep &report) {
        QStringList captions;
        for (const TQRField &h : report.Headers()) {
            EXPECT_TRUE(h.bold) << h.caption.toStdString();
            captions << h.caption;
        }
        return captions;
    };
    TQuickRep groups;
    // The group list is built from an empty set of lines, so only its title, headers and detail
    // fields are checked. It has ten headers but twelve detail fields.
    TServicePrints::GroupListReport(groups, {}, ServiceTexts);
    EXPECT_EQ(groups.Title(), QStringLiteral("T509"));
    EXPECT_EQ(headers(groups),
              QStringList({"T510", "T49", "T511", "T512", "T513", "T514", "T516", "T517", "T518", "T519"}));
    QStringList fields;
    for (const TQRField &f : groups.DetailBand().fields)
        fields << f.FieldName();
    EXPECT_EQ(fields,
              QStringList({"ServGroep", "OproepVolgorde", "ServNr", "ServNaam", "Adres", "Plaats", "Telnummer",
                           "ReporterNaam", "Terugbellen", "Schermdata", "Schermdata_1", "Ziek"}));

    TQuickRep roster;
    // The roster's title and its columns come from two separate calls, and both are needed to get
    // the full layout.
    TServicePrints::RosterTitle(roster, ServiceTexts);
    TServicePrints::RosterColumns(roster, ServiceTexts);
    EXPECT_EQ(roster.Title(), QStringLiteral("T468"));
    EXPECT_EQ(headers(roster), QStringList({"T41", "T86", "T49", "T135", "T137", "T138", "T139", "T140"}));
}

// The headers of both lists each fit their column and keep clear of the next, in both languages,
// on the landscape page: the group list's "Terugbellen" once ran into "Schermdata 1".
TEST_F(ServicePrintsTest, TheHeadersFitTheirColumnsAndKeepApart)
{
    const QFontMetrics bold(TQuickRep::ReportFont(true));
    // The report must be landscape, so the page height constant gives the printable width once a
    // margin is taken off each side.
    const int pageWidth = TQuickRep::kPageHeight - 2 * TQuickRep::kMargin;
    struct List {
        const char *name;
        int headers;
        std::function<void(TQuickRep &, const TServicePrints::TTexts &)> make;
    };
    const List lists[] = {
        {"group list", 10,
         [](TQuickRep &r, const TServicePrints::TTexts &t) { TServicePrints::GroupListReport(r, {}, t); }},
        {"roster", 8,
         [](TQuickRep &r, const TServicePrints::TTexts &t) {
             TServicePrints::RosterTitle(r, t);
             TServicePrints::RosterColumns(r, t);
         }},
    };
    for (const List &list : lists) {
        for (const bool dutch : {true, false}) {
            // Looks up the real Dutch or English text by number. A number missing from the table
            // yields an empty caption, which the check below rejects.
            const auto texts = [dutch](int number) {
                for (const TaalText &t : TaalTexts())
                    if (t.number == number)
                        return dutch ? t.dutch : t.english;
                return QString();
            };
            const std::string what = std::string(list.name) + (dutch ? " in Dutch" : " in English");
            TQuickRep report;
            list.make(report, texts);
            ASSERT_TRUE(report.Landscape()) << what;
            const QList<TQRField> headers = report.Headers();
            ASSERT_EQ(headers.size(), list.headers) << what;
            for (int i = 0; i < headers.size(); ++i) {
                const TQRField &h = headers.at(i);
                ASSERT_FALSE(h.caption.isEmpty()) << what << " " << i;
                // Captions are measured with the bold report font because the headers print bold.
                EXPECT_LE(bold.horizontalAdvance(h.caption), h.width) << what << ": " << h.caption.toStdString();
                // The strict less-than requires a gap of at least one unit before the next header.
                // The last header only has to end within the printable width.
                if (i + 1 < headers.size())
                    EXPECT_LT(h.left + h.width, headers.at(i + 1).left)
                        << what << ": " << h.caption.toStdString() << " runs into "
                        << headers.at(i + 1).caption.toStdString();
                else
                    EXPECT_LE(h.left + h.width, pageWidth) << what << ": " << h.caption.toStdString();
            }
            // Each value with a header prints under it.
            for (const TQRField &f : report.DetailBand().fields) {
                // These two detail fields have no header of their own, so there is nothing to line
                // them up with.
                if (f.FieldName() == u"ServGroep" || f.FieldName() == u"OproepVolgorde")
                    continue;
                // Every other detail field must match some header's left and width exactly, so a
                // value never drifts from its caption when a header width changes.
                EXPECT_TRUE(std::any_of(headers.begin(), headers.end(),
                                        [&](const TQRField &h) { return h.left == f.left && h.width == f.width; }))
                    << what << ": " << f.FieldName().toStdString();
            }
        }
    }
}

} // namespace
