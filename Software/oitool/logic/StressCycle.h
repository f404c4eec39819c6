#pragma once
// The course of the stress test: which location and alarm come next, and whether as an alarm or a
// rest. Each step gives one line and moves on; the ranges and the kind of cycle are read at every
// step, so a change on the form counts from the next line.

#include <QString>

enum class TStressState {
    Alarm = 0, // every line an alarm
    Rest = 1, // every line a rest
    CyclePerLocation = 2, // a location's alarms, then its rests, then the next location
    CycleGlobal = 3, // every pair as an alarm, then every pair as a rest
};

struct TStressRange {
    int loc1 = 1;
    int loc2 = 1;
    int al1 = 1;
    int al2 = 1;
};

class TStressCycle {
public:
    // Back to the start: location 0, alarm 0 (the next step takes the lower bounds), alarms first.
    void Reset();
    // The line of this step; the position then moves on.
    QString Step(const TStressRange &range, TStressState state, bool withText);
    // The line for location (4 digits) and alarm (2 digits): an alarm ("A,1", or "T,1" with the
    // text message) or a rest ("R,0"), with ",Text message: LLLL-AA" when the text is asked for.
    static QString Line(int location, int alarm, bool rest, bool withText);

    int Location() const { return m_location; }
    int Alarm() const { return m_alarm; }
    bool RestPass() const { return m_restPass; }

private:
    int m_location = 0;
    int m_alarm = 0;
    bool m_restPass = false;
};
