#pragma once
// TExactWake: a one-shot wake-up at an exact moment. Qt rounds the wait for a timer up to the next
// whole millisecond, so a 25 ms timer fires between 25 and 26 ms after its start; a kernel timer
// (timerfd) wakes the event loop at the moment itself. Without one (timerfd refused) it never
// fires, and whoever armed it goes by the Qt timer alone.

#include <QObject>

#include <chrono>

class QSocketNotifier;

class TExactWake : public QObject {
    Q_OBJECT
public:
    explicit TExactWake(QObject *parent = nullptr);
    ~TExactWake() override;

    // Arms the wake-up this long from now, replacing one armed before.
    void Start(std::chrono::nanoseconds after);
    void Stop();
    bool IsArmed() const;
    // Time left until the wake-up; zero when it is not armed.
    std::chrono::nanoseconds Remaining() const;

signals:
    void expired();

private:
    void Readable();

    int m_fd = -1;
    bool m_set = false; // set and its expiry not read yet
    QSocketNotifier *m_notifier = nullptr;
};
