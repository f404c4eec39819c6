/*
 * Opens a pseudo-terminal, makes its slave side raw, prints the slave's path, and runs the event
 * loop with two readers. Bytes from the master side go to feed, and standard input goes through
 * TControlLines to control. Before the loop starts, Run stores a writer to the master into the
 * caller's send hook, so the device can answer from inside feed.
 */
#include "PtySimulator.h"

#include "ControlLines.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Partial writes continue from done; EAGAIN and EINTR retry, so on the non-blocking master
        // this waits in the loop until the terminal takes the bytes.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            done += n;
    }
    return true;
}

} // namespace

void PrintLine(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed so that a process reading through a pipe sees each line at once.
    std::fflush(stdout);
}

int TPtySimulator::Run(QCoreApplication &app)
{
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // Raw mode passes CR and every other byte through unchanged and without echo.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The slave stays open here too, so the line never hangs up between two users of the port.
    PrintLine(QString::fromLocal8Bit(name));

    if (send)
        *send = [master](const QByteArray &bytes) { WriteAll(master, bytes); };

    QSocketNotifier fromLine(master, QSocketNotifier::Read);
    QObject::connect(&fromLine, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        // The master is non-blocking, so this loop drains what is buffered and ends when read
        // returns -1.
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            feed(QByteArray(buffer, int(n)));
        }
    });

    // Lives only while exec runs; feed and control must be set before Run.
    const TControlLines controlLines(app, control);

    const int rc = app.exec();
    ::close(master);
    ::close(slave);
    return rc;
}
