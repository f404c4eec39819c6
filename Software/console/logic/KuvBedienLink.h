#pragma once
// The console's DDE link with the engine, both ends. As a client the console opens the engine's
// conversation ("kuvmeld", "KuvmeldServConv") to learn which channels the engine uses
// ("GiveUsedPorts"), to make the engine restart its channel machines with the channel settings
// ("EndHold"), to close the link ("DisConnect") and to ask for a test call ("TestMessage [n]"). As
// a server ("kuv", "KUVBEDIENServConv") it takes the engine's answers and its shut-down notice.
// The options form holds the serving link for the console's whole run; the service groups form
// holds a client-only one for its test call.
//
// Every pause and wait goes through one wait function (by default a wait on the installed clock
// that keeps handling messages), so a test decides when the time has passed.

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class TDdeClientConv;
class TDdeClientItem;
class TDdeServerConv;
class TDdeServerItem;

class TKuvBedienLink : public QObject {
    Q_OBJECT
public:
    enum TRole { kClientOnly, kServing };

    static const QString kEngineService; // "kuvmeld"
    static const QString kEngineTopic; // "KuvmeldServConv"
    static const QString kEngineItem; // "KuvmeldString"
    static const QString kConsoleService; // "kuv"
    static const QString kConsoleTopic; // "KUVBEDIENServConv"
    static const QString kConsoleItem; // "KUVBEDIENString"

    static constexpr int kPorts = 10;
    static constexpr int kEndHoldPauseMs = 100;
    static constexpr int kEndHoldSteps = 20;
    static constexpr int kEndHoldStepMs = 500;
    static constexpr int kDisConnectPauseMs = 2500;
    static constexpr int kClosePauseMs = 3500;
    static constexpr int kDestroyWaitMs = 2000;

    explicit TKuvBedienLink(TRole role, QObject *parent = nullptr);
    ~TKuvBedienLink() override;

    // The engine's presence: its named semaphore "MeldBestaat" is held. Only looked at, never
    // taken, so an engine starting at that moment never finds it taken by the console.
    static bool EngineRuns();
    // Whether this PC has the serial port COM n (its device in the platform configuration exists).
    static bool ComPortPresent(int port);

    using TWait = std::function<void(qint64 ms)>;
    void SetWait(TWait wait) { m_wait = std::move(wait); }
    using TPortProbe = std::function<bool(int port)>;
    void SetPortProbe(TPortProbe probe) { m_portProbe = std::move(probe); }
    using TPresence = std::function<bool()>;
    void SetPresenceTest(TPresence presence) { m_presence = std::move(presence); }

    TDdeClientConv *KUVBEDIENClientConv;
    TDdeClientItem *KUVBEDIENClientItem;
    TDdeServerConv *KUVBEDIENServConv = nullptr; // only while serving
    TDdeServerItem *KUVBEDIENString = nullptr;

    bool Linked() const;
    bool EngineFound() const { return m_engineFound; }
    bool ChannelPageVisited() const { return m_channelPageVisited; }
    bool PortsHoldAcknowledged() const { return m_portsHoldOK; }
    // Port n (1..10) found on this PC at the last scan.
    bool PortPresent(int port) const;

    // Each showing of the options form starts with the flags off.
    void ResetFlags();

    // The channel page's scan: visit flag, presence test, link, port probe and "GiveUsedPorts".
    // True when the engine runs and its conversation opened; an engine that runs without answering
    // is not found, as one that does not run.
    bool ConnectKuvMeld();
    // At the close of the options form after a visit of the channel page: "EndHold" and the wait
    // while the engine restarts its channel machines; progress gets each step (1..20), then 0.
    // True when "EndHold" was sent.
    bool Disconnect(const std::function<void(int step)> &progress = {});
    // Closes the engine's link to the console.
    void SendDisConnect();
    // The test call: presence test, link when needed, then "TestMessage [n]". False when the
    // engine does not run or the link cannot be opened.
    bool LinkForTestCall();
    bool SendTestMessage(int serviceman);
    // The end of the console.
    void FormDestroy();

    // The handlers, public so tests drive them as the conversations' events would.
    void KUVBEDIENServConvExecuteMacro(const QStringList &macro);
    void KUVBEDIENServConvClose();

    // The channel mask of a "Ports," line (bit 0 = channel 1); -1 when the text after the first
    // comma is no number.
    static int PortsMask(const QString &line);

signals:
    // The engine uses the channels of the mask: their buttons are shown (none is hidden).
    void PortsAnnounced(int mask);
    // The engine gave up waiting for "EndHold".
    void HoldTimedOut();
    // The link was closed from the engine's side.
    void LinkClosed();

private:
    bool OpenEngineLink();
    void Wait(qint64 ms);

    TRole m_role;
    bool m_engineFound = false;
    bool m_channelPageVisited = false;
    bool m_portsHoldOK = false;
    std::array<bool, kPorts> m_portPresent{};
    TWait m_wait;
    TPortProbe m_portProbe;
    TPresence m_presence;
};
