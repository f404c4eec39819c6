#pragma once
// The open interface's refused lines, in the log per client in summary. A client that sends
// thousands of lines the engine refuses (unknown, "NAK", "ERROR", too long) would otherwise write a
// log line each and roll KUVMELD.LOG over within seconds, taking the diagnostic history with it:
// the first refusal of a client in an interval is logged in full, the rest of that interval as
// one count with the client's address and the last of them.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

class TOIRefusalLog {
public:
    static constexpr int kIntervalMs = 60000;

    explicit TOIRefusalLog(std::function<void(const QString &)> log) : m_log(std::move(log)) { }

    void Refused(const QString &peer, const QString &line, const QString &why);
    // Writes the count of every client whose interval has passed (all of them when `all`); true
    // while counts are left to write later.
    bool Flush(bool all = false);

private:
    struct TPeer {
        QDateTime since; // when the interval's first refusal was logged in full
        int counted = 0; // refusals since, not logged one by one
        QString last; // the last of them
    };
    void summarise(const QString &peer, TPeer &p);

    std::function<void(const QString &)> m_log;
    QHash<QString, TPeer> m_peers;
};
