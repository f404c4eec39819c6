#pragma once
// The speech-busy flag: the PC's one sound output records into one channel's device at a time.
// The engine owns it; every channel machine gets it when it is made, takes it before it records
// and gives it back when its recording ends or the machine goes. The others wait for it.

class TSpeechBusyFlag {
public:
    bool Busy() const { return m_busy; }
    void Take() { m_busy = true; }
    void Release() { m_busy = false; }

private:
    bool m_busy = false;
};
