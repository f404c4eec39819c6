/*
 * Carries out mail commands that are left as .ini files in a folder. Each command lists items that
 * either send a mail over SMTP or fetch unread mails over IMAP, and may name a response .ini to be
 * written beside the folder. TMailerConfig::Read builds the settings once. StartWatching drives
 * passes from a directory watcher and a 5 s poll, and each pass calls RunOnce until nothing is
 * handled. Handle runs the items in order and stops at the first failure, writes the response and
 * marks fetched mail, then either schedules a retry or removes the command. m_retryAt and
 * m_undeletable persist across passes and keep files out of WaitingCommands.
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

const QString kSection = QStringLiteral("Mailer");
const QString kMailWordDefault = QStringLiteral("KUV E-MAIL");
constexpr int kPollMs = 5000;
constexpr qint64 kLogBytes = 10485760;

TMailSecurity SecurityOf(const QString &text)
{
    // Anything other than NONE, TLS or SSL, an empty value included, means STARTTLS.
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("NONE"))
        return TMailSecurity::None;
    if (t == QLatin1String("TLS") || t == QLatin1String("SSL"))
        return TMailSecurity::Tls;
    return TMailSecurity::StartTls;
}

int DefaultPort(TMailSecurity s, bool smtp)
{
    // The standard ports: for SMTP, 465 with implicit TLS, 587 with STARTTLS and 25 without
    // security; for IMAP, 993 with TLS and 143 otherwise, STARTTLS included.
    if (smtp)
        return s == TMailSecurity::Tls ? 465 : s == TMailSecurity::StartTls ? 587 : 25;
    return s == TMailSecurity::Tls ? 993 : 143;
}

TServerSettings ServerOf(const PlatformConfig &c, const char *prefix, bool smtp)
{
    const QString p = QLatin1String(prefix);
    TServerSettings s;
    s.host = c.ReadString(kSection, p + QStringLiteral("Server")).trimmed();
    s.security = SecurityOf(c.ReadString(kSection, p + QStringLiteral("Security")));
    // The default port follows the security just read, so setting only SmtpSecurity=TLS gives port
    // 465.
    s.port = c.ReadInteger(kSection, p + QStringLiteral("Port"), DefaultPort(s.security, smtp));
    return s;
}

// Turns an order or yes/no word into trimmed upper case for comparison, so " ja " equals JA.
QString Yes(const QString &v) { return v.trimmed().toUpper(); }

} // namespace

TMailerConfig TMailerConfig::Read(const PlatformConfig &c, const QString &workingFolder, QString &error)
{
    TMailerConfig cfg;
    cfg.folder = c.ReadString(kSection, QStringLiteral("Folder")).trimmed();
    // With no Folder setting the working folder is used; either way the path is made absolute, so
    // the later prefix checks compare like with like.
    if (cfg.folder.isEmpty())
        cfg.folder = workingFolder;
    cfg.folder = QDir(cfg.folder).absolutePath();
    cfg.smtp = ServerOf(c, "Smtp", true);
    cfg.imap = ServerOf(c, "Imap", false);
    const QString account = c.ReadString(kSection, QStringLiteral("Account")).trimmed();
    // One account and one CA file serve both servers.
    cfg.smtp.account = cfg.imap.account = account;
    cfg.smtp.caFile = cfg.imap.caFile = c.ReadString(kSection, QStringLiteral("CaFile")).trimmed();
    const QString passwordFile = c.ReadString(kSection, QStringLiteral("PasswordFile")).trimmed();
    if (!passwordFile.isEmpty()) {
        QFile f(passwordFile);
        if (f.open(QIODevice::ReadOnly)) {
            // Only the first line of the password file counts, without its line ending.
            const QString pw = QString::fromUtf8(f.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            cfg.smtp.password = cfg.imap.password = pw;
        } else {
            // An unreadable password file is reported through error, but a configuration is still
            // returned, with an empty password.
            error = QStringLiteral("the password file cannot be read: ") + passwordFile;
        }
    }
    cfg.sender = c.ReadString(kSection, QStringLiteral("Sender")).trimmed();
    if (cfg.sender.isEmpty())
        cfg.sender = account.contains(QLatin1Char('@')) ? account : QStringLiteral("kuv@") + QHostInfo::localHostName();
    const QString mailbox = c.ReadString(kSection, QStringLiteral("Mailbox")).trimmed();
    if (!mailbox.isEmpty())
        cfg.mailbox = mailbox;
    // Retries are at least one second apart, whatever is configured.
    cfg.retrySeconds = qMax(1, c.ReadInteger(kSection, QStringLiteral("RetrySeconds"), 60));
    return cfg;
}

TKuvMailer::Outcome TKuvMailer::Failed(int result, const QString &message)
{
    // Builds an outcome that carries only a result and a message, with no retry and no files.
    Outcome out;
    out.result = result;
    out.message = message;
    return out;
}

TKuvMailer::TKuvMailer(TMailerConfig config, QObject *parent) : QObject(parent), m_config(std::move(config)) { }

TKuvMailer::~TKuvMailer() = default;

void TKuvMailer::Log(const QString &message) const
{
    // File names and server replies come from outside: escaped, they cannot make a line of their own.
    const QString line =
        Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(';') + EscapeLogText(message);
    // Each line also goes to stderr, in the local 8-bit encoding, before it is written to the
    // file.
    std::fprintf(stderr, "kuvmailer: %s\n", line.toLocal8Bit().constData());
    const QString name = QDir(m_config.folder).filePath(QStringLiteral("kuvmailer.log"));
    QFile f(name);
    // Once the file is larger than kLogBytes it is renamed to .old, replacing any earlier .old,
    // and this write starts a new file; a file that does not exist yet has size 0.
    if (f.size() > kLogBytes) {
        // One older generation is kept, so the log never fills the disk.
        QFile::remove(name + QStringLiteral(".old"));
        QFile::rename(name, name + QStringLiteral(".old"));
    }
    if (f.open(QIODevice::Append))
        f.write(ToWin1252(line + QStringLiteral("\r\n")));
}

// ---------------------------------------------------------------------------------------------
// The folder

QStringList TKuvMailer::WaitingCommands() const
{
    QDir dir(m_config.folder);
    // QDir::Time sorts newest first and Reversed turns the order round, so commands are handled
    // oldest first.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Time | QDir::Reversed);
    QStringList out;
    const QDateTime now = UtcNow();
    for (const QFileInfo &fi : files) {
        // A command that could not be removed is skipped for good, and one awaiting a retry is
        // skipped until its time in m_retryAt has come.
        if (m_undeletable.contains(fi.absoluteFilePath()))
            continue;
        const auto it = m_retryAt.constFind(fi.absoluteFilePath());
        if (it != m_retryAt.constEnd() && now < it.value())
            continue;
        out << fi.absoluteFilePath();
    }
    return out;
}

int TKuvMailer::RunOnce()
{
    int handled = 0;
    for (const QString &file : WaitingCommands()) {
        // Another file of the folder (not a command) is left alone.
        if (!TIniFile(file).SectionExists(QStringLiteral("Opdracht")))
            continue;
        // Handle either removes the file or schedules its retry, so the next scan does not pick it
        // up again at once.
        Handle(file);
        ++handled;
    }
    // The count lets the pass loop repeat until a scan handles nothing.
    return handled;
}

void TKuvMailer::StartWatching()
{
    m_pass = new QTimer(this);
    m_pass->setSingleShot(true);
    // The 20 ms single shot gathers a burst of directory changes into one pass.
    m_pass->setInterval(20);
    connect(m_pass, &QTimer::timeout, this, [this] {
        // Files that arrive while a pass runs are seen by the next one.
        while (RunOnce() > 0) {
        }
    });
    m_watcher = new QFileSystemWatcher({m_config.folder}, this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A change while a pass is already pending does not push that pass back.
        if (!m_pass->isActive())
            m_pass->start();
    });
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    // The poll starts a pass every 5 s, which also picks up retries that have fallen due, since
    // those cause no directory change.
    connect(m_poll, &QTimer::timeout, m_pass, [this] { m_pass->start(); });
    m_poll->start();
    // A first pass right away handles the commands that were already waiting.
    m_pass->start();
}

// ---------------------------------------------------------------------------------------------
// One command

QString TKuvMailer::InsideFolder(const QString &relative, const QString &root) const
{
    QString rel = relative.trimmed();
    // Backslashes become slashes, so Windows-style paths in commands work.
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute path is refused; a relative one is resolved against the mailer's folder.
    if (rel.isEmpty() || QDir::isAbsolutePath(rel))
        return QString();
    const QString path = QDir::cleanPath(m_config.folder + QLatin1Char('/') + rel);
    const QString top = QDir::cleanPath(root) + QLatin1Char('/');
    // The cleaned path must lie under root, and the trailing slash keeps a sibling such as "mail2"
    // from passing as inside "mail". Example: with folder /data/mail and root /data,
    // "..\out\r.ini" gives /data/out/r.ini, while "../../etc/x" gives an empty string.
    return path.startsWith(top) ? path : QString();
}

void TKuvMailer::Handle(const QString &file)
{
    TIniFile ini(file);
    const QString description = ini.ReadString(QStringLiteral("Opdracht"), QStringLiteral("omschrijving"), QString());
    // A response goes beside the mailer's folder and nowhere else, whatever the command says.
    const QString parent = QDir::cleanPath(m_config.folder + QStringLiteral("/.."));
    QString response =
        InsideFolder(ini.ReadString(QStringLiteral("Opdracht"), QStringLiteral("terugmelding"), QString()), parent);
    // A response path that does not end in .ini is treated as no response path.
    if (!response.isEmpty() && !response.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        response.clear();

    Outcome outcome;
    const QStringList items = ini.ReadSection(QStringLiteral("Items"));
    if (items.isEmpty()) {
        // With no items the outcome is BadCommand, and the loop below does nothing.
        outcome = Failed(MailerResult::BadCommand, QStringLiteral("no item in the command"));
    }
    for (const QString &key : items) {
        const QString section = ini.ReadString(QStringLiteral("Items"), key, QString());
        const QString order = Yes(ini.ReadString(section, QStringLiteral("opdracht"), QString()));
        // Each item names a section whose "opdracht" is VERSTUREN, which sends, or OPHALEN, which
        // fetches.
        if (order == QLatin1String("VERSTUREN"))
            outcome = Send(file, section);
        else if (order == QLatin1String("OPHALEN"))
            outcome = Fetch(file, section);
        else
            outcome = Failed(MailerResult::BadCommand, QStringLiteral("unknown order: ") + order);
        // Items run in the order of their section, and the first failure ends the command and is
        // the outcome reported. When all items succeed, the last item's outcome is the one
        // reported.
        if (outcome.result != MailerResult::Done)
            break;
    }

    Log(QFileInfo(file).fileName() + QStringLiteral(": ") + QString::number(outcome.result) + QLatin1Char(' ') +
        outcome.message);
    bool answered = false;
    if (response.isEmpty())
        Log(QFileInfo(file).fileName() + QStringLiteral(": no usable response path"));
    else
        answered = WriteResponse(response, description, outcome);

    if (outcome.fetch) {
        // Fetched mails count as read only once they are handed over.
        const QString e = m_transport.MarkRead(m_config.imap, m_config.mailbox, outcome.uids, answered);
        if (!e.isEmpty())
            Log(QStringLiteral("marking fetched mails failed: ") + e);
    }
    if (outcome.retry) {
        // A command that will be retried stays in place, and WaitingCommands skips it until
        // retrySeconds have passed; its body files are kept too.
        m_retryAt.insert(file, UtcNow().addSecs(m_config.retrySeconds));
        return;
    }
    m_retryAt.remove(file);
    // Files marked for removal, such as a body with verwijder=JA, go only when no retry follows.
    for (const QString &f : outcome.removeAfter)
        QFile::remove(f);
    // A command that stays behind would be carried out again and again: it is done, once.
    if (!QFile::remove(file) && QFile::exists(file)) {
        // A file that cannot be removed is remembered for the life of the process so it is not
        // handled again; a file that is already gone needs no entry.
        m_undeletable.insert(file);
        Log(QFileInfo(file).fileName() + QStringLiteral(": cannot be removed; it is not carried out again"));
    }
}

TKuvMailer::Outcome TKuvMailer::Send(const QString &file, const QString &section)
{
    TIniFile ini(file);
    Outcome out;
    // The body must lie inside the mailer's folder itself, not merely beside it.
    const QString bodyFile = InsideFolder(ini.ReadString(section, QStringLiteral("body"), QString()), m_config.folder);
    QFile body(bodyFile);
    if (bodyFile.isEmpty() || !body.open(QIODevice::ReadOnly))
        return Failed(MailerResult::NoBody,
                      QStringLiteral("body file missing: ") +
                          ini.ReadString(section, QStringLiteral("body"), QString()));
    const QByteArray bodyBytes = body.readAll();
    body.close();

    QStringList to;
    // Addresses are separated by semicolons. Empty pieces, such as one after a trailing ';', are
    // ignored, but a single invalid address fails the whole item.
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

    const bool html = Yes(ini.ReadString(section, QStringLiteral("type"), QString())) == QLatin1String("HTML");
    const QString subject = ini.ReadString(section, QStringLiteral("onderwerp"), QString());
    // The body bytes are sent as read, under the windows-1252 charset that BuildMessage declares.
    const QByteArray message = BuildMessage(m_config.sender, to, subject, html, bodyBytes, UtcNow());
    const QString error = m_transport.Send(m_config.smtp, m_config.sender, to, message);
    if (!error.isEmpty()) {
        out = Failed(MailerResult::ServerFailed, error);
        // Only a server failure is retried; every other failure is final.
        out.retry = true;
        return out;
    }
    out.message = QStringLiteral("sent to %1 address(es)").arg(to.size());
    // The body file is removed only after a successful send, and only when the item says JA.
    if (Yes(ini.ReadString(section, QStringLiteral("verwijder"), QString())) == QLatin1String("JA"))
        out.removeAfter << bodyFile;
    return out;
}

TKuvMailer::Outcome TKuvMailer::Fetch(const QString &file, const QString &section)
{
    TIniFile ini(file);
    Outcome out;
    // fetch is set before any check, so the response says OPHALEN and Handle calls MarkRead even
    // when this item fails.
    out.fetch = true;
    const QString limit = ini.ReadString(QStringLiteral("Opdracht"), QStringLiteral("limiet"), QString());
    if (!limit.isEmpty()) {
        const QDateTime until = QDateTime::fromString(limit, QStringLiteral("yyyyMMddHHmmss"));
        // The limit is compared as text; with the fixed-width yyyyMMddHHmmss format, string order
        // is time order. A limit that does not parse is ignored.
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
    QString word = ini.ReadString(section, QStringLiteral("onderwerp"), QString()).trimmed();
    // An empty subject word falls back to kMailWordDefault.
    if (word.isEmpty())
        word = kMailWordDefault;
    QList<TFetchedMail> mails;
    const QString error = m_transport.FetchUnread(m_config.imap, m_config.mailbox, word, mails);
    for (const TFetchedMail &m : mails) {
        // Mails returned before an error are still recorded, so they are reported and marked as
        // well.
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

bool TKuvMailer::WriteResponse(const QString &target, const QString &description, const Outcome &outcome)
{
    QStringList lines{QStringLiteral("[Terugmelding]"), QStringLiteral("OMSCHRIJVING=") + HeaderValue(description),
                      outcome.fetch ? QStringLiteral("OPDRACHT=OPHALEN") : QStringLiteral("OPDRACHT=VERSTUREN"),
                      QStringLiteral("RESULTAAT=") + QString::number(outcome.result),
                      QStringLiteral("MELDING=") + HeaderValue(outcome.message)};
    for (int i = 0; i < outcome.fetched.size(); ++i)
        lines << QStringLiteral("BESTAND%1=[").arg(i + 1) + HeaderValue(outcome.fetched.at(i)) + QLatin1Char(']');
    const QByteArray bytes = ToWin1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // The engine reads only "*.ini": the response is complete before it carries that name.
    const QString temporary = target + QStringLiteral(".part");
    QFile f(temporary);
    // A short write or a failed flush counts as failure.
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
    f.close();
    // On POSIX, std::rename replaces an existing target in one step, so the target is either the
    // old file or the whole new one.
    ok = ok && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok) {
        // On failure the .part file is removed so it does not linger.
        QFile::remove(temporary);
        Log(QStringLiteral("the response cannot be written: ") + target);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// The message

QString TKuvMailer::HeaderValue(const QString &text)
{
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
    // The address may have at most 254 characters. The local part allows the usual atext
    // characters and dots. The domain allows letters, digits, dots and hyphens and must begin and
    // end with a letter or digit. Quoted local parts and address literals do not match.
    return address.size() <= 254 && re.match(address).hasMatch();
}

namespace {

QByteArray EncodedHeader(const QString &value)
{
    bool plain = true;
    // Only printable ASCII goes out without encoding.
    for (QChar c : value)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (plain)
        return value.toLatin1();
    // Encoded words of at most 45 bytes each, so no header line grows too long.
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size();) {
        qsizetype n = qMin<qsizetype>(45, utf8.size() - i);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so n shrinks until the cut falls
        // on a character start. Example: with a two-byte character at bytes 44 and 45, n becomes
        // 44.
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
    m +=
        "Date: " + QLocale::c().toString(utcNow, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000\r\n";
    m += "From: <" + HeaderValue(from).toUtf8() + ">\r\n";
    m += "To: " + cleanTo.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    m += "Subject: " + EncodedHeader(HeaderValue(subject)) + "\r\n";
    // A fresh random UUID makes each Message-ID unique.
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@kuvmailer>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += html ? "Content-Type: text/html; charset=windows-1252\r\n"
              : "Content-Type: text/plain; charset=windows-1252\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray encoded = body.toBase64();
    // The base64 body is broken into lines of 76 characters, the MIME maximum.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        m += encoded.mid(i, 76) + "\r\n";
    return m;
}
