#pragma once
// The end of the user's session (or of the service) reaches a program as SIGTERM, SIGINT or SIGHUP.
// The watcher turns those signals into Qt signals on the main thread: the handler only writes the
// signal's number into a pipe, and the event loop reads it. The first signal asks for the orderly
// stop (sessionEnding); every later one, e.g. a second Ctrl-C while the stop waits, forces it.
//
// One watcher is active at a time; it puts the previous handlers back when it goes.

#include <QObject>

class QSocketNotifier;

class TSessionWatcher : public QObject {
    Q_OBJECT
public:
    explicit TSessionWatcher(QObject *parent = nullptr);
    ~TSessionWatcher() override;

    bool IsActive() const { return m_notifier != nullptr; } // false when another watcher was active
    int SignalsSeen() const { return m_seen; }

signals:
    void sessionEnding();
    void forceStop();

private:
    void ReadPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_seen = 0;
};
