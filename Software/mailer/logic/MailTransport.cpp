/*
 * Speaks SMTP and IMAP through libcurl's easy interface. Each public call takes its handle (one
 * for SMTP, one for IMAP, made on first use), clears it with Prepare, sets its own options and
 * runs Perform, so a connection libcurl keeps open serves the next call to the same server. A send
 * streams the message from memory through ReadUpload, and every IMAP answer is gathered by
 * CollectDownload into a byte array that is parsed here. FetchUnread searches for UIDs first, then
 * fetches each subject header and decodes it with SubjectFromHeader. Every call returns its error
 * as one line of text, empty on success.
 */
#include "MailTransport.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>

namespace {

// Limits for each call: 30 seconds to connect and 120 for the whole exchange, so a server that
// stops answering ends the call with an error.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kTransferTimeoutSeconds = 120;

// libcurl's global setup, made once by the function-local static in the TMailTransport constructor
// and undone when the program ends.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

struct Upload {
    const QByteArray *data;
    qsizetype offset = 0;
};

// Gives libcurl up to size*count bytes from offset on, and 0 once all is given, which ends the
// upload. Example: a 10000-byte message read with room 4096 gives 4096, 4096, 1808 and then 0.
size_t ReadUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const size_t room = size * count;
    const size_t left = size_t(u->data->size() - u->offset);
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, u->data->constData() + u->offset, n);
    u->offset += qsizetype(n);
    return n;
}

// Returning the full count tells libcurl the chunk was taken; a smaller count would abort the
// transfer.
size_t CollectDownload(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
    return size * count;
}

QString ServerUrl(const char *plain, const char *secure, const TServerSettings &s)
{
    return QString::fromLatin1(s.security == TMailSecurity::Tls ? secure : plain) + s.host + QLatin1Char(':') +
        QString::number(s.port);
}

// The mailbox name is percent-encoded so that a blank or slash stays inside one path segment:
// "Sent Items" becomes "Sent%20Items".
QString MailboxUrl(const TServerSettings &s, const QString &mailbox)
{
    return ServerUrl("imap://", "imaps://", s) + QLatin1Char('/') +
        QString::fromLatin1(QUrl::toPercentEncoding(mailbox));
}

// Keeps text from a server or a decoded header on one line: every C0 control and DEL becomes a
// blank, so a CR or LF cannot start a new line in a response or the log.
QString ControlsToBlanks(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return text;
}

// "_" is a blank and "=XX" the byte with hex value XX; an "=" without two hex digits after it is
// kept. Example: "caf=C3=A9_x" gives c, a, f, 0xC3, 0xA9, a blank and x.
QByteArray DecodeQ(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int v = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Replaces each encoded word "=?charset?B|Q?payload?=" with its text and copies everything between
// words unchanged. The trailing whitespace group matches only when another encoded word follows,
// so adjacent words join without the blank between them. A charset that QStringDecoder does not
// know is read as Latin-1.
QString DecodeWords(const QByteArray &raw)
{
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?=(\\s+(?==\\?))?"));
    const QString text = QString::fromLatin1(raw);
    QString out;
    qsizetype pos = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        const QByteArray payload = m.captured(3).toLatin1();
        const QByteArray bytes = m.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0
            ? QByteArray::fromBase64(payload)
            : DecodeQ(payload);
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        out += decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
        pos = m.capturedEnd();
    }
    out += text.mid(pos);
    return out;
}

} // namespace

// One easy handle together with the bytes and error buffer its options point to, all kept for the
// handle's whole life.
struct TMailTransport::Handle {
    Handle() : curl(curl_easy_init()) { }
    ~Handle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
    // Options of an earlier call are cleared; the open connection stays for reuse.
    void Prepare(const QString &url, const TServerSettings &s)
    {
        curl_easy_reset(curl);
        // Cleared because Perform reads the buffer as this call's detail, and libcurl need not
        // write to it.
        error[0] = '\0';
        urlBytes = url.toUtf8();
        user = s.account.toUtf8();
        pass = s.password.toUtf8();
        ca = QFile::encodeName(s.caFile);
        curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
        // With STARTTLS the upgrade is required, so a server that does not offer it fails the call
        // rather than getting the login in the clear. With Tls the scheme already encrypts.
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         s.security == TMailSecurity::StartTls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
        if (!s.caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
        if (!s.account.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
        }
    }
    // Gives libcurl's text for the code, followed by ": " and the buffer's detail when there is
    // one, all on one line.
    QString Perform()
    {
        const CURLcode rc = curl_easy_perform(curl);
        if (rc == CURLE_OK)
            return QString();
        const QString detail = QString::fromUtf8(error).trimmed();
        return ControlsToBlanks(QString::fromUtf8(curl_easy_strerror(rc)) +
                                (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    }
    QString Download(QByteArray &into)
    {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectDownload);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &into);
        return Perform();
    }

    CURL *curl;
    char error[CURL_ERROR_SIZE];
    QByteArray urlBytes, user, pass, ca;
};

TMailTransport::TMailTransport() { static CurlGlobal global; }

TMailTransport::~TMailTransport() = default;

QString TMailTransport::Send(const TServerSettings &smtp, const QString &from, const QStringList &recipients,
                             const QByteArray &message)
{
    // A failed curl_easy_init leaves curl null, and every later call reports that.
    if (!m_smtp)
        m_smtp = std::make_unique<Handle>();
    Handle &h = *m_smtp;
    if (!h.curl)
        return QStringLiteral("libcurl could not be initialised");
    h.Prepare(ServerUrl("smtp://", "smtps://", smtp), smtp);
    // Envelope addresses go in angle brackets: a@b becomes "<a@b>".
    const QByteArray fromBytes = (QLatin1Char('<') + from + QLatin1Char('>')).toUtf8();
    curl_easy_setopt(h.curl, CURLOPT_MAIL_FROM, fromBytes.constData());
    curl_slist *rcpt = nullptr;
    for (const QString &r : recipients)
        rcpt = curl_slist_append(rcpt, (QLatin1Char('<') + r + QLatin1Char('>')).toUtf8().constData());
    curl_easy_setopt(h.curl, CURLOPT_MAIL_RCPT, rcpt);
    Upload upload{&message};
    curl_easy_setopt(h.curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(h.curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h.curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    const QString error = h.Perform();
    // The handle outlives this call, so the list is detached before it is freed.
    curl_easy_setopt(h.curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(rcpt);
    return error;
}

QString TMailTransport::FetchUnread(const TServerSettings &imap, const QString &mailbox, const QString &word,
                                    QList<TFetchedMail> &mails)
{
    if (!m_imap)
        m_imap = std::make_unique<Handle>();
    Handle &h = *m_imap;
    if (!h.curl)
        return QStringLiteral("libcurl could not be initialised");
    const QString base = MailboxUrl(imap, mailbox);
    h.Prepare(base, imap);
    QString quoted = word;
    // Backslashes are doubled before quotes are escaped, so a quote's new backslash is not doubled
    // again: a"b\c becomes a\"b\\c.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QByteArray search = "UID SEARCH UNSEEN SUBJECT \"" + quoted.toUtf8() + "\"";
    curl_easy_setopt(h.curl, CURLOPT_CUSTOMREQUEST, search.constData());
    QByteArray answer;
    if (QString e = h.Download(answer); !e.isEmpty())
        return e;
    QList<qint64> uids;
    // Only untagged "* SEARCH" lines carry UIDs: "* SEARCH 4 7 9" gives 4, 7 and 9. A token that
    // is not a positive number adds nothing.
    for (const QByteArray &line : answer.split('\n')) {
        const QByteArray l = line.trimmed();
        if (!l.startsWith("* SEARCH"))
            continue;
        for (const QByteArray &n : l.mid(8).simplified().split(' '))
            if (const qint64 uid = n.toLongLong(); uid > 0)
                uids << uid;
    }
    for (qint64 uid : uids) {
        // "%20" is the URL's encoded blank. arg fills only the lowest-numbered marker %1, so "%20"
        // stays: UID 42 gives ";UID=42;SECTION=HEADER.FIELDS%20(SUBJECT)".
        h.Prepare(base + QStringLiteral(";UID=%1;SECTION=HEADER.FIELDS%20(SUBJECT)").arg(uid), imap);
        QByteArray header;
        // A failure returns at once, and the mails already appended stay in mails.
        if (QString e = h.Download(header); !e.isEmpty())
            return e;
        mails.append({uid, SubjectFromHeader(header)});
    }
    return QString();
}

QString TMailTransport::MarkRead(const TServerSettings &imap, const QString &mailbox, const QList<qint64> &uids,
                                 bool read)
{
    if (uids.isEmpty())
        return QString();
    if (!m_imap)
        m_imap = std::make_unique<Handle>();
    Handle &h = *m_imap;
    if (!h.curl)
        return QStringLiteral("libcurl could not be initialised");
    h.Prepare(MailboxUrl(imap, mailbox), imap);
    QStringList set;
    for (qint64 uid : uids)
        set << QString::number(uid);
    // Example: UIDs 4 and 9 with read true give "UID STORE 4,9 +FLAGS (\Seen)"; with read false
    // the flag is removed instead.
    const QByteArray store =
        "UID STORE " + set.join(QLatin1Char(',')).toLatin1() + (read ? " +FLAGS (\\Seen)" : " -FLAGS (\\Seen)");
    curl_easy_setopt(h.curl, CURLOPT_CUSTOMREQUEST, store.constData());
    QByteArray answer;
    return h.Download(answer);
}

bool PlainLoginAllowed(const QString &host, TMailSecurity security)
{
    if (security != TMailSecurity::None)
        return true;
    QString name = host.trimmed();
    // An IPv6 literal may come in brackets: "[::1]" is read as ::1.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("localhost."), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal loopback address passes; a name that setAddress cannot parse fails.
    QHostAddress address;
    return address.setAddress(name) && address.isLoopback();
}

QString SubjectFromHeader(const QByteArray &header)
{
    QByteArray unfolded = header;
    // Line ends become LF, and each break followed by blanks or tabs becomes one blank, so a
    // folded subject ends up on one line.
    unfolded.replace("\r\n", "\n");
    static const QRegularExpression fold(QStringLiteral("\n[ \t]+"));
    QString text = QString::fromLatin1(unfolded);
    text.replace(fold, QStringLiteral(" "));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // The first Subject field wins. Controls are blanked only after decoding, because a
        // decoded word may hold a line break.
        if (line.startsWith(QLatin1String("Subject:"), Qt::CaseInsensitive))
            return ControlsToBlanks(DecodeWords(line.mid(8).trimmed().toLatin1())).trimmed();
    }
    return QString();
}
