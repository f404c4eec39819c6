/*
 * Serves the engine's DDE conversation for the console and opens a second conversation back to the
 * console to send answers. Each request arrives in KuvmeldServConvExecuteMacro, which dispatches
 * on the first line. Answers go out through Answer on the client conversation. A hold stops the
 * hub's machines and counts tmrReady ticks in m_holdCounter until EndHold, ResetHold or the
 * timeout sets it back to -1. A test message becomes one new row in the hub's Statcomm call-out
 * queue.
 */
#include "KuvmeldDdeLink.h"

#include "ConvInt.h"
#include "KuvTables.h"
#include "clock/HandleMessages.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeClientItem.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"
#include "logging.h"
#include "tablestore/TableStore.h"

#include <QTimer>

// These name the console's side, which the client conversation links to. kTestCallText becomes the
// OIText of a queued test call.
const QString TKuvmeldDdeLink::kConsoleService = QStringLiteral("kuv");
const QString TKuvmeldDdeLink::kConsoleTopic = QStringLiteral("KUVBEDIENServConv");
const QString TKuvmeldDdeLink::kConsoleItem = QStringLiteral("KUVBEDIENString");
const QString TKuvmeldDdeLink::kTestCallText = QStringLiteral("Testmelding meldcentrale");

namespace {

// The test call's job: no alarm row belongs to it.
constexpr int kTestPriority = 1;
constexpr int kTestAlarmNumber = 10000;
constexpr int kTestLocation = 9999;
constexpr int kTestAlarmCode = 99;
// ServicemanNummer is a smallint; longer digit texts would wrap in the conversion.
constexpr int kLastServiceman = 32767;
// The length check refuses longer texts even when their value is in range, e.g. "0000000012" (ten
// characters).
constexpr qsizetype kMaxNumberDigits = 9;

} // namespace

TKuvmeldDdeLink::TKuvmeldDdeLink(IKuvmeldDdeHub *hub, QObject *parent)
    : QObject(parent), KuvmeldServConv(new TDdeServerConv(QStringLiteral("KuvmeldServConv"), this)),
      KuvmeldString(new TDdeServerItem(KuvmeldServConv, QStringLiteral("KuvmeldString"))),
      KuvmeldClientConv(new TDdeClientConv(this)), KuvmeldClientItem(new TDdeClientItem(this)),
      tmrReady(new QTimer(this)), m_hub(hub)
{
    KuvmeldClientConv->SetConnectMode(TDataMode::ddeManual);
    // Service and topic are set here so the client conversation has its target before the console
    // opens any conversation. KuvmeldServConvOpen sets them again before each OpenLink.
    KuvmeldClientConv->SetLink(kConsoleService, kConsoleTopic);
    tmrReady->setInterval(kReadyIntervalMs);
    connect(KuvmeldServConv, &TDdeServerConv::Open, this, &TKuvmeldDdeLink::KuvmeldServConvOpen);
    connect(KuvmeldServConv, &TDdeServerConv::ExecuteMacro, this, &TKuvmeldDdeLink::KuvmeldServConvExecuteMacro);
    connect(KuvmeldString, &TDdeServerItem::PokeData, this, &TKuvmeldDdeLink::KuvmeldStringPokeData);
    connect(KuvmeldClientConv, &TDdeClientConv::Open, this, &TKuvmeldDdeLink::KuvmeldClientConvOpen);
    connect(KuvmeldClientConv, &TDdeClientConv::Close, this, &TKuvmeldDdeLink::KuvmeldClientConvClose);
    connect(tmrReady, &QTimer::timeout, this, &TKuvmeldDdeLink::tmrReadyTimer);
}

TKuvmeldDdeLink::~TKuvmeldDdeLink()
{
    KuvmeldClientConv->disconnect(this); // no close event into a half-destroyed link
}

void TKuvmeldDdeLink::ResetHold()
{
    // -1 is the "no hold" mark that tmrReadyTimer tests before counting.
    m_holdCounter = -1;
    tmrReady->stop();
}

void TKuvmeldDdeLink::KuvmeldServConvOpen()
{
    // Every conversation the console opens gets an answer channel back to the console.
    KuvmeldClientItem->SetDdeConv(KuvmeldClientConv);
    KuvmeldClientItem->SetDdeItem(kConsoleItem);
    KuvmeldClientConv->SetLink(kConsoleService, kConsoleTopic);
    KuvmeldClientConv->OpenLink();
}

void TKuvmeldDdeLink::KuvmeldServConvExecuteMacro(const QStringList &msg)
{
    // An empty macro list gives an empty line, which matches no request and is ignored.
    const QString line = msg.value(0);
    // The first four requests must match the whole line. A test message only needs the word and
    // both brackets somewhere in the line, and TestMessage parses the number.
    if (line == QLatin1String("DisConnect"))
        KuvmeldClientConv->CloseLink();
    else if (line == QLatin1String("GiveUsedPorts"))
        Answer(QStringLiteral("Ports,") + QString::number(m_hub->ChannelMask()));
    else if (line == QLatin1String("HoldPorts"))
        HoldPorts();
    else if (line == QLatin1String("EndHold"))
        EndHold();
    else if (line.contains(QLatin1String("TestMessage")) && line.contains(QLatin1Char('[')) &&
             line.contains(QLatin1Char(']')))
        TestMessage(line);
}

void TKuvmeldDdeLink::KuvmeldStringPokeData()
{
    // Accepted; a poke asks nothing of the engine.
}

// m_consoleLinkOpen follows the client conversation's own open and close events, not the requests,
// so ConsoleLinkOpen reports whether answers can currently be delivered.
void TKuvmeldDdeLink::KuvmeldClientConvOpen() { m_consoleLinkOpen = true; }

void TKuvmeldDdeLink::KuvmeldClientConvClose() { m_consoleLinkOpen = false; }

void TKuvmeldDdeLink::Answer(const QString &macro)
{
    // Without an open console conversation the answer is simply not given.
    KuvmeldClientConv->ExecuteMacro(macro, false);
}

void TKuvmeldDdeLink::HoldPorts()
{
    m_hub->StopMachines();
    m_holdCounter = 0;
    // Starting the timer here restarts its interval, so the first counted tick comes a full
    // interval after HoldPorts.
    tmrReady->start();
    Answer(QStringLiteral("PortsHoldOK"));
}

void TKuvmeldDdeLink::EndHold()
{
    // The timer stops first so that no HoldTimeOut can be answered while the pause below handles
    // events.
    tmrReady->stop();
    m_hub->StopMachines();
    m_hub->ClearParts();
    // m_waiting is true only across the pause, so Waiting() tells callers that the link must not
    // be freed yet.
    m_waiting = true;
    WaitHandlingMessages(kEndHoldPauseMs);
    m_waiting = false;
    // Settings are read again before StartMachines, so the restarted machines run with the current
    // logbook settings.
    m_hub->LoadDdeSettings();
    m_hub->StartMachines();
    m_holdCounter = -1;
}

void TKuvmeldDdeLink::tmrReadyTimer()
{
    // Stopping and restarting on each tick measures the next interval from the end of this one.
    tmrReady->stop();
    // Worked example: HoldPorts sets the counter to 0, and the ticks raise it to 1, 2 and 3. At 3
    // the counter goes back to -1, so HoldTimeOut is answered only once, and later ticks only
    // re-arm the timer.
    if (m_holdCounter != -1) {
        ++m_holdCounter;
        if (m_holdCounter >= kHoldTicks) {
            m_holdCounter = -1;
            Answer(QStringLiteral("HoldTimeOut"));
        }
    }
    tmrReady->start();
}

void TKuvmeldDdeLink::TestMessage(const QString &line)
{
    const qsizetype open = line.indexOf(QLatin1Char('['));
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    // For "TestMessage [12]", '[' is at 12 and ']' is at 15, so mid(13, 2) gives "12". If ']'
    // comes before '[', the number is empty and the request is refused.
    const QString number = close > open ? line.mid(open + 1, close - open - 1) : QString();
    const int serviceman = ConvertToInt(number);
    // A job for serviceman 0 or below (an empty or non-numeric number) would never be delivered.
    if (serviceman < 1 || serviceman > kLastServiceman || number.size() > kMaxNumberDigits) {
        LogDebug(QStringLiteral("testmessage refused: serviceman ") + number);
        return;
    }
    LogDebug(QStringLiteral("testmessage"));
    QueueTestCall(serviceman);
}

void TKuvmeldDdeLink::QueueTestCall(int serviceman)
{
    auto *jobs = m_hub->StatcommTable();
    // Without a queue, the test call is only logged and no row is made.
    if (!jobs) {
        LogDebug(QStringLiteral("testmessage: no call-out queue"));
        return;
    }
    try {
        jobs->insert();
        jobs->setValue(Tbl::Statcomm::Priority, kTestPriority);
        jobs->setValue(Tbl::Statcomm::AlarmVolgnummer, kTestAlarmNumber);
        jobs->setValue(Tbl::Statcomm::ServicemanNummer, serviceman);
        jobs->setValue(Tbl::Statcomm::Lokatiecode, kTestLocation);
        jobs->setValue(Tbl::Statcomm::Alarmcode, kTestAlarmCode);
        jobs->setValue(Tbl::Statcomm::State, 0);
        jobs->setValue(Tbl::Statcomm::OIText, kTestCallText);
        jobs->setValue(Tbl::Statcomm::RustMelding, 0);
        jobs->post();
    } catch (const EDBEngineError &e) {
        // Cancel runs only while the row is still being inserted, so a failed post does not leave
        // a pending row in the shared queue for the channel machines.
        if (jobs->state() == DataSetState::Insert)
            jobs->cancel();
        LogDebug(QStringLiteral("testmessage: ") + e.message());
    }
}

void TKuvmeldDdeLink::Shutdown()
{
    // The timer stops first so that no HoldTimeOut answer can follow the "Exit".
    tmrReady->stop();
    KuvmeldClientConv->ExecuteMacro(QStringLiteral("Exit"), false); // a console that is gone is no matter
    KuvmeldString->SetLines({});
}

void TKuvmeldDdeLink::CloseConsoleLink() { KuvmeldClientConv->CloseLink(); }
