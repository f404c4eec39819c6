/*
 * Carries out mail commands that another program drops as "*.ini" files into one folder, and
 * answers each in a response file. TMailerConfig::Read fills the settings once; StartWatching then
 * lets both a directory watcher and a five-second poll start a short single-shot timer, whose pass
 * calls RunOnce until a pass acts on nothing. RunOnce lists the waiting commands oldest first and
 * sends each to Handle, or to Refuse when the file may not be read. Send and Fetch build an
 * Outcome for each item, and Finish logs it, writes the response, marks fetched mails, and then
 * either schedules a retry or removes the command. The retry times (m_retryAt), the names that
 * could not be removed (m_undeletable) and the last folder fault live across passes.
 */
#include "KuvMailer.h"

#include "KuvClock.h"
#include "KuvLogLine.h"
#include "ini/TIniFile.h"
#include "settings/PlatformConfig.h"
#include "text/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHostInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <cstdio>

namespace {

// Every setting read by TMailerConfig::Read and ServerOf comes from this one section.
const QString kSection = QStringLiteral("Mailer");
const QString kMailWordDefault = QStringLiteral("KUV E-MAIL");
// The poll starts a pass even when the folder does not change, so a command whose retry time has
// come due is picked up again.
constexpr int kPollMs = 5000;
// Size limit handed to Append for the log file: 10 × 1024 × 1024 bytes.
constexpr qint64 kLogBytes = 10485760;

// Trimmed and upper-cased, so " ssl " gives Tls; any other text, empty included, gives StartTls.
TMailSecurity SecurityOf(const QString &text)
{
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("NONE"))
        return TMailSecurity::None;
    if (t == QLatin1String("TLS") || t == QLatin1String("SSL"))
        return TMailSecurity::Tls;
    return TMailSecurity::StartTls;
}

// SMTP gets 465, 587 or 25 for Tls, StartTls or None; IMAP gets 993 for Tls and 143 otherwise.
int DefaultPort(TMailSecurity s, bool smtp)
{
    if (smtp)
        return s == TMailSecurity::Tls ? 465 : s == TMailSecurity::StartTls ? 587 : 25;
    return s == TMailSecurity::Tls ? 993 : 143;
}

// The security is read before the port because it picks the port's default; the prefix "Smtp"
// reads SmtpServer, SmtpSecurity and SmtpPort.
TServerSettings ServerOf(const PlatformConfig &c, const char *prefix, bool smtp)
{
    const QString p = QLatin1String(prefix);
    TServerSettings s;
    s.host = c.ReadString(kSection, p + QStringLiteral("Server")).trimmed();
    s.security = SecurityOf(c.ReadString(kSection, p + QStringLiteral("Security")));
    s.port = c.ReadInteger(kSection, p + QStringLiteral("Port"), DefaultPort(s.security, smtp));
    return s;
}

// Only normalises the text (trim, upper case) so it can be compared with "JA", "HTML" or an order
// word.
QString Yes(const QString &v) { return v.trimmed().toUpper(); }

} // namespace

// error is set only when the password file cannot be read; the settings are still returned, just
// without a password. An empty Folder falls back to workingFolder and is made absolute.
TMailerConfig TMailerConfig::Read(const PlatformConfig &c, const QString &workingFolder, QString &error)
{
    TMailerConfig cfg;
    cfg.folder = c.ReadString(kSection, QStringLiteral("Folder")).trimmed();
    if (cfg.folder.isEmpty())
        cfg.folder = workingFolder;
    cfg.folder = QDir(cfg.folder).absolutePath();
    cfg.smtp = ServerOf(c, "Smtp", true);
    cfg.imap = ServerOf(c, "Imap", false);
    const QString account = c.ReadString(kSection, QStringLiteral("Account")).trimmed();
    // Both servers share one account, one CA file and one password.
    cfg.smtp.account = cfg.imap.account = account;
    cfg.smtp.caFile = cfg.imap.caFile = c.ReadString(kSection, QStringLiteral("CaFile")).trimmed();
    const QString passwordFile = c.ReadString(kSection, QStringLiteral("PasswordFile")).trimmed();
    if (!passwordFile.isEmpty()) {
        QFile f(passwordFile);
        if (f.open(QIODevice::ReadOnly)) {
            // Only the first line counts, with CR and LF stripped; an empty file gives an empty
            // password.
            const QString pw = QString::fromUtf8(f.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            cfg.smtp.password = cfg.imap.password = pw;
        } else {
            error = QStringLiteral("the password file cannot be read: ") + passwordFile;
        }
    }
    cfg.sender = c.ReadString(kSection, QStringLiteral("Sender")).trimmed();
    if (cfg.sender.isEmpty())
        cfg.sender = account.contains(QLatin1Char('@')) ? account : QStringLiteral("kuv@") + QHostInfo::localHostName();
    const QString mailbox = c.ReadString(kSection, QStringLiteral("Mailbox")).trimmed();
    if (!mailbox.isEmpty())
        cfg.mailbox = mailbox;
    // At least one second; 0 or a negative value becomes 1, and a missing value gives 60.
    cfg.retrySeconds = qMax(1, c.ReadInteger(kSection, QStringLiteral("RetrySeconds"), 60));
    return cfg;
}

// Only result and message are set; every other field keeps its default, so a failure is neither
// retried nor counted as a fetch.
TKuvMailer::Outcome TKuvMailer::Failed(int result, const QString &message)
{
    Outcome out;
    out.result = result;
    out.message = message;
    return out;
}

TKuvMailer::Outcome TKuvMailer::LoginRefused(const TServerSettings &server, const char *setting)
{
    // The host passes through HeaderValue so a control character in the setting cannot break the
    // log or response line.
    return Failed(MailerResult::NoServer,
                  QStringLiteral("login refused: %1 is not on this machine and %2 is NONE, so the password would go "
                                 "unencrypted; set STARTTLS or TLS")
                      .arg(HeaderValue(server.host), QLatin1String(setting)));
}

// m_folder is built from m_config.folder, so m_config must stay declared before m_folder or it
// would read an empty, moved-from member.
TKuvMailer::TKuvMailer(TMailerConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_folder(m_config.folder)
{ }

TKuvMailer::~TKuvMailer() = default;

void TKuvMailer::Log(const QString &message) const
{
    // File names and server replies come from outside: escaped, they cannot make a line of their own.
    const QString line =
        Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(';') + EscapeLogText(message);
    // The same line goes to stderr in the local 8-bit encoding and to the log file in Windows-1252
    // with CRLF.
    std::fprintf(stderr, "kuvmailer: %s\n", line.toLocal8Bit().constData());
    // One older generation is kept, so the log never fills the disk.
    m_folder.Append(m_folder.InFolder(QStringLiteral("kuvmailer.log")), ToWin1252(line + QStringLiteral("\r\n")),
                    kLogBytes);
}

// ---------------------------------------------------------------------------------------------
// The folder

QStringList TKuvMailer::WaitingCommands() const
{
    // Links and other files that are no plain files are listed too: they are refused when read.
    QDir dir(m_config.folder);
    // Sorting by time, reversed, puts the oldest file first, so commands are carried out in the
    // order they were last written.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::System, QDir::Time | QDir::Reversed);
    QStringList out;
    const QDateTime now = UtcNow();
    for (const QFileInfo &fi : files) {
        if (m_undeletable.contains(fi.fileName()))
            continue;
        // A command waiting for a retry stays hidden until its UTC time has passed.
        const auto it = m_retryAt.constFind(fi.fileName());
        if (it != m_retryAt.constEnd() && now < it.value())
            continue;
        out << fi.fileName();
    }
    return out;
}

// Returns the number of commands acted on; a vanished file or an ini without [Opdracht] is not
// counted, so the loop in StartWatching ends once only those remain. A folder fault is logged only
// when it differs from the last one.
int TKuvMailer::RunOnce()
{
    QString fault;
    if (!m_folder.Usable(fault)) {
        if (fault != m_folderFault)
            Log(QStringLiteral("the mailer's folder cannot be used: ") + fault);
        m_folderFault = fault;
        return 0;
    }
    m_folderFault.clear();
    int handled = 0;
    for (const QString &name : WaitingCommands()) {
        QByteArray bytes;
        QString why;
        switch (m_folder.Read(m_folder.InFolder(name), bytes, why)) {
        // The file disappeared between listing and reading.
        case TMailerFolder::TRead::Missing: continue;
        case TMailerFolder::TRead::Refused: Refuse(name, why); break;
        case TMailerFolder::TRead::Done: {
            const TIniFile ini = TIniFile::FromBytes(bytes);
            // Another file of the folder (not a command) is left alone.
            if (!ini.SectionExists(QStringLiteral("Opdracht")))
                continue;
            Handle(name, ini);
            break;
        }
        }
        // Refused and handled commands both count, since each was answered and removed or
        // scheduled.
        ++handled;
    }
    return handled;
}

void TKuvMailer::StartWatching()
{
    // Single-shot with 20 ms, so a burst of directoryChanged signals collapses into one pass.
    m_pass = new QTimer(this);
    m_pass->setSingleShot(true);
    m_pass->setInterval(20);
    connect(m_pass, &QTimer::timeout, this, [this] {
        // Files that arrive while a pass runs are seen by the next one.
        while (RunOnce() > 0) {
        }
    });
    m_watcher = new QFileSystemWatcher({m_config.folder}, this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_pass->isActive())
            m_pass->start();
    });
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    // m_pass is the context object, so the poll connection goes away with the pass timer.
    connect(m_poll, &QTimer::timeout, m_pass, [this] { m_pass->start(); });
    m_poll->start();
    // The first pass handles commands already waiting at start.
    m_pass->start();
}

// ---------------------------------------------------------------------------------------------
// One command

// A command that is a link (or no plain file) is not read: whatever it points to is not the
// engine's. It is answered where the engine's own command of that name would be, and removed.
void TKuvMailer::Refuse(const QString &name, const QString &why)
{
    Log(name + QStringLiteral(": refused: ") + why);
    // A refused command gets no description; its outcome never asks for a retry, so Finish removes
    // it.
    Finish(name, m_folder.Place(QStringLiteral("..\\KUV\\") + name), QString(),
           Failed(MailerResult::BadCommand, QStringLiteral("refused: ") + why));
}

void TKuvMailer::Handle(const QString &name, const TIniFile &ini)
{
    // Echoed into the response so the engine can tell its answers apart.
    const QString description = ini.ReadString(QStringLiteral("Opdracht"), QStringLiteral("omschrijving"), QString());
    // A response goes beside the mailer's folder and nowhere else, whatever the command says.
    QStringList response =
        m_folder.Place(ini.ReadString(QStringLiteral("Opdracht"), QStringLiteral("terugmelding"), QString()));
    // Without a path whose last part ends in ".ini" the response is dropped and Finish only logs
    // that.
    if (!response.isEmpty() && !response.last().endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        response.clear();

    Outcome outcome;
    const QStringList items = ini.ReadSection(QStringLiteral("Items"));
    // The loop below does not run then, so this failure is what Finish reports.
    if (items.isEmpty()) {
        outcome = Failed(MailerResult::BadCommand, QStringLiteral("no item in the command"));
    }
    // Items run in order and the first one that is not Done stops the rest; only the last item's
    // outcome reaches Finish. Example: a send that is Done followed by an unknown order reports
    // BadCommand.
    for (const QString &key : items) {
        const QString section = ini.ReadString(QStringLiteral("Items"), key, QString());
        // Compared trimmed and upper-cased, so "versturen" also matches.
        const QString order = Yes(ini.ReadString(section, QStringLiteral("opdracht"), QString()));
        if (order == QLatin1String("VERSTUREN"))
            outcome = Send(ini, section);
        else if (order == QLatin1String("OPHALEN"))
            outcome = Fetch(ini, section);
        else
            outcome = Failed(MailerResult::BadCommand, QStringLiteral("unknown order: ") + order);
        if (outcome.result != MailerResult::Done)
            break;
    }
    Finish(name, response, description, outcome);
}

void TKuvMailer::Finish(const QString &name, const QStringList &response, const QString &description,
                        const Outcome &outcome)
{
    Log(name + QStringLiteral(": ") + QString::number(outcome.result) + QLatin1Char(' ') + outcome.message);
    bool answered = false;
    if (response.isEmpty())
        Log(name + QStringLiteral(": no usable response path"));
    else
        answered = WriteResponse(response, description, outcome);

    // answered tells the transport whether the engine actually received the response.
    if (outcome.fetch) {
        // Fetched mails count as read only once they are handed over.
        const QString e = m_transport.MarkRead(m_config.imap, m_config.mailbox, outcome.uids, answered);
        if (!e.isEmpty())
            Log(QStringLiteral("marking fetched mails failed: ") + e);
    }
    // The response was already written, and the command and its body files stay until the retry;
    // WriteResponse may replace that earlier response.
    if (outcome.retry) {
        m_retryAt.insert(name, UtcNow().addSecs(m_config.retrySeconds));
        return;
    }
    m_retryAt.remove(name);
    // Body files marked for removal go only once the command itself is finished.
    for (const QStringList &f : outcome.removeAfter)
        m_folder.Remove(f);
    // A command that stays behind would be carried out again and again: it is done, once.
    if (!m_folder.Remove(m_folder.InFolder(name))) {
        // The set lives in memory only, so the name is skipped until the process restarts.
        m_undeletable.insert(name);
        Log(name + QStringLiteral(": cannot be removed; it is not carried out again"));
    }
}

// Checks run as body, addresses, server, then login security, and the first failure returns; only
// a transport error asks for a retry.
TKuvMailer::Outcome TKuvMailer::Send(const TIniFile &ini, const QString &section)
{
    Outcome out;
    const QString named = ini.ReadString(section, QStringLiteral("body"), QString());
    const QStringList bodyFile = m_folder.Place(named);
    QByteArray bodyBytes;
    QString why;
    const TMailerFolder::TRead read =
        m_folder.Inside(bodyFile) ? m_folder.Read(bodyFile, bodyBytes, why) : TMailerFolder::TRead::Missing;
    if (read == TMailerFolder::TRead::Refused)
        return Failed(MailerResult::NoBody, QStringLiteral("body file refused: ") + why);
    if (read != TMailerFolder::TRead::Done)
        return Failed(MailerResult::NoBody, QStringLiteral("body file missing: ") + named);

    QStringList to;
    for (const QString &a : ini.ReadString(section, QStringLiteral("adres"), QString()).split(QLatin1Char(';'))) {
        const QString address = a.trimmed();
        if (address.isEmpty())
            continue;
        if (!ValidAddress(address))
            return Failed(MailerResult::NoAddress, QStringLiteral("invalid address: ") + HeaderValue(address));
        to << address;
    }
    if (to.isEmpty())
        return Failed(MailerResult::NoAddress, QStringLiteral("no address"));
    if (m_config.smtp.host.isEmpty())
        return Failed(MailerResult::NoServer, QStringLiteral("no SMTP server configured"));
    // Only a login needs the encryption check; without an account the security setting is not
    // tested.
    if (!m_config.smtp.account.isEmpty() && !PlainLoginAllowed(m_config.smtp.host, m_config.smtp.security))
        return LoginRefused(m_config.smtp, "SmtpSecurity");

    const bool html = Yes(ini.ReadString(section, QStringLiteral("type"), QString())) == QLatin1String("HTML");
    const QString subject = ini.ReadString(section, QStringLiteral("onderwerp"), QString());
    const QByteArray message = BuildMessage(m_config.sender, to, subject, html, bodyBytes, UtcNow());
    const QString error = m_transport.Send(m_config.smtp, m_config.sender, to, message);
    if (!error.isEmpty()) {
        out = Failed(MailerResult::ServerFailed, error);
        out.retry = true;
        return out;
    }
    out.message = QStringLiteral("sent to %1 address(es)").arg(to.size());
    // "verwijder=JA" hands the body file to Finish for removal after a successful send.
    if (Yes(ini.ReadString(section, QStringLiteral("verwijder"), QString())) == QLatin1String("JA"))
        out.removeAfter << bodyFile;
    return out;
}

TKuvMailer::Outcome TKuvMailer::Fetch(const TIniFile &ini, const QString &section)
{
    Outcome out;
    // Set first, so every return, failures included, makes Finish mark mails and write
    // OPDRACHT=OPHALEN.
    out.fetch = true;
    // The limit is read from [Opdracht], not from the item's own section.
    const QString limit = ini.ReadString(QStringLiteral("Opdracht"), QStringLiteral("limiet"), QString());
    if (!limit.isEmpty()) {
        const QDateTime until = QDateTime::fromString(limit, QStringLiteral("yyyyMMddHHmmss"));
        // Fixed-width digits compare like the times they spell, so a plain string comparison
        // works; a limit that does not parse is ignored.
        if (until.isValid() && Now().toString(QStringLiteral("yyyyMMddHHmmss")) > limit) {
            out.result = MailerResult::LimitPassed;
            out.message = QStringLiteral("time limit passed");
            return out;
        }
    }
    if (m_config.imap.host.isEmpty()) {
        out.result = MailerResult::NoServer;
        out.message = QStringLiteral("no IMAP server configured");
        return out;
    }
    if (!m_config.imap.account.isEmpty() && !PlainLoginAllowed(m_config.imap.host, m_config.imap.security)) {
        // Only result and message are copied, so fetch stays true.
        const Outcome refused = LoginRefused(m_config.imap, "ImapSecurity");
        out.result = refused.result;
        out.message = refused.message;
        return out;
    }
    QString word = ini.ReadString(section, QStringLiteral("onderwerp"), QString()).trimmed();
    if (word.isEmpty())
        word = kMailWordDefault;
    QList<TFetchedMail> mails;
    const QString error = m_transport.FetchUnread(m_config.imap, m_config.mailbox, word, mails);
    // The uids are kept even when an error follows, so mails already fetched still reach MarkRead;
    // a fetch failure is not retried.
    for (const TFetchedMail &m : mails) {
        out.uids << m.uid;
        out.fetched << m.subject;
    }
    if (!error.isEmpty()) {
        out.result = MailerResult::ServerFailed;
        out.message = error;
        return out;
    }
    out.message = QStringLiteral("%1 mail(s) fetched").arg(mails.size());
    return out;
}

bool TKuvMailer::WriteResponse(const QStringList &target, const QString &description, const Outcome &outcome)
{
    QStringList lines{QStringLiteral("[Terugmelding]"), QStringLiteral("OMSCHRIJVING=") + HeaderValue(description),
                      outcome.fetch ? QStringLiteral("OPDRACHT=OPHALEN") : QStringLiteral("OPDRACHT=VERSTUREN"),
                      QStringLiteral("RESULTAAT=") + QString::number(outcome.result),
                      QStringLiteral("MELDING=") + HeaderValue(outcome.message)};
    // Each fetched subject becomes BESTAND1, BESTAND2, … in fetch order, wrapped in brackets.
    for (int i = 0; i < outcome.fetched.size(); ++i)
        lines << QStringLiteral("BESTAND%1=[").arg(i + 1) + HeaderValue(outcome.fetched.at(i)) + QLatin1Char(']');
    const QByteArray bytes = ToWin1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // The engine reads only "*.ini": the response is complete before it carries that name. An
    // earlier response to the same command (an earlier try) is the only file it may replace.
    QString error;
    const bool ok = m_folder.Create(
        target, bytes, [](const QByteArray &existing) { return existing.startsWith("[Terugmelding]\r\n"); }, error);
    if (!ok)
        Log(QStringLiteral("the response cannot be written: ") + error);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// The message

QString TKuvMailer::HeaderValue(const QString &text)
{
    // Control characters, DEL and the Unicode line and paragraph separators become spaces, keeping
    // the length; "a\r\nb" turns into "a  b", which stays on one header, log or ini line.
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

bool TKuvMailer::ValidAddress(const QString &address)
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    // The domain must begin and end with a letter or digit; quoted local parts and address
    // literals are rejected, as is anything over 254 characters.
    return address.size() <= 254 && re.match(address).hasMatch();
}

namespace {

// Printable ASCII passes unchanged; anything else becomes UTF-8 base64 encoded words on folded
// lines.
QByteArray EncodedHeader(const QString &value)
{
    bool plain = true;
    for (QChar c : value)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (plain)
        return value.toLatin1();
    // Encoded words of at most 45 bytes each, so no header line grows too long.
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size();) {
        qsizetype n = qMin<qsizetype>(45, utf8.size() - i);
        // A byte of the form 10xxxxxx continues a character, so the chunk shrinks until the next
        // byte starts one; if a two-byte character would straddle byte 45, the chunk ends at 44.
        while (i + n < utf8.size() && (uchar(utf8.at(i + n)) & 0xC0) == 0x80)
            --n; // never split a character
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(i, n).toBase64() + "?=";
        i += n;
    }
    return out;
}

} // namespace

QByteArray TKuvMailer::BuildMessage(const QString &from, const QStringList &to, const QString &subject, bool html,
                                    const QByteArray &body, const QDateTime &utcNow)
{
    QStringList cleanTo;
    for (const QString &t : to)
        cleanTo << HeaderValue(t);
    QByteArray m;
    // The C locale gives English day and month names whatever the system locale is; the time is
    // UTC, hence +0000.
    m +=
        "Date: " + QLocale::c().toString(utcNow, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000\r\n";
    m += "From: <" + HeaderValue(from).toUtf8() + ">\r\n";
    // No encoding is needed here, since Send passes only addresses that ValidAddress accepted.
    m += "To: " + cleanTo.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    m += "Subject: " + EncodedHeader(HeaderValue(subject)) + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@kuvmailer>\r\n";
    m += "MIME-Version: 1.0\r\n";
    // The body bytes are not converted; they are only labelled Windows-1252.
    m += html ? "Content-Type: text/html; charset=windows-1252\r\n"
              : "Content-Type: text/plain; charset=windows-1252\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray encoded = body.toBase64();
    // Base64 in lines of 76 characters, each ended by CRLF.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        m += encoded.mid(i, 76) + "\r\n";
    return m;
}
