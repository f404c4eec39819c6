// A small client of the engine's open interface, for people and for tests: it connects, sends
// each line (from the arguments, else from standard input) and prints what comes back for it, the
// output lines of "[KUV GETDB "/"[KUV SYNCDB " first and then the reply. With --listen it goes on
// printing what the engine sends (the "[KUV LOGSTAT " lines) until --count lines have come or the
// connection ends.
//
//   oiclient --port 8132 "[KUV WD 5]" "[KUV RCVALARM 02,1234,05,A]"
//   oiclient --listen --count 3
//
// Exit code: 0 every line answered, 1 no connection, 2 a reply or a listened line did not come
// within --timeout milliseconds (default 10000), 3 bad arguments.
#include "OiLines.h"
#include "text/Win1252.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// Takes the next CR-ended piece of the buffer (the LF of a CR LF pair dropped); false when none.
bool takePiece(QByteArray &buffer, QByteArray &piece)
{
    while (buffer.startsWith('\n'))
        buffer.remove(0, 1);
    const int cr = int(buffer.indexOf('\r'));
    if (cr < 0)
        return false;
    piece = buffer.left(cr);
    buffer.remove(0, cr + 1);
    return true;
}

// Lines the engine sends besides the reply itself.
bool notTheReply(const QByteArray &piece)
{
    const QString line = QString::fromLatin1(piece);
    return OiLines::StartsWith(line, OiLines::TCommand::Output) ||
        OiLines::StartsWith(line, OiLines::TCommand::Logstat);
}

class Client {
public:
    Client(QTcpSocket &socket, int timeoutMs) : m_socket(socket), m_timeoutMs(timeoutMs) { }

    // The next piece sent by the engine; false when nothing came in time or the connection ended.
    bool next(QByteArray &piece)
    {
        while (!takePiece(m_buffer, piece)) {
            if (!m_socket.waitForReadyRead(m_timeoutMs))
                return false;
            m_buffer += m_socket.readAll();
        }
        return true;
    }

private:
    QTcpSocket &m_socket;
    int m_timeoutMs;
    QByteArray m_buffer;
};

void print(QTextStream &out, const QByteArray &piece)
{
    out << FromWin1252(piece) << '\n';
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sends lines to the engine's open interface and prints the replies."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("host"), QStringLiteral("Engine host (default 127.0.0.1)."),
                      QStringLiteral("host"), QStringLiteral("127.0.0.1")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Open interface port (default 8132)."),
                      QStringLiteral("port"), QStringLiteral("8132")});
    parser.addOption({QStringLiteral("timeout"), QStringLiteral("Milliseconds to wait for each reply."),
                      QStringLiteral("ms"), QStringLiteral("10000")});
    parser.addOption({QStringLiteral("listen"), QStringLiteral("After the lines, print what the engine sends.")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("With --listen: stop after this many lines."),
                      QStringLiteral("n"), QStringLiteral("0")});
    parser.addPositionalArgument(QStringLiteral("lines"), QStringLiteral("Lines to send; standard input when none."));
    parser.process(app);

    bool ok = false;
    const int port = parser.value(QStringLiteral("port")).toInt(&ok);
    const int timeoutMs = parser.value(QStringLiteral("timeout")).toInt();
    const int count = parser.value(QStringLiteral("count")).toInt();
    if (!ok || port < 1 || port > 65535 || timeoutMs < 1 || count < 0) {
        std::fprintf(stderr, "oiclient: bad --port, --timeout or --count\n");
        return 3;
    }
    QStringList lines = parser.positionalArguments();
    const bool listen = parser.isSet(QStringLiteral("listen"));
    if (lines.isEmpty() && !(listen && isatty(STDIN_FILENO))) {
        QTextStream in(stdin);
        QString line;
        while (in.readLineInto(&line))
            if (!line.isEmpty())
                lines << line;
    }

    QTcpSocket socket;
    socket.connectToHost(parser.value(QStringLiteral("host")), quint16(port));
    if (!socket.waitForConnected(timeoutMs)) {
        std::fprintf(stderr, "oiclient: no connection: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    QTextStream out(stdout);
    Client client(socket, timeoutMs);
    for (const QString &line : lines) {
        socket.write(ToWin1252(line) + '\r');
        socket.waitForBytesWritten(timeoutMs);
        QByteArray piece;
        do {
            if (!client.next(piece)) {
                std::fprintf(stderr, "oiclient: no reply to: %s\n", qPrintable(line));
                return 2;
            }
            print(out, piece);
        } while (notTheReply(piece));
    }
    if (listen) {
        QByteArray piece;
        for (int n = 0; count == 0 || n < count;) {
            if (client.next(piece)) {
                print(out, piece);
                ++n;
            } else if (socket.state() != QAbstractSocket::ConnectedState) {
                return count == 0 ? 0 : 2;
            } else if (count > 0) {
                return 2;
            }
            // Without a count, a quiet engine is waited for as long as the connection lasts.
        }
    }
    return 0;
}
