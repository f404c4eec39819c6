#pragma once
// The inputs of the field modules: raw module data into one ND_Input.DB row per input
// (UpdateModuleInputs, after every post of a module row) and those rows into the module's alarm
// and repeat masks (EvaluateInputs, from the network machines). Delays, repeats, thresholds with
// their dead band, the analog range check and ring buffer, normally-closed inputs and the recover
// delay of Dupline groups are decided here. Times in the rows are local wall-clock times.
//
// A row the store cannot take (a full disk) is kept here as it would have been written and counts
// as written: the evaluation goes on from it, so every change is reported while nothing can be
// stored, and the row is written as soon as the store takes writes again.
//
// Most polls bring nothing new, so what the evaluation needs of a module's rows is kept from one
// read to the next (from a poll to the evaluation of its answer, and on to the next round) for as
// long as the database's data version says that nothing in it has changed: a change by the window,
// by another program or by this unit itself makes the next use read the rows again.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class EDBEngineError;
class INetworkHost;
#include "TypedTables.h"

class TInputEvaluation {
public:
    static constexpr int kAnalogModel = 6017;
    // The digital modules: 8 inputs and 16 inputs.
    static constexpr int kModel6052 = 6052;
    static constexpr int kModel6053 = 6053;
    static constexpr int kRangeFaultInput = 16;
    static constexpr int kRingBufferChars = 210;
    static constexpr int kSampleChars = 7;

    explicit TInputEvaluation(INetworkHost &host);
    ~TInputEvaluation();
    TInputEvaluation(const TInputEvaluation &) = delete;
    TInputEvaluation &operator=(const TInputEvaluation &) = delete;

    void UpdateModuleInputs(int address, int model, const QString &values, qint64 data);
    // The alarm mask (bit n-1 = input n in alarm); repeatMask gets the inputs due for a repeat.
    quint32 EvaluateInputs(int address, int model, quint32 &repeatMask);
    // After EvaluateInputs of the module: the local time from which its masks can change with
    // nothing new in its rows, when an input's repeat comes due; the evaluation's own moment when an
    // input waits out a delay (the recover delay may be changed meanwhile); invalid when nothing
    // waits. A clock set back makes a repeat due at once: the caller evaluates again then too.
    QDateTime NextChange(int address, const QDateTime &evaluated) const;

    // Whether a moment plus seconds lies before now. A moment in the future (the clock was set
    // back, or daylight saving time fell back) counts as passed, so no delay or repeat waits for
    // the clock to catch up with it.
    static bool Passed(const QDateTime &moment, qint64 seconds, const QDateTime &now);

private:
    // What the evaluation reads of an input row, as the row's fields read (an empty field as 0,
    // false or 30-12-1899).
    struct TInputRow {
        qint64 bookmark = 0;
        int input = 0;
        bool hasNc = false; // NC is not empty
        bool nc = false;
        bool hasCurrentState = false;
        int currentState = 0;
        int lastState = 0;
        qint64 delaySecs = 0;
        qint64 repeatMins = 0;
        QDateTime lastChange;
        QDateTime lastSent;
        bool unsaved = false; // holds what its table row could not take yet
        // An analog input's value and its scaled value that its row could not take yet.
        bool valueUnsaved = false;
        double currentValue = 0;
        double translatedValue = 0;

        // Whether the row already holds this state (and its NC flag).
        bool Holds(int state) const { return hasNc && hasCurrentState && currentState == state; }
        bool InAlarm() const { return nc ? lastState == 0 : lastState == 1; }
    };
    // A module's rows in input order, and the data version of the database they were read at.
    struct TModuleRows {
        qint64 version = 0;
        std::vector<TInputRow> rows;
    };

    TTableOf<Tbl::ND_Input> &Inputs();
    // Finds the input's row or appends it with the defaults; the table stands on it, in edit.
    void FindOrAppend(int address, int input, bool analog);
    bool FindRow(int address, int input);
    // The module's rows: as kept while nothing in the database changed, else read again in one
    // walk over them.
    std::vector<TInputRow> &ModuleRows(int address);
    TInputRow CurrentRow();
    // The row in edit, found again by its bookmark.
    void EditRow(const TInputRow &row);
    // The kept row of an input, or null.
    static TInputRow *KeptRow(std::vector<TInputRow> &rows, int input);
    // Writes the row's state to its table row (made with the defaults when missing). When the
    // store refuses it, the row is kept unsaved and the host told; false then.
    bool WriteRow(int address, TInputRow &row, bool analog);
    // Writes what earlier evaluations of the module could not store.
    void WriteUnsaved(int address, bool analog);
    // A copy of the kept row of an input (an empty row when none); taken before the table is put on
    // the row, as reading the module's rows moves the table.
    TInputRow KeptCopy(int address, int input);
    // Puts what the kept row holds unsaved into the row in edit (its values too when asked).
    void ApplyKept(const TInputRow &kept, bool values);
    // Sets the row in edit's state fields from the kept row: its states, times and
    // normally-closed flag, and its values when asked and not yet stored.
    void SetKeptFields(const TInputRow &row, bool values);
    // Posts the row in edit; when the store refuses it, its state goes to the kept row instead.
    void PostOrKeep(int address, int input);
    void StoreRefused(const EDBEngineError &e);
    void UpdateDigital(int address, int inputs, qint64 data);
    void UpdateAnalog(int address, const QString &values);
    void TakeSample(const QString &sample, bool takeSample);
    void SetCurrentState(int state, const QDateTime &now);
    void EvaluateThresholds(const QDateTime &now);
    bool OutOfRange();
    void DelayStep(int address, int model, TInputRow &row, quint32 bit, quint32 &repeatMask, const QDateTime &now);
    static int TextNumber(const QString &text);

    INetworkHost &m_host;
    std::unique_ptr<TTableOf<Tbl::ND_Input>> m_inputs;
    QHash<int, TModuleRows> m_rows; // by module address
    QDateTime m_lastSample; // UTC; all eight analog inputs sample together
};
