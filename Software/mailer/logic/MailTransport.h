#pragma once
// The mailer's two conversations with the mail servers, over libcurl: sending one message over
// SMTP and collecting the subjects of unread messages over IMAP. One object keeps its connections
// open between calls, so a run of many mails logs in once.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

enum class TMailSecurity { None, StartTls, Tls };

struct TServerSettings {
    QString host;
    int port = 0;
    TMailSecurity security = TMailSecurity::StartTls;
    QString account;
    QString password; // never logged
    QString caFile; // certificates to trust besides the system's (a site's own authority)
};

struct TFetchedMail {
    qint64 uid = 0;
    QString subject; // unfolded; no CR or LF
};

class TMailTransport {
public:
    TMailTransport();
    ~TMailTransport();
    TMailTransport(const TMailTransport &) = delete;
    TMailTransport &operator=(const TMailTransport &) = delete;

    // Empty on success, else the error text.
    QString Send(const TServerSettings &smtp, const QString &from, const QStringList &recipients,
                 const QByteArray &message);
    // The unread messages of the mailbox whose subject holds the word. Reading a subject marks the
    // message read on the server, so a caller that cannot hand the subjects over calls MarkUnread.
    QString FetchUnread(const TServerSettings &imap, const QString &mailbox, const QString &word,
                        QList<TFetchedMail> &mails);
    QString MarkRead(const TServerSettings &imap, const QString &mailbox, const QList<qint64> &uids, bool read);

private:
    struct Handle;
    std::unique_ptr<Handle> m_smtp;
    std::unique_ptr<Handle> m_imap;
};

// Whether a login may go to the server: over TLS or STARTTLS always, without encryption only to a
// server on this machine (a loopback address or "localhost"), where the password never reaches a
// network. A name is not looked up: what it resolves to may change, or be made to.
bool PlainLoginAllowed(const QString &host, TMailSecurity security);

// A subject header's value from a header block: continuation lines unfolded, encoded words
// (RFC 2047, B and Q) decoded, every control character a blank.
QString SubjectFromHeader(const QByteArray &header);
