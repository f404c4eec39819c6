/*
 * Implements the communication hub that starts, supervises and stops the channel and print
 * machines, routes gateway lines to them and turns channel status lines into system alarms.
 * FormCreate joins the watchdog, the logbook and the open interface socket and calls
 * StartMachines; FormDestroy undoes this in reverse and closes the remaining conversations.
 * StartMachines reads the option rows and makes one machine per connected channel, and a 30 s
 * check timer restarts all machines when a configured channel has none running. StripStrings
 * splits each traffic line, hands the command part to the machine of the line's channel and keeps
 * the rest for NextStrippedPart. Every wait goes through handleMessages, which counts its depth so
 * that Waiting reports the hub as busy.
 */
#include "frmComm.h"

#include "Adata.h"
#include "ConvInt.h"
#include "FldTts.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "LogbookKinds.h"
#include "ModuleList.h"
#include "OIServerSocket.h"
#include "OptieRow.h"
#include "Taal.h"
#include "TvxTimer.h"
#include "Watchdog.h"
#include "clock/HandleMessages.h"
#include "logging.h"
#include "settings/PlatformConfig.h"

namespace {

// The category under which CommLog writes every hub log line.
const QString kCommCategory = QStringLiteral("comm");
// The location number put into every system alarm message that raiseSystemAlarm builds.
constexpr int kSystemLocation = 9999;

// Options of Optie.DB the hub reads.
constexpr int kOptionPrinter = 16;
constexpr int kOptionFluency = 20;
constexpr int kOptionSpeechRetry = 21;
constexpr int kOptionSpeech = 23;
// The field of a channel's option row that holds its line type.
constexpr int kFieldLineType = 10;
// Lines per page set in the logbook's print settings.
constexpr int kPageLines = 55;

bool RegistrySpeechDefault()
{
    // A missing or empty value means speech is on. Only "false" in any case, or "0", turns it off,
    // so "FALSE" gives false and "no" gives true.
    const PlatformConfig config;
    const QString v = config.ReadString(QLatin1String(PlatformConfig::kRegTavrinKuv), QStringLiteral("Speech"));
    if (v.isEmpty())
        return true;
    return v.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && v != QLatin1String("0");
}

} // namespace

TKuvComm::TKuvComm(TKuvCommSetup setup, TLogbook &logbook, QObject *parent)
    : QObject(parent), m_setup(std::move(setup)), m_logbook(logbook), m_data(m_setup.data),
      m_tmrCheckQX2(std::make_unique<TTvxTimer>()), m_closeTimer(std::make_unique<TTvxTimer>()),
      m_refusals([this](const QString &text) { CommLog(text); }), m_refusalTimer(std::make_unique<TTvxTimer>()),
      m_ssOI(new TOIServerSocket(this))
{
    // All three timers start disabled; FormCreate, StartMachines and FormDestroy enable them when
    // they are needed.
    m_refusalTimer->Disable();
    m_refusalTimer->SetInterval(TOIRefusalLog::kIntervalMs);
    // Keeps firing while Flush reports work left, and disables itself as soon as it reports none.
    m_refusalTimer->OnTimer = [this](TTvxTimer *) {
        if (!m_refusals.Flush())
            m_refusalTimer->Disable();
    };
    m_tmrCheckQX2->Disable();
    m_tmrCheckQX2->SetInterval(kCheckQX2Ms);
    m_tmrCheckQX2->OnTimer = [this](TTvxTimer *) { tmrCheckQX2Timer(); };
    m_closeTimer->Disable();
    m_closeTimer->SetInterval(kCloseTimerMs);
    m_closeTimer->OnTimer = [this](TTvxTimer *) { CloseTimerTimer(); };
    // Empty hooks are filled with defaults, so later code calls m_setup.handleMessages,
    // registrySpeech and createDdeConversation without checking them.
    if (!m_setup.handleMessages)
        m_setup.handleMessages = [](int ms, const std::function<bool()> &done) {
            return WaitHandlingMessages(ms, done);
        };
    if (!m_setup.registrySpeech)
        m_setup.registrySpeech = RegistrySpeechDefault;
    if (!m_setup.createDdeConversation)
        m_setup.createDdeConversation = [] { return std::make_unique<TDdeClientConversation>(); };
    // The factory may return null, so every use of these two conversations checks the pointer
    // first.
    m_externClient = m_setup.createDdeConversation();
    m_debugClient = m_setup.createDdeConversation();
    if (m_externClient)
        m_externClient->OnClose = [this] { ExternClientConvClose(); };
    if (m_debugClient)
        m_debugClient->OnClose = [this] { DdeDebugClientClose(); };
    setupServer();
    if (m_setup.serveDde)
        setupServExtern();
}

TKuvComm::~TKuvComm()
{
    // Only a hub whose form was created and not yet destroyed is torn down here.
    if (m_created)
        FormDestroy();
}

void TKuvComm::CommLog(const QString &text) { LogDebug(text, 0, kCommCategory); }

void TKuvComm::ClearPortHandles()
{
    m_portProcessId = 0;
    m_portThreadId = 0;
}

void TKuvComm::SetPortHandles(qint64 processId, qint64 threadId)
{
    m_portProcessId = processId;
    m_portThreadId = threadId;
}

void TKuvComm::RefreshHeartbeat() { m_heartbeat = UtcNow(); }

bool TKuvComm::engineStopping() const { return m_setup.links.modules.Stopping(); }

bool TKuvComm::handleMessages(int ms, const std::function<bool()> &done)
{
    ++m_waitDepth;
    // The guard lowers the depth on every way out of the wait, including an exception. Nested
    // waits give a depth of 2 or more, and Waiting stays true until the outermost wait returns.
    struct Leave {
        int &depth;
        ~Leave() { --depth; }
    } leave{m_waitDepth};
    return m_setup.handleMessages(ms, done);
}

void TKuvComm::ClearParts()
{
    m_parts.clear();
    m_nextPart = 0;
    // The per-channel parts are cleared too, so a later NextStrippedPart(channel) returns an empty
    // string.
    for (QString &p : m_channelParts)
        p.clear();
}

// ---------------------------------------------------------------------------------------------
// Creation and shutdown

void TKuvComm::FormCreate()
{
    m_created = true;
    m_heartbeat = UtcNow();
    m_servExternOpen = false;
    m_externConnected = false;
    m_debugOpen = false;
    // Marks the machines as stopped so that the StartMachines call below takes the branch that
    // creates them.
    m_machinesStopped = true;
    ClearPortHandles();
    QueuePortCommand(QStringLiteral("Command-ClosePorts"));
    // No job stays taken by a channel across a restart.
    resetJobStates();
    m_machines.clear();
    LoadDdeSettings();
    ClearParts();
    if (m_setup.startWatchdog) {
        m_watchdog = m_setup.startWatchdog(kWatchdogPeriodMs);
    } else {
        m_ownWatchdog = std::make_unique<TWatchdog>(this, kWatchdogPeriodMs);
        m_watchdog = m_ownWatchdog.get();
    }
    // A watchdog restart calls StartMachines while the machines are not stopped. That call creates
    // nothing and only rebuilds the channel mask.
    m_watchdog->OnRestart = [this] { StartMachines(); };
    const int logNr = m_setup.links.alarm.NextLogNumber();
    m_logbook.QueueLogbookEntry(logNr, 0, 0, Now(), Now(), 0, LogbookKind::kEngineStarted,
                                TaalTekst(kEngineStartedText), QString(), QString());
    StartMachines();
    // The logbook machine hands every entry's "[KUV LOGSTAT " line to the clients through here.
    m_logbook.SetSubscriber(this);
    m_ssOI->SetPort(m_setup.oiPort);
    m_ssOI->SetAddress(m_setup.oiAddress);
    m_ssOI->SetAllowList(openInterfaceAllowList());
    m_ssOI->SetLimits(m_setup.oiMaxClients, m_setup.oiIdleSeconds);
    // A socket that cannot listen is only logged; the hub runs on without the open interface.
    if (!m_ssOI->Activate())
        CommLog(QStringLiteral("OI Socket error: ") + m_ssOI->ErrorString() + QStringLiteral(" (ev 5)"));
}

void TKuvComm::FormDestroy()
{
    if (!m_created)
        return;
    // Cleared first, so a second call or the destructor returns at once.
    m_created = false;
    StopMachines();
    m_machines.clear();
    m_logbook.SetSubscriber(nullptr);
    m_ssOI->Deactivate();
    // What is left to say of refused lines goes into the log before the interface ends.
    m_refusals.Flush(true);
    m_refusalTimer->Disable();
    if (m_watchdog) {
        m_watchdog->OnRestart = nullptr;
        // Machines still ending are woken by the hub's own watchdog until they have gone or the hub
        // goes; the engine's the engine keeps.
        if (m_ownWatchdog && m_ownWatchdog->MachineCount() == 0)
            m_ownWatchdog.reset();
        m_watchdog = nullptr;
    }
    ClearParts();
    QueuePortCommand(QStringLiteral("Command-Exit"));
    m_setup.links.consoleLink.Shutdown();
    const auto allClosed = [this] {
        return !m_servExternOpen && !(m_externClient && m_externClient->IsOpen()) &&
            !(m_debugClient && m_debugClient->IsOpen()) && !m_setup.links.consoleLink.ConsoleLinkOpen();
    };
    m_closeTimer->Enable();
    // The close timer closes what is still open; should its event not come within the wait, its
    // work is done here, so that no conversation outlives the hub.
    if (!handleMessages(kCloseTimerMs * 2, allClosed) && !allClosed())
        CloseTimerTimer();
    m_closeTimer->Disable();
}

void TKuvComm::CloseTimerTimer()
{
    // Disabled first so that it runs only once. The three flags are cleared whatever the close
    // calls did.
    m_closeTimer->Disable();
    if (m_setup.links.consoleLink.ConsoleLinkOpen())
        m_setup.links.consoleLink.CloseConsoleLink();
    if (m_externClient && m_externClient->IsOpen())
        m_externClient->CloseLink();
    if (m_debugClient && m_debugClient->IsOpen())
        m_debugClient->CloseLink();
    m_externConnected = false;
    m_debugOpen = false;
    m_servExternOpen = false;
}

void TKuvComm::resetJobStates()
{
    // Without data or a job table there is nothing to reset.
    auto *jobs = m_data ? m_data->tbCommStatComm : nullptr;
    if (!jobs)
        return;
    TDatabase *db = jobs->database();
    // A transaction is begun only when none is running. Inside a caller's transaction this neither
    // commits nor rolls back, and on an exception only its own transaction is rolled back.
    const bool own = db && !db->inTransaction();
    if (own)
        db->beginTransaction();
    try {
        if (!jobs->active())
            jobs->open();
        jobs->first();
        while (!jobs->eof()) {
            // Every job with a nonzero state is put back to 0.
            if (jobs->fieldByName(Tbl::Statcomm::State).asInteger() != 0) {
                jobs->edit();
                jobs->fieldByName(Tbl::Statcomm::State).setValue(0);
                jobs->post();
            }
            jobs->next();
        }
        if (own)
            db->commit();
    } catch (const std::exception &e) {
        if (own)
            db->rollback();
        CommLog(QStringLiteral("Statcomm reset failed: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Options

bool TKuvComm::optionRow(int option, int field, int *number, QString *text)
{
    // Looks up the row by the key (option, field). A missing table or row gives false and leaves
    // the outputs untouched, and an empty numeric value reads as 0.
    auto *opt = m_data ? m_data->tbCommOptie : nullptr;
    if (!opt)
        return false;
    if (!opt->active())
        opt->open();
    if (!opt->findKey({option, field}))
        return false;
    const TOptieRow row = TOptieRow::Read(*opt);
    if (number)
        *number = row.dataVeldNummeriek.value_or(0);
    if (text)
        *text = row.dataVeldAlpha;
    return true;
}

bool TKuvComm::channelConfigured(int channel)
{
    int value = 0;
    // A channel without its row counts as not connected: nothing says which line it would use.
    return optionRow(channel, 1, &value) && value < kNotConnected;
}

void TKuvComm::readSpeechSettings()
{
    int v = 0;
    // A missing row leaves the setting unchanged. A voice below 0 becomes 1, and a tempo, pitch or
    // volume below 1 becomes 5, so a stored tempo of 0 is set as 5.
    if (optionRow(kOptionFluency, 1, &v))
        FLD_SetVoice(v < 0 ? 1 : v);
    if (optionRow(kOptionFluency, 2, &v))
        FLD_SetTempo(v < 1 ? 5 : v);
    if (optionRow(kOptionFluency, 3, &v))
        FLD_SetPitch(v < 1 ? 5 : v);
    if (optionRow(kOptionFluency, 4, &v))
        FLD_SetVolume(v < 1 ? 5 : v);
    // Retry is on only when the row exists and holds 1 or more.
    m_speechRetry = optionRow(kOptionSpeechRetry, 1, &v) && v >= 1;
    // Option 23 decides when its row exists, and only the value 1 means on. The registry is asked
    // only when the row is missing.
    if (optionRow(kOptionSpeech, 1, &v))
        m_speechOn = v == 1;
    else
        m_speechOn = m_setup.registrySpeech();
}

void TKuvComm::readPrinterSettings()
{
    int on = 0, mode = 0;
    QString port;
    const bool hasPrinter = optionRow(kOptionPrinter, 1, &on, &port);
    PrintSettings &p = m_logbook.Printing();
    // Printing needs the row, a nonzero field 1 and a port text that is not blank.
    p.printing = hasPrinter && on != 0 && !port.trimmed().isEmpty();
    p.linesPerPage = kPageLines;
    // Entry mode is on unless field 2 exists and holds 1.
    p.entryMode = !(optionRow(kOptionPrinter, 2, &mode) && mode == 1);
}

void TKuvComm::registerModules()
{
    // The list is cleared first so that a restart does not register every line twice. Null
    // machines are skipped, and "Oproepen" also starts the call-out start-up once its line is
    // registered.
    m_setup.links.modules.Clear();
    CommLog(QStringLiteral("Register timers & threads"));
    for (const auto &[name, machine] : m_setup.timerMachines) {
        if (!machine)
            continue;
        machine->Module = m_setup.links.modules.RegisterModule(name);
        if (name == QLatin1String("Oproepen"))
            m_setup.links.startUp.CallOutStartUp();
    }
}

// ---------------------------------------------------------------------------------------------
// The machines

void TKuvComm::StartMachines()
{
    // Each machine drops its module line once it sees the stop; lines registered again or machines
    // made after that would hold the stop until it is forced.
    if (engineStopping())
        return;
    m_setup.links.consoleLink.ResetHold();
    ClearParts();
    try {
        readSpeechSettings();
    } catch (const std::exception &e) {
        CommLog(QStringLiteral("speech settings: ") + QString::fromUtf8(e.what()));
    }
    m_setup.links.startUp.LoadMailSettings();
    CommLog(QStringLiteral("TKuvComm.StartMachines"));
    CommLog(QStringLiteral("wdog-wdog - ") + QString::number(TWatchdog::kCountPeriodMs));
    CommLog(QStringLiteral("wdog-sleep - ") + QString::number(kWatchdogPeriodMs));
    registerModules();
    QueuePortCommand(QStringLiteral("Command-GetHandles"));
    // A first start, or a start after StopMachines, makes the machines. Any other call comes from
    // a watchdog restart.
    if (m_machinesStopped) {
        m_channelMask = 0;
        m_machinesStopped = false;
        startChannelMachines();
        if (m_setup.createPrintMachine) {
            m_printMachine = m_setup.createPrintMachine(this, m_watchdog);
            if (m_printMachine)
                m_printMachine->Start();
        }
        try {
            readPrinterSettings();
        } catch (const std::exception &e) {
            CommLog(QStringLiteral("printer settings: ") + QString::fromUtf8(e.what()));
        }
    } else {
        // A restart of the watchdog creates nothing; the mask keeps telling which channels have a
        // machine, so the console is not told that none has.
        m_channelMask = 0;
        // Rebuilds the mask from live machines: machines on channels 1 and 3 give 0b101, which is
        // 5.
        for (const QPointer<TChannelMachine> &m : m_machines)
            if (m && !m->Finished() && m->Channel() >= 1 && m->Channel() <= kChannels)
                m_channelMask |= 1 << (m->Channel() - 1);
    }
    // Enabled at the end of every start; tmrCheckQX2Timer disables it while it runs.
    m_tmrCheckQX2->Enable();
}

void TKuvComm::startChannelMachines()
{
    for (int c = 1; c <= kChannels; ++c) {
        Channel &ch = m_channels[c - 1];
        // Resets the channel's state. A channel without a type row keeps line type 0, and its
        // telephone-line state stays Unknown.
        ch = Channel();
        int field1 = 0;
        try {
            if (!optionRow(c, 1, &field1) || field1 >= kNotConnected)
                continue;
            int type = 0;
            if (optionRow(c, kFieldLineType, &type)) {
                // Line type 1 or 2 is kept and marked Configured. Any other stored value becomes
                // type 1 with the line marked Good.
                if (type == 1 || type == 2) {
                    ch.lineType = type;
                    ch.state[ChannelStatus::TL] = ChannelStatus::Configured;
                } else {
                    ch.lineType = 1;
                    ch.state[ChannelStatus::TL] = ChannelStatus::Good;
                }
            }
        } catch (const std::exception &e) {
            CommLog(QStringLiteral("channel options: ") + QString::fromUtf8(e.what()));
            continue;
        }
        // The mask bit is set before the factory is checked, so a channel counts as present even
        // when no machine is made for it.
        m_channelMask |= 1 << (c - 1);
        if (!m_setup.createChannelMachine)
            continue;
        // The id is the channel number plus kIdBase. Init gets the machine's index in m_machines
        // and its channel.
        TChannelMachine *m = m_setup.createChannelMachine(this, c + TChannelMachine::kIdBase, m_watchdog);
        if (!m)
            continue;
        m->Init(int(m_machines.size()), c);
        m_machines.append(m);
        m->Start();
    }
}

void TKuvComm::StopMachines()
{
    CommLog(QStringLiteral("TKuvComm.StopMachines"));
    m_tmrCheckQX2->Disable();
    QueuePortCommand(QStringLiteral("Command-ClosePorts"));
    resetJobStates();
    // Each machine is released, terminated and woken with Stop, and the hub then waits up to 30 s
    // for it to finish or be deleted. QPointer turns a deleted machine into null, so it is simply
    // removed from the list.
    while (!m_machines.isEmpty()) {
        QPointer<TChannelMachine> m = m_machines.first();
        if (m) {
            try {
                m->ReleaseChannelResources();
                m->Terminate();
                m->WakeUp(WakeReasons::Stop);
            } catch (const std::exception &) {
                CommLog(QStringLiteral("frmComm 8 wakeuperror"));
            }
            handleMessages(kStopWaitMs, [m] { return !m || m->Finished(); });
        }
        m_machines.removeFirst();
    }
    // The line sender delivers the two lines meanwhile and the gateway ends; without a gateway
    // link there is nothing to wait for.
    m_setup.links.lineSender.QueuePortCommand(QStringLiteral("Command-Exit"));
    // Waits up to 5 s for the gateway link to drop before its socket is closed.
    handleMessages(kPortExitWaitMs, [this] { return !m_setup.links.lineSender.PortLinkOpen(); });
    m_setup.links.lineSender.ClosePortSocket();
    if (m_printMachine) {
        m_printMachine->StopChildren();
        m_printMachine->Terminate();
        m_printMachine->WakeUp(WakeReasons::Stop);
    }
    // The pointer is cleared whether or not a print machine was running.
    m_printMachine = nullptr;
    m_machinesStopped = true;
}

void TKuvComm::RestartMachines()
{
    // StopMachines leaves m_machinesStopped set, so the StartMachines after the 5 s pause makes
    // new machines.
    StopMachines();
    ClearParts();
    handleMessages(kRestartWaitMs);
    LoadDdeSettings();
    StartMachines();
}

QList<TChannelMachine *> TKuvComm::Machines() const
{
    QList<TChannelMachine *> out;
    for (const QPointer<TChannelMachine> &m : m_machines)
        if (m)
            out << m.data();
    return out;
}

void TKuvComm::tmrCheckQX2Timer()
{
    // Disabled while it runs so that the restart's waits cannot run the check again.
    m_tmrCheckQX2->Disable();
    // A stopping engine lets its machines end: nothing is restarted.
    if (engineStopping())
        return;
    // A single configured channel without a running machine restarts all machines, not only that
    // one. A channel whose settings cannot be read counts as not configured.
    bool restart = false;
    // Only a hub that makes channel machines can miss one.
    if (m_setup.createChannelMachine) {
        for (int c = 1; c <= kChannels; ++c) {
            bool configured = false;
            try {
                configured = channelConfigured(c);
            } catch (const std::exception &e) {
                CommLog(QStringLiteral("Channel ") + QString::number(c) + QStringLiteral(" settings cannot be read: ") +
                        QString::fromUtf8(e.what()));
            }
            if (!configured)
                continue;
            // Each configured channel needs a running machine of its own: a dead channel would
            // otherwise stay dead for as long as any other channel runs.
            bool running = false;
            for (const QPointer<TChannelMachine> &m : m_machines)
                if (m && m->Channel() == c && !m->Finished() && !m->InStoppedState())
                    running = true;
            if (!running) {
                CommLog(QStringLiteral("Thread has been terminated: (") + QString::number(c) + QLatin1Char(')'));
                restart = true;
            }
        }
    }
    if (restart) {
        StopMachines();
        ClearParts();
        handleMessages(kRestartWaitMs);
        StartMachines();
    }
    // Re-enabled only while the engine is not stopping.
    if (!engineStopping())
        m_tmrCheckQX2->Enable();
}

// ---------------------------------------------------------------------------------------------
// Traffic from the gateway

void TKuvComm::StripStrings(const QString &line)
{
    m_edit1 = line;
    emit trafficLine(line);
    m_parts.clear();
    m_nextPart = 0;
    // For "3,AB CD EF" part0 is "3", part1 is "AB CD" and part2 is "EF". Data containing "CH ",
    // such as "2,CH TL: -", keeps the whole "CH TL: -" as part1 and "-" as part2. A line without a
    // comma leaves part1 and part2 empty.
    const int comma = line.indexOf(QLatin1Char(','));
    const QString part0 = comma < 0 ? line : line.left(comma);
    const QString data = comma < 0 ? QString() : line.mid(comma + 1);
    const int first = data.indexOf(QLatin1Char(' '));
    const int second = first < 0 ? -1 : data.indexOf(QLatin1Char(' '), first + 1);
    QString part1, part2;
    if (second >= 0 && !data.contains(QLatin1String("CH ")))
        part1 = data.left(second);
    else
        part1 = data;
    part2 = second >= 0 ? data.mid(second + 1) : data;
    m_parts << part0 << part1 << part2;
    // NextStrippedPart() without a channel then returns part2 once, and an empty string after
    // that.
    m_nextPart = 2;
    const int channel = ConvertToInt(part0);
    if (channel >= 1 && channel <= kChannels)
        m_channelParts[channel - 1] = part2;
    // Only the first machine on the line's channel receives part1. A line whose channel has no
    // machine is handed to no machine.
    for (const QPointer<TChannelMachine> &m : m_machines) {
        if (m && m->Channel() == channel) {
            m->Receive(part1);
            return;
        }
    }
}

void TKuvComm::QueuePortCommand(const QString &line) { m_setup.links.lineSender.QueuePortCommand(line); }

QString TKuvComm::NextStrippedPart(int channel)
{
    if (channel >= 1 && channel <= kChannels) {
        QString p;
        // Swapping empties the stored part, so each routed part is taken only once.
        p.swap(m_channelParts[channel - 1]);
        return p;
    }
    if (m_nextPart < 0 || m_nextPart >= m_parts.size())
        return QString();
    return m_parts.at(m_nextPart++);
}

// ---------------------------------------------------------------------------------------------
// Channel states

void TKuvComm::raiseSystemAlarm(int code, bool restore)
{
    // Restoring code 83 gives "02,9999,83,R,1"; raising it gives "A" in place of "R".
    const QString message = QStringLiteral("02,%1,%2,%3,1").arg(kSystemLocation).arg(code).arg(restore ? 'R' : 'A');
    m_setup.links.alarm.ProcessAlarm(message);
}

void TKuvComm::evalChannel(int channel, const QString &status, int kind, const QString &key, int position, int codeBase)
{
    // The status character is read at the given position, which is the key's length, so it is the
    // character right after a key that begins the status. "-" means good, and a restore is sent
    // only when the state changes and an alarm was raised. "A" raises the alarm once, when the
    // state enters Fault. Any other character makes the state Unknown, except for mains, which
    // keeps its state. The code is the base plus the channel: battery empty on channel 4 gives
    // 104.
    if (channel < 1 || channel > kChannels || !status.contains(key))
        return;
    Channel &ch = m_channels[channel - 1];
    int &state = ch.state[kind];
    bool &raised = ch.raised[kind];
    const QChar c = position < status.size() ? status.at(position) : QChar();
    if (c == QLatin1Char('-')) {
        if (state != ChannelStatus::Good && raised)
            raiseSystemAlarm(codeBase + channel, true);
        if (state != ChannelStatus::Good)
            raised = false;
        state = ChannelStatus::Good;
    } else if (c == QLatin1Char('A')) {
        if (state != ChannelStatus::Fault) {
            raiseSystemAlarm(codeBase + channel, false);
            raised = true;
        }
        state = ChannelStatus::Fault;
    } else if (kind != ChannelStatus::P) {
        state = ChannelStatus::Unknown;
    }
}

void TKuvComm::EvalChannelTL(int channel, const QString &status)
{
    evalChannel(channel, status, ChannelStatus::TL, QStringLiteral("CH TL: "), 7, 80);
}

void TKuvComm::EvalChannelP(int channel, const QString &status)
{
    evalChannel(channel, status, ChannelStatus::P, QStringLiteral("CH P: "), 6, 90);
}

void TKuvComm::EvalChannelLB(int channel, const QString &status)
{
    evalChannel(channel, status, ChannelStatus::LB, QStringLiteral("CH LB: "), 7, 100);
}

void TKuvComm::EvalChannelBF(int channel, const QString &status)
{
    evalChannel(channel, status, ChannelStatus::BF, QStringLiteral("CH BF: "), 7, 110);
}

int TKuvComm::ChannelState(int channel, int kind) const
{
    // A channel outside 1 to 10 reads as 0 (Unknown). The kind must be 0 to 3.
    return channel >= 1 && channel <= kChannels ? m_channels[channel - 1].state[kind] : 0;
}

bool TKuvComm::ChannelRaised(int channel, int kind) const
{
    return channel >= 1 && channel <= kChannels && m_channels[channel - 1].raised[kind];
}

int TKuvComm::ChannelLineType(int channel) const
{
    return channel >= 1 && channel <= kChannels ? m_channels[channel - 1].lineType : 0;
}

bool TKuvComm::ChannelLineAvailable(int channel) const
{
    const int s = ChannelState(channel, ChannelStatus::TL);
    // Only Configured or Good count; Unknown and Fault lines are not available.
    return s == ChannelStatus::Configured || s == ChannelStatus::Good;
}

bool TKuvComm::LineAvailable(int lineType) const
{
    // True as soon as any channel of that line type is available.
    for (int c = 1; c <= kChannels; ++c)
        if (m_channels[c - 1].lineType == lineType && ChannelLineAvailable(c))
            return true;
    return false;
}
