#pragma once
// kuvmailer: the outside mailer of the engine. The engine drops command files ("*.INI", written
// under another name and renamed) into the mailer's folder; each asks to send a mail ("versturen":
// an HTML or text body file to a list of addresses) or to fetch mail ("ophalen": the unread
// messages whose subject holds a word). The mailer does it over SMTP or IMAP and answers with a
// response file where the command's "terugmelding" says, again written under another name and
// renamed when complete. Every failure becomes a response with its error text.
//
// Other local users may reach the folder, so nothing in it is trusted to lead elsewhere: command,
// body and response files are reached without following a symbolic link (a link is refused, and a
// refused command is answered and removed), a body only from below the folder and a response only
// from below its parent, and no file is replaced that is not a response of the mailer's own. A login
// goes over an encrypted connection only, unless the server runs on this machine.
//
// Its settings are the section [Mailer] of the platform configuration:
//   Folder        the mailer's folder (default: the working directory the engine starts it in)
//   SmtpServer, SmtpPort, SmtpSecurity   STARTTLS (default, port 587), TLS (465) or NONE (25)
//   ImapServer, ImapPort, ImapSecurity   STARTTLS (default, port 143), TLS (993) or NONE (143)
//   Account       the login of both servers
//   PasswordFile  a file whose first line is the password (it is never logged)
//   CaFile        certificates to trust besides the system's, for a server with a site's own
//                 authority; the server's certificate and name are always checked
//   Sender        the From address (default: the account)
//   Mailbox       the mailbox fetched from (default INBOX)
//   RetrySeconds  how long a mail that could not be sent waits for its next try (default 60)
//
// Result codes of a response: 0 done; 32 a fetch not done because its time limit had passed;
// 1 a command that cannot be carried out (no item, unknown order, bad path, a link refused); 2 the
// body file is missing or refused; 3 no valid address; 4 no server configured, or one that would
// get the login without encryption; 10 the server or the connection failed (the command stays and
// is tried again).

#include "MailTransport.h"
#include "MailerFolder.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class PlatformConfig;
class TIniFile;
class QFileSystemWatcher;
class QTimer;

struct TMailerConfig {
    QString folder;
    TServerSettings smtp;
    TServerSettings imap;
    QString sender;
    QString mailbox = QStringLiteral("INBOX");
    int retrySeconds = 60;

    // error: set when the settings cannot be used (a password file that cannot be read).
    static TMailerConfig Read(const PlatformConfig &config, const QString &workingFolder, QString &error);
};

namespace MailerResult {
constexpr int Done = 0;
constexpr int LimitPassed = 32;
constexpr int BadCommand = 1;
constexpr int NoBody = 2;
constexpr int NoAddress = 3;
constexpr int NoServer = 4;
constexpr int ServerFailed = 10;
} // namespace MailerResult

class TKuvMailer : public QObject {
    Q_OBJECT
public:
    explicit TKuvMailer(TMailerConfig config, QObject *parent = nullptr);
    ~TKuvMailer() override;

    // Handles every command file waiting in the folder, oldest first (those waiting for a retry
    // only when their time has come); the number handled.
    int RunOnce();
    // Stays and handles each command file as it arrives.
    void StartWatching();

    // The complete message of a send order (headers and body), as it goes to the server.
    static QByteArray BuildMessage(const QString &from, const QStringList &to, const QString &subject, bool html,
                                   const QByteArray &body, const QDateTime &utcNow);
    // A header value: every line break and other control character becomes a blank.
    static QString HeaderValue(const QString &text);
    static bool ValidAddress(const QString &address);

    void Log(const QString &message) const;

private:
    struct Outcome {
        int result = MailerResult::Done;
        QString message;
        QStringList fetched;
        QList<qint64> uids;
        bool retry = false;
        bool fetch = false;
        QList<QStringList> removeAfter;
    };
    static Outcome Failed(int result, const QString &message);
    static Outcome LoginRefused(const TServerSettings &server, const char *setting);
    QStringList WaitingCommands() const;
    void Handle(const QString &name, const TIniFile &ini);
    void Refuse(const QString &name, const QString &why);
    void Finish(const QString &name, const QStringList &response, const QString &description, const Outcome &outcome);
    Outcome Send(const TIniFile &ini, const QString &section);
    Outcome Fetch(const TIniFile &ini, const QString &section);
    bool WriteResponse(const QStringList &target, const QString &description, const Outcome &outcome);

    TMailerConfig m_config;
    TMailerFolder m_folder;
    QString m_folderFault; // why the folder cannot be used, as last logged
    TMailTransport m_transport;
    QHash<QString, QDateTime> m_retryAt; // command file name -> UTC time of its next try
    QSet<QString> m_undeletable; // commands done that could not be removed
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_pass = nullptr;
    QTimer *m_poll = nullptr;
};
