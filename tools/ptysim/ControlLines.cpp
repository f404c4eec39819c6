/*
 * Reads standard input whenever the notifier reports it readable and splits it at newlines. Each
 * non-empty, trimmed line goes to the control hook and its verdict is printed; "quit" ends the
 * event loop instead.
 */
#include "ControlLines.h"

#include "PtySimulator.h"

#include <QCoreApplication>

#include <unistd.h>

TControlLines::TControlLines(QCoreApplication &app, std::function<bool(const QString &line)> control)
    : m_app(app), m_control(std::move(control)), m_stdin(STDIN_FILENO, QSocketNotifier::Read)
{
    QObject::connect(&m_stdin, &QSocketNotifier::activated, [this] { Read(); });
}

void TControlLines::Read()
{
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // At end of input the notifier is turned off; otherwise a closed input would keep reporting
    // itself readable.
    if (n <= 0) {
        m_stdin.setEnabled(false); // no more control lines; the device goes on
        return;
    }
    m_bytes.append(buffer, int(n));
    qsizetype nl;
    while ((nl = m_bytes.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(m_bytes.left(nl)).trimmed();
        m_bytes.remove(0, nl + 1);
        if (line.isEmpty())
            continue;
        if (line == QLatin1String("quit")) {
            m_app.quit();
            // Any lines after "quit" in the same chunk are left unhandled.
            return;
        }
        PrintLine(m_control(line) ? QStringLiteral("ok ") + line : QStringLiteral("! unknown ") + line);
    }
}
