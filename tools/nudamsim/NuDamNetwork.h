#pragma once
// A stand-in for a NuDam network behind its master, for tests and demonstrations: modules of
// models 6017 (eight analog inputs), 6052 (eight digital inputs) and 6053 (sixteen digital inputs)
// at addresses, answering the ASCII commands the field interface uses as the modules do:
//   $AA2  configuration "!AATTCCFF"     $AAM  name "!AA" + model
//   $AA6  digital inputs                 #AAA  the eight analog values, 7 characters each
//   %AANNTT0600  a new address: "!NN"
// Control lines change the network while it runs (see Control): inputs, analog values, a module
// that falls silent or answers garbage, a module added (at 00 or 01, as a new one arrives).
//
// The network has no port of its own: bytes from the line go into Feed(), answers come out
// through the Send hook, so a program can put it on a pseudo-terminal and a test can drive it
// directly.

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <map>

class TNuDamNetwork {
public:
    struct Module {
        int model = 6053;
        quint16 inputs = 0; // bit n-1 = input n closed (digital models)
        std::array<double, 8> analog{}; // input 1..8 (model 6017)
        bool silent = false;
        bool garbage = false;
        int lateMs = 0; // its answers come this long after the command; 0 at once
    };
    // "late AA on": just after the 1.5 s in which the field interface waits for a poll's answer.
    static constexpr int kDefaultLateMs = 1600;

    // Bytes as they come off the line; every command ends with CR.
    void Feed(const QByteArray &bytes);
    // A control line; false when not understood. Addresses are two hexadecimal digits.
    //   add AA model          remove AA             input AA n on|off     flip AA n
    //   analog AA n value     silent AA on|off      garbage AA on|off
    //   late AA on|off|ms     (its answers come late: kDefaultLateMs, or ms)
    bool Control(const QString &line);
    bool AddModule(int address, int model);

    std::map<int, Module> Modules;
    // Where the answers go, and a trace of every command in ("< text") and answer out ("> text").
    std::function<void(const QByteArray &bytes)> Send;
    // Where a late module's answers go, with the delay: the owner sends them when it is over.
    std::function<void(const QByteArray &bytes, int delayMs)> SendLater;
    std::function<void(const QString &line)> Trace;

    static QByteArray Hex(int value, int digits);

private:
    void Command(const QByteArray &text);
    QByteArray Answer(int address, Module &module, const QByteArray &text);
    void Reply(const QByteArray &text, int lateMs = 0);
    static bool Address(const QString &text, int &address);
    static bool OnOff(const QString &text, bool &on);

    QByteArray m_buffer;
};
