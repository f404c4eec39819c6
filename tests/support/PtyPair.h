#pragma once
// A pseudo-terminal pair standing in for a serial device: a program opens SlavePath() as its
// port, the test plays the device on the master side. The slave side starts raw (no echo, no
// CR/LF translation), and the pair keeps a slave handle of its own open so the master never sees
// a hang-up between two users of the port.

#include <QByteArray>
#include <QString>

#include <functional>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool IsOpen() const { return m_master >= 0; }
    QString SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }

    bool Write(const QByteArray &bytes);
    // What the device side has received so far, without waiting.
    QByteArray ReadAvailable();
    // Reads until the condition holds on everything read by this call (events of the calling
    // thread are served meanwhile); returns what was read.
    QByteArray ReadUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs = 10000);
    // Closing the master is the device going away: the port's user gets a hang-up.
    void CloseMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};
