/*
 * Runs the loopback SMTP server as a python3 child process. Start first checks that the
 * interpreter can import aiosmtpd, then picks a free port, starts tests/mailer/smtpsink.py and
 * reads its standard output until it prints READY. The destructor ends the child. Messages and
 * Message read the files the script writes into the temporary folder, so they see only mail the
 * server has already stored.
 */
#include "SmtpSink.h"

#include "FreePort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

// Debian's own interpreter, which the Debian package of aiosmtpd serves; another python3 found
// first on the path may not have it.
QString Python()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFile::exists(debian) ? debian : QStringLiteral("python3");
}

} // namespace

SmtpSink::~SmtpSink()
{
    if (m_process.state() != QProcess::NotRunning) {
        // If the child has not exited within five seconds of its input closing, it is killed and
        // waited for again, so the server does not outlive the sink.
        m_process.closeWriteChannel(); // the server ends when its input closes
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool SmtpSink::Start(const QString &user, const QString &password, QString &why, const QString &certificate,
                     const QString &key)
{
    QProcess probe;
    probe.start(Python(), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
    // A failed start, a crash, a timeout or a nonzero exit of the import all mean the server
    // cannot run here, and nothing else is started.
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        why = QStringLiteral("python3 with aiosmtpd (Debian python3-aiosmtpd) cannot run here");
        return false;
    }
    m_port = FreePort();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral(KUV_SOURCE_DIR "/tests/mailer/smtpsink.py"), QString::number(m_port), m_dir.path(),
                     user, password};
    // The key is appended whenever a certificate is given, even if the key is empty.
    if (!certificate.isEmpty())
        args << certificate << key;
    m_process.start(Python(), args);
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // Polls in 200 ms slices for up to 20 s. Output is accumulated across reads, so a READY split
    // over two reads is still found. If the child exits first, its output so far becomes the
    // reason.
    while (t.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
        if (out.contains("READY"))
            return true;
    }
    why = QStringLiteral("the SMTP server did not start: ") + QString::fromLocal8Bit(out);
    return false;
}

QStringList SmtpSink::Messages() const
{
    // Only files ending in .eml are listed, sorted by file name.
    return QDir(m_dir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
}

QByteArray SmtpSink::Message(const QString &name) const
{
    QFile f(QDir(m_dir.path()).filePath(name));
    // A missing or unreadable file gives an empty array rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
