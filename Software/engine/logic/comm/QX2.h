#pragma once
// The line-interface channel machine: one per configured channel, each driving one device behind
// the serial line gateway. It resets and programs the device, then loops: it takes call jobs from
// the call-out queue, sends the serviceman's reporter text, waits until the device reports the call
// done and moves the alarm's call row to "called"; in between it keeps the device's watchdog
// alive, synchronises its clock, reprograms its reporter slots, polls line, mains and battery
// status, records spoken messages into the device and handles the device's own calls (alarms
// keyed in, acceptances).
//
// Every step runs on the main thread. Three machines nest here: the main machine, the
// send-and-wait machine that sends the first queued command and waits for its answer, and the
// speak machine that records a message into the device. Time is read through the clock helpers
// only, so tests drive the machine on a hand-moved clock.
//
// What the machine needs of the hub, the alarm processing, the module list and the speech path
// comes in through TQX2Links, so that it runs the same in the engine and against a scripted
// device in a test.

#include "AlarmProcessing.h"
#include "ChannelHub.h"
#include "ChannelMachine.h"
#include "ChannelSpeech.h"
#include "LocalAlarmFlag.h"
#include "SpeechBusyFlag.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class TKuvData;
class TLogbookQueue;
class TModuleList;
class TNamedMutex;
class TReporter;
struct TStatoprRow;
#include "TypedTables.h"

// What the machine is joined to; each one must be given, so a machine cannot be built with a
// part of the engine left out.
struct TQX2Links {
    TKuvData &data;
    TReporter &reporter;
    TChannelHub &hub; // the line sender, the routing of received lines, the channel states
    TAlarmProcessing &alarm;
    TModuleList &modules; // the module list and its stop flag
    TChannelSpeech &speech;
};

// One queued device command.
struct TCommQ {
    QString text; // channel, comma, device command
    int timeoutMs = 0;
    bool waitForAnswer = false;
    int state = 0; // 0 new, 1 sent, -1 failed
};

class tQX2 : public TChannelMachine {
    Q_OBJECT
public:
    // Main machine states.
    static constexpr int stStart = 1, stPreInit = 2, stSendReset = 3, stSendInit = 4, stSendSpeak = 5,
                         stInitComplete = 6, stCheckRep = 8, stDoSpeak = 9, stSendRep = 10, stEndRep = 11, stIdle = 12,
                         stStartWd = 14, stSendTime = 15, stEndWd = 17, stCheckMessage = 19, stCheckAlarm = 20,
                         stCheckAccept = 21, stSendOk = 23, stEndReceive = 24, stStop = 46, stWaitInit = 58,
                         stGetVersion = 59, stCheckVersion = 60, stWaitWd = 63, stWaitRep = 64, stWaitReady = 65,
                         stSendRepstat = 66, stWaitRepstat = 67, stSendPickup = 70, stWaitPickup = 71,
                         stSendBuzzerOn = 72, stWaitBuzzerOn = 73, stSendBuzzerOff = 74, stWaitBuzzerOff = 75,
                         stOpenMenu = 76, stWaitOpenMenu = 77, stCloseMenu = 78, stWaitCloseMenu = 79,
                         stWaitEmergencyWd = 80, stCheckP = 81, stCheckTL = 82, stCheckLB = 83, stCheckBF = 84;
    // Send-and-wait states.
    static constexpr int swInit = 48, swSend = 49, swWait = 50, swEvaluate = 51;
    // Speak states.
    static constexpr int spPrepare = 53, spStartRecord = 54, spPlay = 55, spSendEnd = 56, spEnd = 57,
                         spWaitStartRecord = 61, spWaitPlay = 62, spPlayTts = 68, spWaitTts = 69;
    static QString StateText(int state);

    // Sub-machines.
    static constexpr int kMain = 0, kSendWait = 1, kSpeak = 2;

    static constexpr int kMutexWaitMs = 10000;
    static constexpr int kWorkBufferChars = 249;
    static constexpr int kReporterLineChars = 249;
    static constexpr int kStepSleepMs = 30;
    static constexpr int kDeliveryGapMs = 10000;
    static constexpr int kOutputGapMs = 5000;
    static constexpr int kReceivedLinesKept = 32;
    static constexpr int kWatchdogPeriod = 9;
    static constexpr int kEmergencyProbeSeconds = 15;
    static constexpr int kSpeechReporterPstn = 9, kSpeechReporterGsm = 10, kTestReporter = 11;

    // localAlarm: the local alarm station's alarm flag, which switches the device's horn output
    // (looked at only; it outlives the machine).
    // localAlarm, speechBusy and logbook outlive the machine.
    tQX2(TKuvComm *hub, int id, TWatchdog *watchdog, TQX2Links links, const TLocalAlarmFlag &localAlarm,
         TSpeechBusyFlag &speechBusy, TLogbookQueue &logbook);
    ~tQX2() override;

    // TChannelMachine.
    void Init(int index, int channel) override;
    int Channel() const override { return m_channel; }
    void ReleaseChannelResources() override;
    bool InStoppedState() const override { return m_stopped; }

    void Step() override;
    void RunState() override;
    // A line routed to this channel: it keeps the argument part the hub split off with it.
    void Receive(const QString &line) override;
    void ReceiveLine(const QString &line, const QString &argument);

    void SetStr(const QString &command, int timeoutMs, bool waitForAnswer);
    void DropCommand();
    void TakeReceived();

    // Whether a channel of line type own takes a job of a reporter preferring pref with backup
    // back, by the states of the telephone lines.
    static bool LineRule(int own, int pref, int back, bool intern, bool channelLineAvailable, bool prefAvailable,
                         bool ownAvailable);

    // The device's reporter slot programming and the init list (programming of the device).
    QStringList BuildInitList();
    QString SlotCommand(int slot);
    QString SlotLetters();
    QString PickupCommand();

    // What tests and the module list look at.
    int MainState() const { return m_mainState; }
    int SendWaitState() const { return m_swState; }
    int SpeakState() const { return m_speakState; }
    int SubMachine() const { return m_selector; }
    QString CurrentStateText() const { return m_lastStateText; }
    bool InitComplete() const { return m_initComplete; }
    double Version() const { return m_version; }
    QString Variant() const { return m_variant; }
    QString ReporterLine() const { return m_reporterLine; }
    QString WorkBuffer() const { return m_work; }
    QString Argument() const { return m_argument; }
    QString Result() const { return m_result; }
    int JobIndex() const { return m_jobIndex; }
    bool CommFaultRaised() const { return m_commFault; }
    QDateTime WakeAt() const { return m_wakeAt; } // UTC end of the last sleep requested
    const QList<TCommQ> &Queue() const { return m_queue; }
    bool ResourcesReleased() const { return m_released; }

protected:
    void DoTerminate() override;

private:
    // Main machine.
    void MainStep();
    void Send(const QString &command, int timeoutMs, bool answer, int next);
    void Sleep(int ms);
    void SetWatch(int count);
    void IdleLoop();
    bool LookForJob();
    bool ExamineJob(TTableOf<Tbl::Statcomm> *jobs);
    void TakeJob(TTableOf<Tbl::Statcomm> *jobs, int reporterId, int terugBelTijd);
    void EndDelivery();
    void Delivered(TTableOf<Tbl::Statcomm> *jobs);
    void NotDelivered(TTableOf<Tbl::Statcomm> *jobs);
    void MessageExchange();
    static bool LateAnswer(const QString &line);
    void AlarmFromDevice();
    void AcceptanceFromDevice();
    void ReadLineTable();
    void GiveBackJobs();
    void DeleteDetachedJobs();
    // The alarm's row of the serviceman that fits: a serviceman called in a later round has his
    // finished rows of earlier rounds before the open one.
    bool FindCallRow(int alarmNumber, int serviceman, TTableOf<Tbl::Statopr> *&rows,
                     const std::function<bool(const TStatoprRow &)> &fits = nullptr);
    void MasterInfo(int alarmNumber, int &logNr, int &sysNr);
    bool MarkCalled(int alarmNumber, int serviceman, int terugBelTijd, const QString &text);
    void ChannelLog(int kind, const QString &text);
    void LogEntry(int logNr, int sysNr, int serviceman, int kind, const QString &text, const QString &memo,
                  const QString &oiText);
    void Log(const QString &text) const;
    int Option(int option, int field, int fallback = 0, QString *text = nullptr, bool *exists = nullptr);
    bool Within(const QDateTime &t, int seconds) const;

    // Programming and supervision.
    void VersionQuery();
    void CheckVersion();
    // The device answers again: the channel fault of its outage, when one was raised, returns to
    // rest, and its next silence is a new fault with an alarm of its own.
    void EndCommFault();
    void WatchdogRound();
    void CyclicProgramming();
    QString ServicemanSlot(int slot, bool logMissing);

    // Send-and-wait and speak machines.
    void SendWaitStep();
    void Evaluate();
    void SpeakStep();
    void StartPrompt();
    bool WavExists(const QString &name) const;
    QString WavPath(const QString &name) const;
    void StartSpeak();
    void ReleaseSpeech();
    // Speech is on and a sound output is there to record from.
    bool SoundAndSpeech() const { return m_links.hub.SpeechOn() && m_links.speech.SoundOutput(); }

    TQX2Links m_links;
    const TLocalAlarmFlag &m_localAlarm;
    TSpeechBusyFlag &m_speechBusy;
    TLogbookQueue &m_logbook;
    int m_channel = 0;
    QString m_name;
    int m_module = 0;
    std::unique_ptr<TNamedMutex> m_mutex;
    int m_logNr = 0;

    QList<TCommQ> m_queue;
    struct Received {
        QString line;
        QString argument;
    };
    QList<Received> m_received;
    QString m_work;
    QString m_argument;
    bool m_lineAvailable = false;
    QString m_raw;
    QString m_result = QStringLiteral("OK");

    int m_selector = kMain;
    int m_returnSelector = kMain;
    int m_mainState = stStart;
    int m_previousMainState = stStart;
    int m_swState = swInit;
    int m_speakState = spPrepare;
    QString m_lastStateText;
    int m_attemptsLeft = 3;
    int m_attemptsSetting = 3;

    bool m_critical = false;
    bool m_initComplete = false;
    bool m_incomingCall = false;
    bool m_messageHandled = false;
    bool m_callOutEnabled = false;
    bool m_horn = false;
    bool m_promptsDone = true;
    bool m_sapi = false;
    bool m_delivered = false;
    bool m_interrupted = false;
    bool m_commFault = false;
    bool m_stopped = false;
    bool m_released = false;
    bool m_releaseRequested = false;
    bool m_ownSpeechBusy = false;
    int m_returnState = -1;

    int m_versionQueries = 0;
    int m_initIndex = 0;
    int m_statusCycle = 10;
    int m_slotRotation = 0;
    int m_voiceSlot = 0;
    int m_watchdogPeriod = kWatchdogPeriod;

    double m_version = -1;
    QString m_variant = QStringLiteral("00");
    QString m_lastLetters;
    QStringList m_initList;

    int m_ownLineType = 1;
    std::array<int, 12> m_prefered{};
    std::array<int, 12> m_backup{};

    // The job being delivered.
    int m_jobIndex = -1;
    int m_reporterId = 0;
    QString m_reporterLine;
    QString m_spoken;
    QString m_spokenNow;
    QString m_wav1, m_wav2, m_playingFile;
    bool m_restore = false;

    QDateTime m_lastWd, m_lastMains, m_lastBattery, m_lastOutput, m_endDelivery, m_lastMessage, m_reporterSent,
        m_emergencyWd, m_emergencyProbe, m_speakRequest, m_recordStart, m_wakeAt;
    int m_lastLocalFlag = -1;
};
