#include "KuvPoort.h"

#include "Comm32.h"
#include "ConvInt.h"
#include "DTconversie.h"
#include "KuvClock.h"
#include "KuvLogLine.h"
#include "LineFraming.h"
#include "TxtFile.h"
#include "TypedTables.h"
#include "debugi.h"
#include "process/ProcessControl.h"
#include "session/TSessionWatcher.h"
#include "settings/PlatformConfig.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TableStore.h"
#include "text/Win1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <utility>

// ---------------------------------------------------------------------------------------------
// Creation

TKuvPoort::TKuvPoort(qint64 processId, qint64 threadId, QObject *parent)
    : QObject(parent), m_processId(processId), m_threadId(threadId)
{
    endProgram = [](int code) { QCoreApplication::exit(code); };
    terminateProcess = [](int code) { ProcessControl::TerminateOwnProcess(code); };
    tfLog = new TTextFile(this);
    tfLog->SetTimeStamp(false);
    tfLog->SetAutoLineFeed(true);
    ssPortServer = new TLinkServer(*this, this);
    m_session = new TSessionWatcher(this);
    connect(m_session, &TSessionWatcher::sessionEnding, this, [this] { endProgram(0); });
    connect(m_session, &TSessionWatcher::forceStop, this, [this] { terminateProcess(0); });
}

TKuvPoort::~TKuvPoort()
{
    for (int n = 1; n <= PortCount; ++n)
        ClosePort(n);
    // The clients would report their end to a program that is gone.
    ssPortServer->Close();
}

bool TKuvPoort::Start(const QStringList &arguments, const QString &version)
{
    const auto isArg = [&](int i, const char *text) {
        return arguments.value(i).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    const bool demo = isArg(1, "DEMO") || isArg(2, "DEMO");
    m_dataDir = PlatformConfig().AliasDirectory(demo ? QStringLiteral("KUV_DEMO") : QStringLiteral("KUV"));
    tfLog->SetFileName(LogFileName());
    m_traffic = true;
    WriteVersionRow(version);
    StartDebugLink(arguments);
    m_linkPort = LinkPortFromArgument(arguments.value(1));
    ssPortServer->Listen(m_linkPort);
    LogLine(QStringLiteral("Start KuvPort"), QString(), 0);
    LogLine(QStringLiteral("version ") + version, QString(), 0);
    return Listening();
}

void TKuvPoort::StartDebugLink(const QStringList &arguments)
{
    if (arguments.value(1).compare(QLatin1String("/D"), Qt::CaseInsensitive) == 0 && !OpenDebugLink())
        LogLine(QStringLiteral("Opening link failed"), QString(), 0); // no message box: nobody watches
}

void TKuvPoort::WriteVersionRow(const QString &version)
{
    // The version row is a courtesy to the console; a database that cannot take it must not keep
    // the serial lines down.
    try {
        TDatabase db(m_dataDir);
        TTableOf<Tbl::Version> tblVersion(&db);
        tblVersion.open();
        if (tblVersion.locate(Tbl::Version::ModuleNaam, {QStringLiteral("KUVpoort")}))
            tblVersion.edit();
        else
            tblVersion.insert();
        tblVersion.fieldByName(Tbl::Version::ModuleNaam).setValue(QStringLiteral("KUVpoort"));
        tblVersion.fieldByName(Tbl::Version::VersionInfo).setValue(version);
        tblVersion.post();
        tblVersion.close();
    } catch (const std::exception &e) {
        LogLine(QStringLiteral("Version row not written: ") + QString::fromUtf8(e.what()), QStringLiteral("Exception"),
                0);
    }
}

bool TKuvPoort::Listening() const { return ssPortServer->Listening(); }

QString TKuvPoort::LogFileName() const { return QDir(m_dataDir).filePath(QStringLiteral("KUVPOORT.LOG")); }

TRS232Port *TKuvPoort::Port(int n) const { return n >= 1 && n <= PortCount ? m_ports[n].get() : nullptr; }

// ---------------------------------------------------------------------------------------------
// The link server

void TKuvPoort::LinkLinesRead(const QList<QByteArray> &lines)
{
    // The lines of one read go out to their ports before their log lines are written, so the last
    // port's line does not wait for the log lines of all before it; a command line writes those
    // held first.
    m_holdLogLines = true;
    for (const QByteArray &line : lines)
        HandleLinkLine(line);
    m_holdLogLines = false;
    WriteHeldLogLines();
}

void TKuvPoort::LinkLog(const QString &message, const QString &category) { LogLine(message, category, 0); }

void TKuvPoort::HandleLinkLine(const QByteArray &line)
{
    const TLinkLine asked = ParseLinkLine(line, PortCount);
    if (asked.kind != TLinkLine::lkTraffic)
        WriteHeldLogLines();
    switch (asked.kind) {
    case TLinkLine::lkExit:
        LogLine(QStringLiteral("Command-Exit"), QString(), 0);
        emit Exiting();
        endProgram(0);
        return;
    case TLinkLine::lkOpenPort:
        if (asked.port == 0)
            break;
        OpenPort(asked.port);
        return;
    case TLinkLine::lkClosePorts: ClosePorts(); return;
    case TLinkLine::lkGetHandles: SendHandles(); return;
    case TLinkLine::lkTraffic: break;
    }
    HandleTraffic(line);
}

void TKuvPoort::HandleTraffic(const QByteArray &line)
{
    if (!m_traffic)
        return;
    const std::optional<TTrafficLine> traffic = ParseTrafficLine(line);
    if (!traffic)
        return;
    const int n = traffic->port;
    const QByteArray framed = FrameLine(traffic->data);
    if (framed.size() > SendBufferChars) {
        LogTraffic(QStringLiteral("Line longer than %1 characters not sent").arg(SendBufferChars),
                   QStringLiteral("Send"), n);
        return;
    }
    if (TRS232Port *p = Port(n))
        p->Comp->WriteCommData(framed.constData(), quint16(framed.size()));
    // A status query's answer is logged by its port when it changes.
    if (IsStatusQuery(traffic->data))
        return;
    LogTraffic(FromWin1252(framed), QStringLiteral("Send"), n);
}

void TKuvPoort::LogTraffic(const QString &message, const QString &category, int port)
{
    if (m_holdLogLines)
        m_heldLogLines.append({message, category, port});
    else
        LogLine(message, category, port);
}

void TKuvPoort::WriteHeldLogLines()
{
    const QList<HeldLogLine> held = std::exchange(m_heldLogLines, {});
    for (const HeldLogLine &h : held)
        LogLine(h.message, h.category, h.port);
}

void TKuvPoort::SendToKuvMeld(const QByteArray &line) { ssPortServer->Send(line); }

void TKuvPoort::SendHandles()
{
    LogLine(QStringLiteral("ProcHandle - ") + QString::number(m_processId), QString(), 0);
    LogLine(QStringLiteral("ThreadHandle - ") + QString::number(m_threadId), QString(), 0);
    SendToKuvMeld("Command-ProcHandle - " + QByteArray::number(m_processId));
    SendToKuvMeld("Command-ThreadHandle - " + QByteArray::number(m_threadId));
}

// ---------------------------------------------------------------------------------------------
// Ports

void TKuvPoort::OpenPort(int n)
{
    if (n < 1 || n > PortCount)
        return;
    // The engine closes the ports before it opens them again; a repeated open starts the port
    // afresh, since the first port's component would hold the device.
    ClosePort(n);
    m_ports[n] = std::make_unique<TRS232Port>(*this, n);
    m_ports[n]->OpenComm();
    m_traffic = true;
    emit PortOpened(n);
}

void TKuvPoort::ClosePort(int n)
{
    TRS232Port *p = m_ports[n].get();
    if (!p)
        return;
    p->Comp->StopComm();
    emit PortClosing(n);
    m_ports[n].reset();
}

void TKuvPoort::ClosePorts()
{
    m_traffic = false;
    for (int n = 1; n <= PortCount; ++n)
        ClosePort(n);
}

void TKuvPoort::ClearPortLines()
{
    for (int n = 1; n <= PortCount; ++n)
        if (TRS232Port *p = m_ports[n].get())
            p->ClearLines();
}

void TKuvPoort::ForwardPortLines()
{
    for (int n = 1; n <= PortCount; ++n) {
        TRS232Port *p = m_ports[n].get();
        if (!p || !p->Cutter().LineReady())
            continue;
        // Taken before the debug link is served: a poke handles events while it waits, and a
        // line cut meanwhile must not be cleared unread.
        const QByteArray line = p->Cutter().Line();
        p->Cutter().ClearLineReady();
        SendDebugString(QStringLiteral("In,") + QString::number(n) + QLatin1Char(',') + FromWin1252(line));
        if (const std::optional<QByteArray> text = UnframeLine(line))
            SendToKuvMeld(QByteArray::number(n) + ',' + *text);
    }
}

// ---------------------------------------------------------------------------------------------
// The log

void TKuvPoort::LogLine(const QString &message, const QString &category, int port)
{
    if (TRS232Port *p = Port(port))
        p->ShowLine(category.isEmpty() ? message : message + QStringLiteral(": ") + category);
    QString text = Trim(message);
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    if (cr >= 0)
        text.remove(cr, 1);
    const QDateTime now = Now();
    const QString line = QStringLiteral("KuvPort;") + LogDateToStr(now.date()) + QLatin1Char(';') +
        LogTimeToStr(now.time()) + QLatin1Char(';') +
        (port >= 1 ? QStringLiteral("Port ") + QString::number(port) : QString()) + QLatin1Char(';') + category +
        QLatin1Char(';') + text + QLatin1Char(';');
    // Kept open: opening and closing the log around each of the two lines of every traffic line
    // was most of the gateway's system calls. A log moved away is opened again by name.
    if (!tfLog->FileOpen())
        tfLog->SetFileOpen(true);
    // A line that cannot be written is lost; the gateway goes on.
    if (tfLog->WriteLine(line) && tfLog->GetSize() > LogLimitBytes)
        RotateLog();
}

void TKuvPoort::RotateLog()
{
    const QString old = QDir(m_dataDir).filePath(QStringLiteral("oldpoort.log"));
    QFile::remove(old);
    QFile::copy(tfLog->FileName(), old);
    tfLog->Clear();
}

// ---------------------------------------------------------------------------------------------
// Exceptions

void TKuvPoort::ApplicationException(const std::exception *e, const QString &className)
{
    const QString location =
        (QStringLiteral("Exception ") + className + QStringLiteral(" in module kuvpoort")).left(80).trimmed();
    const QString message = e ? QString::fromUtf8(e->what()) : QString();
    try {
        m_holdLogLines = false;
        WriteHeldLogLines(); // what went out before the failure
        LogLine(QLatin1Char('<') + location + QStringLiteral("><") + message + QStringLiteral("><") + className +
                    QLatin1Char('>'),
                QStringLiteral("Exception"), 0);
    } catch (...) {
        // The log itself failed; the failure code below still tells that the gateway did not stop in order.
    }
    // Ended with a failure code, so whoever watches the gateway sees that it did not stop in order.
    terminateProcess(1);
}
