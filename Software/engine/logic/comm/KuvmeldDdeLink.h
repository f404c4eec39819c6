#pragma once
// The engine's two DDE conversations with the console. The console opens the engine's conversation
// ("KuvmeldServConv") and executes its requests there; the engine opens the console's conversation
// ("kuv", "KUVBEDIENServConv") in return and executes its answers and its shut-down notice on it.
//
// The requests: "GiveUsedPorts" (answered "Ports," and the channel mask), "HoldPorts" (the channel
// machines stop; answered "PortsHoldOK", and "HoldTimeOut" when no "EndHold" came within three
// ticks of tmrReady), "EndHold" (the machines stop and, 5 s later, start again), "DisConnect" (the
// engine closes its conversation to the console) and "TestMessage [n]" (a test call to serviceman n
// is queued). Only programs of the engine's own user get a conversation (the DDE layer sees to it).
//
// The channel machines belong to the communication hub; the link reaches them through
// IKuvmeldDdeHub. The hub calls ResetHold() when it starts its machines and Shutdown() when it
// ends.

#include "ConsoleLink.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;
class TDdeClientConv;
class TDdeClientItem;
class TDdeServerConv;
class TDdeServerItem;
#include "TypedTables.h"

// What the link needs of the communication hub.
class IKuvmeldDdeHub {
public:
    virtual ~IKuvmeldDdeHub() = default;
    // Bit c-1 set for every channel c (1 to 10) that has a channel machine, as of the last start.
    virtual int ChannelMask() const = 0;
    // Stops every channel machine and lets the gateway free the ports.
    virtual void StopMachines() = 0;
    // Forgets the parts of a traffic line not yet handed on.
    virtual void ClearParts() = 0;
    // Reads the open interface's logbook settings again.
    virtual void LoadDdeSettings() = 0;
    virtual void StartMachines() = 0;
    // The call-out queue ("Statcomm.DB"), open, where the channel machines take their jobs.
    virtual TTableOf<Tbl::Statcomm> *StatcommTable() = 0;
};

class TKuvmeldDdeLink : public QObject, public TConsoleLink {
    Q_OBJECT
public:
    static constexpr int kReadyIntervalMs = 60000;
    static constexpr int kHoldTicks = 3; // "HoldTimeOut" at the third tick: 180 s
    static constexpr int kEndHoldPauseMs = 5000; // between stopping and starting the machines

    // Serves "KuvmeldServConv" under this program's DDE service name.
    explicit TKuvmeldDdeLink(IKuvmeldDdeHub *hub, QObject *parent = nullptr);
    ~TKuvmeldDdeLink() override;

    TDdeServerConv *KuvmeldServConv;
    TDdeServerItem *KuvmeldString;
    TDdeClientConv *KuvmeldClientConv;
    TDdeClientItem *KuvmeldClientItem;
    QTimer *tmrReady;

    // -1 while no hold runs, otherwise the tmrReady ticks since "HoldPorts".
    int HoldCounter() const { return m_holdCounter; }
    bool ConsoleLinkOpen() const override { return m_consoleLinkOpen; }
    // True during the pause of "EndHold", which handles events while it waits: whoever would free
    // the link from an event must wait until the pause is over.
    bool Waiting() const { return m_waiting; }

    // The hub's start of its machines ends any hold.
    void ResetHold() override;
    // The engine's end: tmrReady off, "Exit" to the console (a failure is ignored) and the item emptied. The hub
    // then handles messages until the console has closed the conversation, or closes it itself
    // (CloseConsoleLink) after its close time.
    void Shutdown() override;
    void CloseConsoleLink() override;

    // The handlers, public so the hub and tests can drive them as events would.
    void KuvmeldServConvOpen();
    void KuvmeldServConvExecuteMacro(const QStringList &msg);
    void KuvmeldStringPokeData();
    void KuvmeldClientConvOpen();
    void KuvmeldClientConvClose();
    void tmrReadyTimer();

    static const QString kConsoleService; // "kuv"
    static const QString kConsoleTopic; // "KUVBEDIENServConv"
    static const QString kConsoleItem; // "KUVBEDIENString"
    static const QString kTestCallText; // "Testmelding meldcentrale"

private:
    void Answer(const QString &macro);
    void HoldPorts();
    void EndHold();
    void TestMessage(const QString &line);
    void QueueTestCall(int serviceman);

    IKuvmeldDdeHub *m_hub;
    int m_holdCounter = -1;
    bool m_consoleLinkOpen = false;
    bool m_waiting = false;
};
