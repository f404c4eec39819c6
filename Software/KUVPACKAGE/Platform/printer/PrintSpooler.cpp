/*
 * Maps the fixed printer ports to printer names from the platform configuration and opens a name
 * as a TRawPrinter. A name that IsPath accepts is a file or device written directly. Any other
 * name is checked as a CUPS queue over one scheduler connection, which the returned printer owns
 * and closes. Entries reads the configuration again on each call, so PrinterList and OpenPrinter
 * see the current mapping.
 */
#include "PrintSpooler.h"

#include "settings/PlatformConfig.h"

#include <QFile>

#include <cups/cups.h>

namespace {

// A device or a file: written directly, so it has no queue of its own.
class TPathPrinter : public TRawPrinter {
public:
    TPathPrinter(const QString &port, const QString &path) : m_port(port), m_file(path) { }
    // Append keeps what a file already holds. A path that cannot be opened makes OpenPrinter
    // return nullptr.
    bool Open() { return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered); }

    QString PortName() const override { return m_port; }
    // Nothing queues here, so the count is always 0.
    int WaitingJobs(int) override { return 0; }
    // Unbuffered: what write() reports has reached the device or file.
    qint64 WriteRawDocument(const QString &, const QByteArray &data) override { return m_file.write(data); }

private:
    QString m_port;
    QFile m_file;
};

// A queue of the CUPS scheduler, over one connection kept while the printer is open.
class TCupsPrinter : public TRawPrinter {
public:
    TCupsPrinter(const QString &port, const QString &queue, http_t *http)
        : m_port(port), m_queue(queue.toUtf8()), m_http(http)
    { }
    // Closes the connection that OpenPrinter handed over.
    ~TCupsPrinter() override { httpClose(m_http); }

    QString PortName() const override { return m_port; }

    int WaitingJobs(int max) override
    {
        cups_job_t *jobs = nullptr;
        // Only active jobs of this queue are counted. The list is freed at once because only the
        // count matters, and a failed request gives a negative n, reported as -1.
        const int n = cupsGetJobs2(m_http, &jobs, m_queue.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        if (n < 0)
            return -1;
        // Capped at max, e.g. 7 active jobs with max 5 gives 5.
        return qMin(n, max);
    }

    qint64 WriteRawDocument(const QString &documentName, const QByteArray &data) override
    {
        const QByteArray title = documentName.toUtf8();
        // One job holds a single raw document, marked as its last, so the scheduler passes the
        // bytes through unfiltered.
        const int job = createJob(title);
        if (job <= 0)
            return -1;
        // When the document cannot be started, the job already created is cancelled, so it does
        // not remain behind.
        if (cupsStartDocument(m_http, m_queue.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            cupsCancelJob2(m_http, m_queue.constData(), job, 0);
            return -1;
        }
        const bool sent = cupsWriteRequestData(m_http, data.constData(), size_t(data.size())) == HTTP_STATUS_CONTINUE;
        // The document counts as written only once the scheduler has taken all of it.
        const bool finished = cupsFinishDocument(m_http, m_queue.constData()) <= IPP_STATUS_OK_CONFLICTING;
        // A failed transfer cancels the job and returns 0, unlike -1 for a job that never started.
        if (!sent || !finished) {
            cupsCancelJob2(m_http, m_queue.constData(), job, 0);
            return 0;
        }
        return data.size();
    }

private:
    // Create-Job on this connection (the library's own call looks the queue up at the default
    // scheduler instead): the job's id, 0 when the scheduler refused it.
    int createJob(const QByteArray &title)
    {
        char uri[HTTP_MAX_URI];
        // The printer URI names the queue on localhost at the default IPP port, while the request
        // itself travels over m_http.
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                         m_queue.constData());
        ipp_t *request = ippNewRequest(IPP_OP_CREATE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
        ipp_t *response = cupsDoRequest(m_http, request, ("/printers/" + m_queue).constData());
        ipp_attribute_t *id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
        // A job id counts only when the request succeeded; statuses up to ok-conflicting count as
        // success, anything else gives 0.
        const int job = id && cupsLastError() <= IPP_STATUS_OK_CONFLICTING ? ippGetInteger(id, 0) : 0;
        // Only the response is freed here, because cupsDoRequest frees the request.
        ippDelete(response);
        return job;
    }

    QString m_port;
    QByteArray m_queue;
    http_t *m_http;
};

http_t *connectScheduler(const QString &server)
{
    QByteArray host;
    int port = ippPort();
    if (server.isEmpty()) {
        host = cupsServer();
    } else {
        // A trailing number after the last colon is the port, e.g. "printhost:8631". Without one,
        // or when that text is not a number, the whole text is the host and the default IPP port
        // is used.
        const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int p = colon > 0 ? server.mid(colon + 1).toInt(&ok) : 0;
        host = (ok ? server.left(colon) : server).toUtf8();
        if (ok)
            port = p;
    }
    // Connecting waits at most kConnectTimeoutMs. The same time, in seconds, then becomes the
    // connection's time-out for later requests.
    http_t *http = httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                TPrinterMap::kConnectTimeoutMs, nullptr);
    if (http)
        httpSetTimeout(http, TPrinterMap::kConnectTimeoutMs / 1000.0, nullptr, nullptr);
    return http;
}

} // namespace

TPrinterMap::TPrinterMap(const QString &cupsServer, const QString &configFile)
    : m_cupsServer(cupsServer), m_configFile(configFile)
{ }

// Only these three ports can carry a printer, and their order is the order of Entries and
// PrinterList.
QStringList TPrinterMap::Ports() { return {QStringLiteral("lpt1:"), QStringLiteral("lpt2:"), QStringLiteral("lpt3:")}; }

QList<TPrinterMap::Entry> TPrinterMap::Entries() const
{
    // An empty configuration file name means the default PlatformConfig.
    const PlatformConfig config = m_configFile.isEmpty() ? PlatformConfig() : PlatformConfig(m_configFile);
    QList<Entry> out;
    for (const QString &port : Ports()) {
        // A port whose value is blank after trimming has no printer and is left out.
        const QString name = config.ReadString(QLatin1String(PlatformConfig::kPrinters), port).trimmed();
        if (!name.isEmpty())
            out.append({port, name});
    }
    return out;
}

QStringList TPrinterMap::PrinterList()
{
    QStringList names;
    for (const Entry &e : Entries())
        names << e.name;
    return names;
}

std::unique_ptr<TRawPrinter> TPrinterMap::OpenPrinter(const QString &name)
{
    // The first port whose name matches exactly, with case, is used. A name on no port gives
    // nullptr.
    for (const Entry &e : Entries()) {
        if (e.name != name)
            continue;
        if (IsPath(name)) {
            auto printer = std::make_unique<TPathPrinter>(e.port, name);
            return printer->Open() ? std::move(printer) : nullptr;
        }
        http_t *http = connectScheduler(m_cupsServer);
        if (!http)
            return nullptr;
        // The queue must be known to the scheduler. The destination only serves as that check and
        // is freed at once; when it is missing, the connection is closed.
        cups_dest_t *dest = cupsGetNamedDest(http, name.toUtf8().constData(), nullptr);
        if (!dest) {
            httpClose(http);
            return nullptr;
        }
        cupsFreeDests(1, dest);
        return std::make_unique<TCupsPrinter>(e.port, name, http);
    }
    return nullptr;
}
