#pragma once
// Raw printing for the line printers of the alarm engine. The programs know a printer by the port
// it hangs on ("lpt1:" to "lpt3:"); here the platform configuration's [Printers] section maps each
// port to either
//   - a CUPS queue name (the text goes to the scheduler as a raw job, so the printer gets the
//     plain characters, line ends and form feeds as they are), or
//   - a device or file path, starting with "/", that the text is written to directly.
// The printer list is built from that section afresh on every call, in port order.
//
//   [Printers]
//   lpt1:=alarmprinter
//   lpt2:=/dev/usb/lp0
//
// TPrintSpooler is the interface the print machine uses, so tests can put a scripted spooler in
// its place; TPrinterMap is the real one.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class PlatformConfig;

// An opened printer.
class TRawPrinter {
public:
    virtual ~TRawPrinter() = default;
    // The port the printer hangs on, as the configuration names it.
    virtual QString PortName() const = 0;
    // The jobs waiting in the printer's queue, counted up to max; -1 when they cannot be counted.
    virtual int WaitingJobs(int max) = 0;
    // Hands one document over as it stands: the number of bytes written, -1 when the document could
    // not be started. Fewer bytes than given means the document was cut short.
    virtual qint64 WriteRawDocument(const QString &documentName, const QByteArray &data) = 0;
};

class TPrintSpooler {
public:
    virtual ~TPrintSpooler() = default;
    // The names of the printers, in list order.
    virtual QStringList PrinterList() = 0;
    // The printer of that name; null when there is none or it cannot be reached.
    virtual std::unique_ptr<TRawPrinter> OpenPrinter(const QString &name) = 0;
};

class TPrinterMap : public TPrintSpooler {
public:
    static constexpr int kConnectTimeoutMs = 5000;

    // cupsServer: "host:port" or a socket path of the scheduler; empty for the one the user's CUPS
    // client configuration names. configFile: the platform configuration; empty for the default.
    explicit TPrinterMap(const QString &cupsServer = QString(), const QString &configFile = QString());

    // Ports in list order: "lpt1:", "lpt2:", "lpt3:".
    static QStringList Ports();

    struct Entry {
        QString port;
        QString name; // a CUPS queue, or a path
    };
    // The mapped ports with their printers; ports without a printer are left out.
    QList<Entry> Entries() const;

    QStringList PrinterList() override;
    std::unique_ptr<TRawPrinter> OpenPrinter(const QString &name) override;

    static bool IsPath(const QString &name) { return name.startsWith(QLatin1Char('/')); }

private:
    QString m_cupsServer;
    QString m_configFile;
};
