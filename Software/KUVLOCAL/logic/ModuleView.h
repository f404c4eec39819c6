#pragma once
// What the module grid of "Local status" shows and changes: the rows of ND_Mod.DB in the order of
// the index "Dupline" (address, then matrix letter), each with its calculated address and the name
// of its location; the filter of "View master:" that shows one Dupline master's groups; the list of
// locations the grid offers, and the choice of a module's location. Windowless, on the program's
// database.

#include "TypedTables.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class TDatabase;

// One row of the grid as last read.
struct TModuleRow {
    int locationcode = 0;
    int address = 0;
    QString matrix;
    QString modmatrix; // the calculated address
    QString lokName; // the location's Naam; empty when there is none
    QVariant model, error, nd, c, data; // empty when the field is
    QString values; // the module's last answer (the samples of an analog module)
    bool operator==(const TModuleRow &) const = default;
};

// A location the grid's drop-down offers.
struct TLocationChoice {
    int code = 0;
    QString name;
    bool operator==(const TLocationChoice &) const = default;
};

class TModuleView {
public:
    static constexpr int kMasters = 16;
    static inline const QString kLocationInUse = QStringLiteral("You can only assign a location to one address");
    static inline const QString kWriteError = QStringLiteral("Error writing to database");

    // The calculated address (modmatrix): the address as text without a matrix letter (NuDam);
    // with one, the letter, "-" and the node: the first two digits of a four-digit address, "0"
    // and the first digit of a three-digit one; any other address as text.
    static QString ModMatrix(int address, const QString &matrix);

    // The addresses "View master:" shows: above `above` and below `below`. Entry i (0 for "1") is
    // one master's groups (i*100+100 < address < i*100+200); no entry (-1) the addresses 1 to 99.
    struct TRange {
        int above = 0;
        int below = 100;
        bool operator==(const TRange &) const = default;
    };
    static TRange MasterRange(int entry);
    static TFilterOf<Tbl::ND_Mod> MasterFilter(int entry);

    explicit TModuleView(TDatabase &db);
    ~TModuleView();

    // The filter of the view: on with the master entry (Dupline), or off (NuDam).
    void SetFilter(bool on, int entry);
    bool Filtered() const { return m_filtered; }
    int FilterEntry() const { return m_entry; }

    // Reads the rows again; true when they differ from those read before.
    bool Read();
    const std::vector<TModuleRow> &Rows() const { return m_rows; }
    // The locations by name, as the drop-down lists them.
    std::vector<TLocationChoice> Locations();

    // The module whose location is `from` gets the location `to`. A location another module has
    // already is refused (the table's unique key): false, the row unchanged. Other store errors
    // are raised.
    bool AssignLocation(int from, int to);

private:
    TTableOf<Tbl::ND_Mod> &Modules();

    TDatabase &m_db;
    std::unique_ptr<TTableOf<Tbl::ND_Mod>> m_modules;
    std::vector<TModuleRow> m_rows;
    bool m_filtered = false;
    int m_entry = -1;
};
