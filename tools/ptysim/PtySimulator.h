#pragma once
// What the device simulators share: a pseudo-terminal whose slave path is printed as the first
// line on standard output, the bytes of its master side handed to the device, the device's bytes
// written back, and control lines from standard input, each confirmed with "ok <line>" or
// "! unknown <line>" ("quit" ends the program).

#include <QByteArray>
#include <QString>

#include <functional>

class QCoreApplication;

// A line on standard output, at once.
void PrintLine(const QString &line);

struct TPtySimulator {
    std::function<void(const QByteArray &bytes)> feed; // bytes from the line
    std::function<bool(const QString &line)> control; // false when not understood
    // Set by Run: where the device writes its bytes.
    std::function<void(const QByteArray &bytes)> *send = nullptr;

    // Opens the terminal and runs the event loop; returns the exit code.
    int Run(QCoreApplication &app);
};
