/*
 * Bridges termination signals to Qt signals through a self-pipe. The constructor installs OnSignal
 * for SIGTERM, SIGINT and SIGHUP, saves the old actions and watches the pipe's read end. ReadPipe
 * turns each byte into sessionEnding or forceStop, and the destructor restores the saved handlers.
 */
#include "TSessionWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
TSessionWatcher *g_active = nullptr;
struct sigaction g_previous[3];

void OnSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    // write is async-signal-safe, and O_NONBLOCK means a full pipe drops the byte rather than
    // blocking the handler.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1); // a full pipe loses nothing needed
    errno = savedErrno;
}

} // namespace

TSessionWatcher::TSessionWatcher(QObject *parent) : QObject(parent)
{
    // A second watcher or a failed pipe2 leaves m_notifier null.
    if (g_active || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_active = this;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TSessionWatcher::ReadPipe);
}

TSessionWatcher::~TSessionWatcher()
{
    if (g_active != this)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_active = nullptr;
}

void TSessionWatcher::ReadPipe()
{
    char bytes[16];
    ssize_t n;
    // Reads until the nonblocking pipe is empty; each byte counts as one signal.
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (++m_seen == 1)
                emit sessionEnding();
            else
                emit forceStop();
        }
    }
}
