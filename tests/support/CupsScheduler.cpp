#include "CupsScheduler.h"

#include "FreePort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <cups/cups.h>

namespace {

const char *const kCupsd = "/usr/sbin/cupsd";

// A queue without a driver is passed on unfiltered and then never reaches a file device; this
// minimal description gives it the one filter that copies the document through as it stands.
const char *const kRawPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KUVRAW.PPD"
*Manufacturer: "Generic"
*Product: "(Raw)"
*ModelName: "Raw line printer"
*ShortNickName: "Raw line printer"
*NickName: "Raw line printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
)PPD";

// A queue that takes PDF documents and hands them to its file device unchanged, so a test reads
// back what the program sent: the raw description with PDF copied through by the same filter (with
// no filter at all the scheduler completes a job without writing anything to a file device).
QByteArray PdfPpd()
{
    return QByteArray(kRawPpd).replace("*cupsFilter: \"application/vnd.cups-raw 0 gziptoany\"\n",
                                       "*cupsFilter: \"application/vnd.cups-raw 0 gziptoany\"\n"
                                       "*cupsFilter: \"application/pdf 0 gziptoany\"\n");
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

CupsScheduler::CupsScheduler() = default;

CupsScheduler::~CupsScheduler()
{
    Stop();
    if (m_madeDefault)
        cupsSetServer(nullptr);
}

bool CupsScheduler::Available() { return QFile::exists(QLatin1String(kCupsd)); }

void CupsScheduler::AddQueue(const QString &name, bool printing)
{
    m_queues << name;
    if (!printing)
        m_stopped << name;
}

void CupsScheduler::AddPdfQueue(const QString &name)
{
    m_queues << name;
    m_pdf << name;
}

QString CupsScheduler::Server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

QString CupsScheduler::OutputFile(const QString &queue) const { return path(QStringLiteral("out/") + queue + ".prn"); }

bool CupsScheduler::writeConfiguration()
{
    for (const char *d : {"spool", "cache", "state", "tmp", "log", "ppd", "out"})
        QDir(m_dir.path()).mkpath(QLatin1String(d));
    // The scheduler writes the output files as its own user.
    QFile::setPermissions(path("out"), QFileDevice::Permissions(0x7777));
    QByteArray files;
    files += "ServerRoot " + m_dir.path().toUtf8() + "\n";
    files += "RequestRoot " + path("spool").toUtf8() + "\n";
    files += "CacheDir " + path("cache").toUtf8() + "\n";
    files += "StateDir " + path("state").toUtf8() + "\n";
    files += "TempDir " + path("tmp").toUtf8() + "\n";
    files += "AccessLog " + path("log/access_log").toUtf8() + "\n";
    files += "ErrorLog " + path("log/error_log").toUtf8() + "\n";
    files += "PageLog " + path("log/page_log").toUtf8() + "\n";
    files += "FileDevice Yes\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
    QByteArray conf = "Listen 127.0.0.1:" + QByteArray::number(m_port) + "\n";
    conf += "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n";
    conf += "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    conf += "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    QByteArray printers;
    for (const QString &q : m_queues) {
        const QByteArray name = q.toUtf8();
        printers += "<Printer " + name + ">\nInfo " + name + "\nDeviceURI file://" + OutputFile(q).toUtf8() + "\n";
        printers += m_stopped.contains(q) ? "State Stopped\n" : "State Idle\n";
        printers += "Accepting Yes\nShared No\n</Printer>\n";
        if (!writeFile(path("ppd/" + q + ".ppd"), m_pdf.contains(q) ? PdfPpd() : QByteArray(kRawPpd)))
            return false;
    }
    return writeFile(path("cups-files.conf"), files) && writeFile(path("cupsd.conf"), conf) &&
        writeFile(path("printers.conf"), printers);
}

bool CupsScheduler::Start()
{
    m_port = FreePort();
    if (!m_dir.isValid() || m_port == 0 || !writeConfiguration()) {
        m_error = QStringLiteral("cannot prepare the scheduler's folder");
        return false;
    }
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd.start(QLatin1String(kCupsd),
                  {QStringLiteral("-f"), QStringLiteral("-c"), path("cupsd.conf"), QStringLiteral("-s"),
                   path("cups-files.conf")});
    if (!m_cupsd.waitForStarted(5000)) {
        m_error = QStringLiteral("cupsd does not start: ") + m_cupsd.errorString();
        return false;
    }
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (probe.waitForConnected(200)) {
            // The library falls back to its default scheduler when a queue is not found on the
            // one asked: that must be this one, not the machine's own on its fixed port.
            cupsSetServer(Server().toUtf8().constData());
            m_madeDefault = true;
            return true;
        }
        if (m_cupsd.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    m_cupsd.waitForFinished(100);
    QFile log(path("log/error_log"));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("cupsd does not listen: ") + QString::fromUtf8(m_cupsd.readAll() + log.readAll());
    Stop();
    return false;
}

void CupsScheduler::Stop()
{
    if (m_cupsd.state() == QProcess::NotRunning)
        return;
    m_cupsd.terminate();
    if (!m_cupsd.waitForFinished(5000)) {
        m_cupsd.kill();
        m_cupsd.waitForFinished(5000);
    }
}

QByteArray CupsScheduler::WaitForOutput(const QString &queue, int bytes, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray data;
    do {
        QFile f(OutputFile(queue));
        if (f.open(QIODevice::ReadOnly))
            data = f.readAll();
        if (data.size() >= bytes)
            break;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return data;
}
