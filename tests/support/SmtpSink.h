#pragma once
// A real SMTP server on loopback for tests and benchmarks: Debian's aiosmtpd, run by
// tests/mailer/smtpsink.py on a free port with a login of the test's choice. Every message it
// receives is kept as a file ("X-Envelope-From:" and "X-Envelope-To:" lines, then the message).

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SmtpSink {
public:
    SmtpSink() = default;
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    // False with the reason when the server cannot run here (no python3 or no aiosmtpd).
    // With a certificate and key (PEM files) the server offers STARTTLS and requires it.
    bool Start(const QString &user, const QString &password, QString &why, const QString &certificate = QString(),
               const QString &key = QString());
    quint16 Port() const { return m_port; }
    QString Folder() const { return m_dir.path(); }
    QStringList Messages() const; // the kept messages' file names, in order of arrival
    QByteArray Message(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
