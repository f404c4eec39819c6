#pragma once
// How the two printed lists of the people on call read: the list of the service groups with their
// members (TServiceEdits::GroupList) and the duty roster by date (TRosterPrintList), laid out as
// reports. Kept apart from the forms so that every printed value is plain code.

#include "RosterPrintList.h"
#include "ServiceEdits.h"

#include <QString>

#include <functional>
#include <vector>

class TQuickRep;

class TServicePrints {
public:
    // A language text by its number.
    using TTexts = std::function<QString(int number)>;

    static constexpr int kTextSecondChoice = 505;
    static constexpr int kTextFirstChoice = 506;
    static constexpr int kTextYes = 507;

    // The printed text of a detail expression ("[ZIEK]") of the group list; empty for an
    // expression the list does not know.
    static QString GroupListValue(const QString &expression, const TGroupListLine &line, const TTexts &texts);
    // Whether a line is the first of its group, which prints the group on a row of its own above it.
    static bool StartsGroup(const std::vector<TGroupListLine> &lines, int index);

    // The printed text of a detail expression ("[DATUM]") of the roster's line at index. In the
    // preview and on paper a date shows on its first line only, and a group name only where it
    // differs from the line before on the same date; an export keeps every value. An inactive line's
    // start and stop read "-" either way.
    static QString RosterValue(const QString &expression, const std::vector<TRosterPrintLine> &lines, int index,
                               bool exporting);

    // The list report of the groups: its title, columns, bold headers and rows, with the values and
    // the group row above each group's first member. The report keeps its own copy of the lines.
    static void GroupListReport(TQuickRep &report, const std::vector<TGroupListLine> &lines, const TTexts &texts);
    // The roster's report over its lines, likewise; the steps of the roster's progress bar are the
    // title, the columns, the rows and the values.
    static void RosterTitle(TQuickRep &report, const TTexts &texts);
    static void RosterColumns(TQuickRep &report, const TTexts &texts);
    static void RosterRows(TQuickRep &report, const std::vector<TRosterPrintLine> &lines);
    static void RosterValues(TQuickRep &report, const std::vector<TRosterPrintLine> &lines);

    // The field of a report row that holds the row's place in its list, for the hooks that look at
    // the line before.
    static const QString kLineField;
};
