/*
 * Manages the console's DDE conversations with the engine, one client conversation towards it and,
 * in the serving role only, a server conversation the engine calls back. ConnectKuvMeld opens the
 * link, probes the ports and asks for the used channels. The engine answers through
 * KUVBEDIENServConvExecuteMacro, which turns its lines into signals and flags. Disconnect and
 * FormDestroy then send the closing macros, with pauses between them. The flags m_engineFound,
 * m_channelPageVisited and m_portsHoldOK carry state between these calls, and ResetFlags clears
 * the first two for each showing of the form.
 */
#include "KuvBedienLink.h"

#include "clock/HandleMessages.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeClientItem.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"
#include "kernelobjects/TNamedObject.h"
#include "settings/PlatformConfig.h"

#include <QFileInfo>

const QString TKuvBedienLink::kEngineService = QStringLiteral("kuvmeld");
const QString TKuvBedienLink::kEngineTopic = QStringLiteral("KuvmeldServConv");
const QString TKuvBedienLink::kEngineItem = QStringLiteral("KuvmeldString");
const QString TKuvBedienLink::kConsoleService = QStringLiteral("kuv");
const QString TKuvBedienLink::kConsoleTopic = QStringLiteral("KUVBEDIENServConv");
const QString TKuvBedienLink::kConsoleItem = QStringLiteral("KUVBEDIENString");

TKuvBedienLink::TKuvBedienLink(TRole role, QObject *parent)
    : QObject(parent), KUVBEDIENClientConv(new TDdeClientConv(this)), KUVBEDIENClientItem(new TDdeClientItem(this)),
      m_role(role)
{
    // Manual mode keeps the client from linking on its own, so the only place the link is opened
    // is OpenEngineLink.
    KUVBEDIENClientConv->SetConnectMode(TDataMode::ddeManual);
    // A client-only link never creates the server conversation, so both server pointers stay null
    // and the destructor's null check covers that case.
    if (m_role == kServing) {
        KUVBEDIENServConv = new TDdeServerConv(kConsoleService, kConsoleTopic, this);
        KUVBEDIENString = new TDdeServerItem(KUVBEDIENServConv, kConsoleItem, this);
        connect(KUVBEDIENServConv, &TDdeServerConv::ExecuteMacro, this, &TKuvBedienLink::KUVBEDIENServConvExecuteMacro);
        connect(KUVBEDIENServConv, &TDdeServerConv::Close, this, &TKuvBedienLink::KUVBEDIENServConvClose);
    }
}

TKuvBedienLink::~TKuvBedienLink()
{
    KUVBEDIENClientConv->disconnect(this);
    if (KUVBEDIENServConv)
        KUVBEDIENServConv->disconnect(this); // no event into a half-destroyed link
}

bool TKuvBedienLink::EngineRuns() { return TNamedObject::Exists(QStringLiteral("MeldBestaat")); }

bool TKuvBedienLink::ComPortPresent(int port)
{
    // A port with no device configured counts as absent without a file check.
    const QString device = PlatformConfig().ComPortDevice(port);
    return !device.isEmpty() && QFileInfo::exists(device);
}

bool TKuvBedienLink::Linked() const { return KUVBEDIENClientConv->Linked(); }

bool TKuvBedienLink::PortPresent(int port) const
{
    // Ports outside 1..kPorts give false rather than throwing, so port 11 is simply absent; port 3
    // reads slot 2.
    return port >= 1 && port <= kPorts && m_portPresent.at(std::size_t(port - 1));
}

void TKuvBedienLink::ResetFlags()
{
    m_engineFound = false;
    m_channelPageVisited = false;
}

void TKuvBedienLink::Wait(qint64 ms)
{
    // A wait set with SetWait replaces the real, message-handling wait, so tests pass no real
    // time.
    if (m_wait)
        m_wait(ms);
    else
        WaitHandlingMessages(ms);
}

bool TKuvBedienLink::OpenEngineLink()
{
    // An open link is reused as it is and not reconfigured.
    if (Linked())
        return true;
    KUVBEDIENClientItem->SetDdeConv(KUVBEDIENClientConv);
    KUVBEDIENClientItem->SetDdeItem(kEngineItem);
    KUVBEDIENClientConv->SetLink(kEngineService, kEngineTopic);
    return KUVBEDIENClientConv->OpenLink();
}

bool TKuvBedienLink::ConnectKuvMeld()
{
    // The visit flag is set before the presence test, so Disconnect is reached even when the
    // engine is missing. The hold acknowledgement is cleared so that only a new "PortsHoldOK" sets
    // it.
    m_channelPageVisited = true;
    m_portsHoldOK = false;
    const bool runs = m_presence ? m_presence() : EngineRuns();
    // An engine that runs but does not answer cannot take up channel settings either: it counts as
    // not found, so the close neither sends nor waits.
    if (!runs || !OpenEngineLink())
        return false;
    m_engineFound = true;
    // The ports are probed only once the engine answered, so m_portPresent keeps the last
    // successful scan.
    for (int n = 1; n <= kPorts; ++n)
        m_portPresent.at(std::size_t(n - 1)) = m_portProbe ? m_portProbe(n) : ComPortPresent(n);
    KUVBEDIENClientConv->ExecuteMacro(QStringLiteral("GiveUsedPorts"), false);
    return true;
}

bool TKuvBedienLink::Disconnect(const std::function<void(int step)> &progress)
{
    m_channelPageVisited = false;
    // Without an engine found on the scan nothing is sent and no time is spent.
    if (!m_engineFound)
        return false;
    if (Linked())
        KUVBEDIENClientConv->ExecuteMacro(QStringLiteral("EndHold"), false);
    // The engine found earlier gets the full wait even when its link has dropped since: 100 ms
    // plus 20 steps of 500 ms, 10.1 s in all.
    Wait(kEndHoldPauseMs);
    // The engine stops its channel machines and starts them again with the new settings meanwhile;
    // its macros are handled during the wait.
    for (int step = 1; step <= kEndHoldSteps; ++step) {
        Wait(kEndHoldStepMs);
        if (progress)
            progress(step);
    }
    // The final 0 tells the caller that the wait is over.
    if (progress)
        progress(0);
    return true;
}

void TKuvBedienLink::SendDisConnect()
{
    if (!Linked())
        return;
    KUVBEDIENClientConv->ExecuteMacro(QStringLiteral("DisConnect"), true);
    Wait(kDisConnectPauseMs);
}

void TKuvBedienLink::KUVBEDIENServConvClose()
{
    if (!Linked())
        return;
    // Clearing m_engineFound makes a later Disconnect send nothing and skip its wait.
    KUVBEDIENClientConv->CloseLink();
    m_engineFound = false;
    emit LinkClosed();
    Wait(kClosePauseMs);
}

void TKuvBedienLink::FormDestroy()
{
    // Without a link there is nothing to take down, and the console ends at once.
    if (!Linked())
        return;
    // With a link, the end takes 2.5 s + 2 s + 3.5 s + 2 s = 10 s: the DisConnect pause, a wait,
    // the close pause, and a final wait.
    SendDisConnect();
    Wait(kDestroyWaitMs);
    KUVBEDIENServConvClose();
    Wait(kDestroyWaitMs);
}

bool TKuvBedienLink::LinkForTestCall()
{
    const bool runs = m_presence ? m_presence() : EngineRuns();
    if (!runs)
        return false;
    return OpenEngineLink();
}

bool TKuvBedienLink::SendTestMessage(int serviceman)
{
    if (!Linked())
        return false;
    return KUVBEDIENClientConv->ExecuteMacro(
        QStringLiteral("TestMessage [") + QString::number(serviceman) + QLatin1Char(']'), false);
}

int TKuvBedienLink::PortsMask(const QString &line)
{
    // Only the text after the first comma counts. "Ports,5" gives 5, which is channels 1 and 3;
    // "Ports,-2", "Ports,x" and a line without a comma give -1.
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0)
        return -1;
    bool ok = false;
    const int mask = line.mid(comma + 1).trimmed().toInt(&ok);
    return ok && mask >= 0 ? mask : -1;
}

void TKuvBedienLink::KUVBEDIENServConvExecuteMacro(const QStringList &macro)
{
    // An empty macro list reads as an empty line and matches no branch. Any line with a comma is
    // taken as a mask before the keyword tests.
    const QString line = macro.value(0);
    if (line.contains(QLatin1Char(','))) {
        const int mask = PortsMask(line);
        if (mask < 0)
            return; // not a channel mask: no button changes
        emit PortsAnnounced(mask);
    } else if (line == QLatin1String("HoldTimeOut")) {
        emit HoldTimedOut();
    } else if (line == QLatin1String("PortsHoldOK")) {
        m_portsHoldOK = true;
    } else if (line == QLatin1String("Exit")) {
        // The engine's "Exit" is answered by closing the link from the console's side.
        SendDisConnect();
    }
}
