#pragma once
// The inputs of the field modules: raw module data into one ND_Input.DB row per input
// (UpdateModuleInputs, after every post of a module row) and those rows into the module's alarm
// and repeat masks (EvaluateInputs, from the network machines). Delays, repeats, thresholds with
// their dead band, the analog range check and ring buffer, normally-closed inputs and the recover
// delay of Dupline groups are decided here. Times in the rows are local wall-clock times.

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class INetworkHost;
class TTable;

class TInputEvaluation {
public:
    static constexpr int kAnalogModel = 6017;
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

    // Whether a moment plus seconds lies before now. A moment in the future (the clock was set
    // back, or daylight saving time fell back) counts as passed, so no delay or repeat waits for
    // the clock to catch up with it.
    static bool Passed(const QDateTime &moment, qint64 seconds, const QDateTime &now);

private:
    TTable &Inputs();
    // Finds the input's row or appends it with the defaults; the table stands on it, in edit.
    void FindOrAppend(int address, int input, bool analog);
    bool FindRow(int address, int input);
    // Stands on each of the module's rows in turn, in input order, and tells visit the input.
    void WalkRows(int address, const std::function<void(int)> &visit);
    // Whether the current row already holds this state (and its NC flag).
    bool Holds(int state);
    void UpdateDigital(int address, int inputs, qint64 data);
    void UpdateAnalog(int address, const QString &values);
    void TakeSample(const QString &sample, bool takeSample);
    void SetCurrentState(int state, const QDateTime &now);
    void EvaluateThresholds(const QDateTime &now);
    bool OutOfRange();
    void DelayStep(bool recoverAware, quint32 bit, quint32 &repeatMask, const QDateTime &now);
    bool InAlarm();
    static int TextNumber(const QString &text);

    INetworkHost &m_host;
    std::unique_ptr<TTable> m_inputs;
    QDateTime m_lastSample; // UTC; all eight analog inputs sample together
};
