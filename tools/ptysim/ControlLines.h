#pragma once
// Control lines of a simulator from its standard input: each line goes to the control hook and is
// confirmed on standard output with "ok <line>" or "! unknown <line>"; "quit" ends the event loop.
// When standard input closes, the simulator goes on without control.

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <functional>

class QCoreApplication;

class TControlLines {
public:
    TControlLines(QCoreApplication &app, std::function<bool(const QString &line)> control);

private:
    void Read();

    QCoreApplication &m_app;
    std::function<bool(const QString &line)> m_control;
    QSocketNotifier m_stdin;
    QByteArray m_bytes;
};
