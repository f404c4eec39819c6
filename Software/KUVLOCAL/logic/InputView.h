#pragma once
// What the window "Inputs" shows of one module and changes in hold mode: the module's rows of
// ND_Input.DB in input order, each named after the alarm of the module's location with the input's
// number (else the number itself), the bar gauge of an analog input, the two state squares, and
// the settings an operator may change while data collection is on hold. Windowless.

#include "TypedTables.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TDatabase;

// One input as last read; a field that is empty is an invalid QVariant.
struct TInputViewRow {
    qint64 id = 0;
    int input = 0;
    QString name;
    QVariant nc;
    QVariant currentState;
    QDateTime lastChange;
    QVariant lastState;
    QVariant delaySecs, repeatMins;
    QVariant lowerIn, upperIn, lowerOut, upperOut, alarmLower, alarmUpper;
    QVariant currentValue, translatedValue;
    QString unit;
    bool operator==(const TInputViewRow &) const = default;
};

class TInputView {
public:
    static constexpr int kAnalogModel = 6017;
    static inline const QString kCaption = QStringLiteral("Inputs of module: ");

    // The fields an operator may change in hold mode.
    enum class TSetting {
        NC,
        DelaySecs,
        RepeatMins,
        LowerIn,
        UpperIn,
        LowerOut,
        UpperOut,
        AlarmLower,
        AlarmUpper,
        Value,
        Unit
    };

    // The red part of the gauge of an analog input, in pixels of a gauge `width` wide: 0 when a
    // value is missing or both range ends are 0, the whole width when the ends are equal, else the
    // value's place in the raw range; the three read as whole numbers, the part kept within 0 and
    // the width.
    static int GaugeWidth(const QVariant &lowerIn, const QVariant &upperIn, const QVariant &currentValue, int width);
    // The delayed state is an alarm: LastState 1 on a normally-open input, 0 on a normally-closed.
    static bool InAlarm(const TInputViewRow &row);
    // The raw state is on (CurrentState 1).
    static bool RawOn(const TInputViewRow &row);
    // A number typed into a field: "." or "," as the decimal separator; false when it is none.
    static bool ParseNumber(const QString &text, double &value);

    explicit TInputView(TDatabase &db);
    ~TInputView();

    // The module shown: its address, location and model, as "Details..." took them from the grid.
    void SetModule(int address, int location, int model);
    int Address() const { return m_address; }
    int Location() const { return m_location; }
    int Model() const { return m_model; }
    QString Caption() const { return kCaption + QString::number(m_address); }
    // The filter of the input view ("Address=" and the address).
    TFilterOf<Tbl::ND_Input> Filter() const { return Tbl::Eq(Tbl::ND_Input::Address, m_address); }

    // Reads the module's rows again; true when they differ from those read before.
    bool Read();
    const std::vector<TInputViewRow> &Rows() const { return m_rows; }

    // Writes one setting of an input row and posts it at once; a value of the wrong kind for the
    // setting raises the store's conversion error, and so does a row that is gone.
    void Set(qint64 id, TSetting setting, const QVariant &value);

private:
    TTableOf<Tbl::ND_Input> &Inputs();

    TDatabase &m_db;
    std::unique_ptr<TTableOf<Tbl::ND_Input>> m_inputs;
    std::vector<TInputViewRow> m_rows;
    int m_address = 0;
    int m_location = 0;
    int m_model = 0;
};
