#pragma once
// The printed list of every location with its alarm definitions: per location a bold block with
// its code, name, address, place, telephone numbers and reporting device, each location on a page
// of its own, then a line per alarm with its call-out settings in words. Kept apart from the form
// so that the list's layout and every printed value are plain code.

#include "AlarmReport.h"

#include <QString>

#include <functional>
#include <vector>

class TQuickRep;

class TLocationPrints {
public:
    // A language text by its number.
    using TTexts = std::function<QString(int number)>;

    static constexpr int kTextTitle = 503;

    // The printed text of a detail expression ("[OPROEP]", upper case) for the field's value: the
    // words of the eight coded fields; any other value, or any other field, prints as it is.
    static QString Value(const QString &expressionUpper, const QString &value, const TTexts &texts);

    // Whether the line at index is the first of its location (its block prints above it).
    static bool StartsLocation(const std::vector<TAlarmReportLine> &lines, int index);

    // The list report over the lines: title, bold column headers, the nineteen fields placed as
    // the list lays them out, and the hooks that print each location's block and the values in
    // words. The report keeps its own copy of the lines.
    static void ListReport(TQuickRep &report, const std::vector<TAlarmReportLine> &lines, const TTexts &texts);
};
