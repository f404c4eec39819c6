#pragma once
// The local alarm station's alarm flag: 1 while the station's alarm sounds, 0 otherwise. The
// engine owns it; the station's beeper sets it and every channel machine reads it to switch its
// device's horn output. Both get it when they are made, so neither can run unconnected.

class TLocalAlarmFlag {
public:
    int Value() const { return m_value; }
    void Set(int value) { m_value = value; }

private:
    int m_value = 0;
};
