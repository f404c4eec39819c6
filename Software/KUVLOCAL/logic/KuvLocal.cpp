/*
 * Runs KuvLocal without a window. The constructor wires the log, the engine link, the timer and
 * the network task together through callbacks; Start opens the database, the tables and the
 * settings, makes the machines and only then enables the timer; Close writes the settings and
 * stops the timer and the link. Each timer tick runs one network task step inside a try block, so
 * a failure reaches LogException, which logs it and feeds the exception storm counter. Failing
 * stores are kept by key in m_failingStores: one system alarm goes out when the first fails,
 * another when the last works again.
 */
#include "KuvLocal.h"

#include "KuvClock.h"
#include "KuvMeldLink.h"
#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "LocalLog.h"
#include "NetworkTask.h"
#include "OiLines.h"
#include "OptionCatalogue.h"
#include "PendingAlarms.h"
#include "settings/PlatformConfig.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TableStore.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// The place text of an exception line is cut to 80 characters.
constexpr int kLocationTextMax = 80;

// One factory per typed table, so kTables can hold plain function pointers.
template <class Table>
std::unique_ptr<TTable> MakeTable(TDatabase *db)
{
    return std::make_unique<TTableOf<Table>>(db);
}

// The component name given to the table, its schema name for the error text, and its factory.
struct TTableEntry {
    const char *component;
    TSchemaTableName table;
    std::unique_ptr<TTable> (*make)(TDatabase *);
};

// The tables the program works on, in the order they are opened (the step marker is the place).
const TTableEntry kTables[] = {
    {"tblND_Mod", Tbl::ND_Mod::Table, MakeTable<Tbl::ND_Mod>},
    {"tblInput", Tbl::ND_Input::Table, MakeTable<Tbl::ND_Input>},
    {"tblLokatie", Tbl::Lokatie::Table, MakeTable<Tbl::Lokatie>},
    {"tblAlarm", Tbl::Alarm::Table, MakeTable<Tbl::Alarm>},
    {"tblServGroep", Tbl::Servgrp::Table, MakeTable<Tbl::Servgrp>},
    {"tblOptions", Tbl::Optie::Table, MakeTable<Tbl::Optie>},
    {"tblLocOutputs", Tbl::Loc_Out::Table, MakeTable<Tbl::Loc_Out>},
    {"tblDde", Tbl::dde::Table, MakeTable<Tbl::dde>},
};

} // namespace

TKuvLocal::TKuvLocal(TMachineFactory machineFactory, QObject *parent)
    : QObject(parent), m_machineFactory(std::move(machineFactory))
{
    // Made as children of this object, so Qt deletes them with it.
    m_log = new TLocalLog(this);
    m_link = new TKuvMeldLink(this);
    m_tmmMain = new tKuvTimeMachine(this);
    m_tmmMain->SetInterval(TNetworkTask::kTickMs);
    m_tmmMain->SetLoopCount(1);
    m_link->ShowDebug = [this](const QString &line) { AddDebug(line); };
    m_link->Log = [this](const QString &text) { Log(text); };
    m_link->StatusPanel = [this](int panel, const QString &text) { SetStatusPanel(panel, text); };
    // Exceptions of the link go through the same handler, under their own place name.
    m_link->OnException = [this](const std::exception &e) { LogException(QStringLiteral("csKuvMeldRead"), e); };
    // Write failures and recoveries of the pending alarm file and the log go to StoreFailed and
    // StoreWorks under their store names.
    m_link->Pending().OnWriteError = [this](const QString &error) { StoreFailed(TPendingAlarms::kFileName, error); };
    m_link->Pending().OnWriteWorks = [this] { StoreWorks(TPendingAlarms::kFileName); };
    m_log->OnWriteError = [this](const QString &error) { StoreFailed(kLogStore, error); };
    m_log->OnWriteWorks = [this] { StoreWorks(kLogStore); };
    // The task starts without a machine; Start hands it the machines once the factory has made
    // them.
    m_task = std::make_unique<TNetworkTask>(*m_link, nullptr);
    m_task->EditSettings = [this] { return m_editSettings; };
    m_task->NetType = [this] { return m_settings.NetType; };
    m_task->HoldChanged = [this](bool hold) { OnHoldChanged(hold); };
    m_task->TrimLists = [this] { TrimLists(); };
    m_task->NoNetwork = [this](int type) { SayNoNetwork(type); };
    // Every error of a step goes to the exception handler, which knows a database error by its
    // type; the task runs on at its next tick.
    m_tmmMain->DoState = [this](tKuvTimeMachine *m) {
        try {
            m_task->Step(m);
        } catch (const std::exception &e) {
            LogException(QStringLiteral("NuDamTaskStateMachine"), e);
        }
    };
}

TKuvLocal::~TKuvLocal()
{
    // The timer and the link are stopped before the machines and tables go, so no tick or link
    // callback reaches them while they are being destroyed.
    m_tmmMain->SetEnabled(false);
    m_link->Stop();
    m_machine.reset();
    m_dupline.reset();
    m_tables.clear();
}

void TKuvLocal::ReportToUser(const QString &text)
{
    std::fprintf(stderr, "kuvlocal: %s\n", text.toLocal8Bit().constData());
}

void TKuvLocal::Fail(const QString &text)
{
    // Kept for StartError; logged only once the data directory, and with it the log, is known.
    m_startError = text;
    ReportToUser(text);
    if (!m_dataDir.isEmpty())
        Log(text);
}

bool TKuvLocal::Start(const QStringList &arguments)
{
    // A second Start begins the storm count at zero.
    m_storm.Reset();
    m_arguments = TKuvLocalArguments::Parse(arguments);
    try {
        const QString dir =
            PlatformConfig().AliasDirectory(m_arguments.Demo ? QStringLiteral("KUV_DEMO") : QStringLiteral("KUV"));
        // Thrown as a database error so the catch below reports it like any other connection
        // failure.
        if (!TDatabase::existsIn(dir))
            throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("no database in ") + dir);
        m_db = std::make_unique<TDatabase>(dir);
        m_db->open();
        m_dataDir = m_db->directory();
        m_db->setNetDir(m_dataDir);
    } catch (const std::exception &e) {
        // Cleared so that Fail does not write to the log of a directory without a usable database.
        m_dataDir.clear();
        Fail(QStringLiteral("Error while connecting to database (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
        return false;
    }
    // The INI file lies next to the database.
    m_iniPath = QDir(m_dataDir).filePath(QStringLiteral("KUVLOCAL.INI"));
    m_log->SetDataDirectory(m_dataDir);
    m_log->SetProgramFolder(QCoreApplication::applicationDirPath());
    // OpenTables has already reported the failing table.
    if (!OpenTables())
        return false;
    m_settings.Read(
        m_iniPath,
        [this](const QString &text) {
            ReportToUser(text);
            Log(text);
        },
        [this](const QString &text) { Log(text); });
    // The network that runs is not the one the file names: seen where the network's state is.
    if (!m_settings.NetTypeFallback.isEmpty())
        SetStatusPanel(2, m_settings.NetTypeFallback);
    // Without a factory both machines stay null and the task steps no network; with one, both
    // machines are made and NetType decides which one runs.
    if (m_machineFactory) {
        m_machine = m_machineFactory(*this, m_settings, TKuvLocalSettings::kNuDam);
        m_dupline = m_machineFactory(*this, m_settings, TKuvLocalSettings::kDupline);
    }
    m_task->SetMachine(m_machine.get());
    m_task->SetDuplineMachine(m_dupline.get());
    m_link->SetOutputTable(m_tblLocOutputs);
    m_link->SetPendingFile(QDir(m_dataDir).filePath(TPendingAlarms::kFileName));
    m_link->Start(m_settings.Address, m_settings.OIPort, m_settings.WDid);
    // A network that cannot start is said now, not once the engine's output list has come.
    if (INetworkMachine *chosen = m_settings.NetType == TKuvLocalSettings::kDupline ? m_dupline.get() : m_machine.get())
        chosen->Prepare();
    if (m_machine)
        m_machine->Restart(0);
    if (m_dupline)
        m_dupline->Restart(0);
    // The timer is enabled last, after the link and both machines are set up.
    m_tmmMain->SetState(0);
    m_tmmMain->SetEnabled(true);
    // Needs m_tblOptions, which OpenTables found.
    ReadOption24();
    return true;
}

bool TKuvLocal::OpenTables()
{
    // The count of tables opened so far, shown in the error: a failure on tblLokatie gives "(2)".
    int step = 0;
    for (const TTableEntry &entry : kTables) {
        std::unique_ptr<TTable> table = entry.make(m_db.get());
        table->setName(QString::fromLatin1(entry.component));
        try {
            table->open();
        } catch (const std::exception &) {
            Fail(QStringLiteral("Error opening database: \rUnable to link table: ") + entry.table.FileName() +
                 QStringLiteral(", ") + QString::fromLatin1(entry.component) + QStringLiteral(" (%1)").arg(step));
            return false;
        }
        ++step;
        m_tables.push_back(std::move(table));
    }
    // The typed pointers are found once all tables are open; the tables stay owned by m_tables.
    for (const auto &t : m_tables) {
        if (auto *options = dynamic_cast<TTableOf<Tbl::Optie> *>(t.get()))
            m_tblOptions = options;
        else if (auto *outputs = dynamic_cast<TTableOf<Tbl::Loc_Out> *>(t.get()))
            m_tblLocOutputs = outputs;
    }
    return true;
}

void TKuvLocal::Close()
{
    // DTR is dropped while the settings are written and raised again before the port is closed.
    if (m_machine)
        m_machine->SetDtr(false);
    // Skipped when Start never reached the database.
    if (!m_dataDir.isEmpty() && !m_settings.Write(m_iniPath))
        Log(QStringLiteral("KUVLOCAL.INI could not be written"));
    if (m_machine) {
        m_machine->SetDtr(true);
        if (m_machine->PortOpen())
            m_machine->ClosePort();
    }
    m_tmmMain->SetEnabled(false);
    m_link->Stop();
}

// ---------------------------------------------------------------------------------------------
// Option 24

void TKuvLocal::ReadOption24()
{
    // Each of the two fields is created when missing (RecoverOn 0, RecoverSeconds 2) and then read
    // back, so both values always come from the table.
    const int option = OptionCatalogue::LocalRecover;
    if (!OptionCatalogue::FindNumeric(*m_tblOptions, option, OptionCatalogue::RecoverOn, OptionCatalogue::Local))
        WriteOption(OptionCatalogue::RecoverOn, 0);
    if (!OptionCatalogue::FindNumeric(*m_tblOptions, option, OptionCatalogue::RecoverSeconds, OptionCatalogue::Local))
        WriteOption(OptionCatalogue::RecoverSeconds, kDefaultRecoverSeconds);
    // Any stored value of 1 or more switches recovery on.
    m_generalRecover =
        OptionCatalogue::ReadNumeric(*m_tblOptions, option, OptionCatalogue::RecoverOn, OptionCatalogue::Local) >= 1;
    m_recoverSeconds =
        OptionCatalogue::ReadNumeric(*m_tblOptions, option, OptionCatalogue::RecoverSeconds, OptionCatalogue::Local);
}

void TKuvLocal::WriteOption(int field, int value)
{
    auto &t = *m_tblOptions;
    // The key is option number and field number; an existing row is edited, otherwise a new row
    // gets both key fields before the value is set and posted.
    if (t.findKey({OptionCatalogue::LocalRecover, field})) {
        t.edit();
    } else {
        t.insert();
        t.setValue(Tbl::Optie::OptieNummer, OptionCatalogue::LocalRecover);
        t.setValue(Tbl::Optie::VeldNummer, field);
    }
    t.setValue(Tbl::Optie::DataVeldNummeriek, value);
    t.post();
}

void TKuvLocal::SayNoNetwork(int type)
{
    const QString text = type == TKuvLocalSettings::kDupline
        ? QStringLiteral("Dupline network cannot start: this KuvLocal has no Dupline master driver")
        : QStringLiteral("Network type %1 cannot start: no such network").arg(type);
    Log(text);
    AddDebug(text);
    SetStatusPanel(1, text);
}

void TKuvLocal::SetComPortIndex(int index)
{
    // Choosing the same index again does not reopen the port.
    if (index == m_settings.ComPort)
        return;
    m_settings.ComPort = index;
    // In Dupline mode the index is only stored; the NuDam port is opened only while NuDam runs.
    if (m_machine && m_settings.NetType == TNetworkTask::kNuDam)
        m_machine->OpenPort();
    WakeNetwork();
}

// The network task may be resting through a wait of its machine; what the window asks of it is
// taken at once, not when the wait is over.
void TKuvLocal::SetEditSettings(bool on)
{
    m_editSettings = on;
    WakeNetwork();
}

void TKuvLocal::RequestSearch()
{
    m_searchRequested = true;
    WakeNetwork();
}

void TKuvLocal::WakeNetwork() { m_task->Wake(); }

void TKuvLocal::SetGeneralRecover(bool on)
{
    m_generalRecover = on;
    WriteOption(OptionCatalogue::RecoverOn, on ? 1 : 0);
}

void TKuvLocal::SetRecoverDelayText(const QString &text)
{
    bool ok = false;
    // "12" is stored; "1a", "" or "-3" leave the delay as it was.
    const int seconds = text.trimmed().toInt(&ok);
    // A half-typed delay is not stored; the last whole number stays in force.
    if (!ok || seconds < 0)
        return;
    m_recoverSeconds = seconds;
    WriteOption(OptionCatalogue::RecoverSeconds, seconds);
}

// ---------------------------------------------------------------------------------------------
// The lists, the log, the exception handler

void TKuvLocal::AddDebug(const QString &line)
{
    // The list grows until the next tick's TrimLists.
    m_debugLines.append(line);
    emit DebugLine(line);
}

void TKuvLocal::TrimLists()
{
    // The oldest lines go first, down to 1000 debug and 200 monitor lines.
    while (m_debugLines.size() > kDebugLines)
        m_debugLines.removeFirst();
    while (m_monitorLines.size() > kMonitorLines)
        m_monitorLines.removeFirst();
}

void TKuvLocal::OnHoldChanged(bool hold)
{
    // Status panel 1 shows "On hold" during the hold and is cleared when it ends.
    SetStatusPanel(1, hold ? QStringLiteral("On hold") : QString());
    // The settings are written at each start and each end of a hold.
    if (!m_settings.Write(m_iniPath))
        Log(QStringLiteral("KUVLOCAL.INI could not be written"));
    emit HoldChanged(hold);
}

void TKuvLocal::SendTest(const QString &location, const QString &input, const QString &state)
{
    const QString message = OiLines::FieldAlarmLine({location, input, state});
    SendLine(message);
    LogPlain(QStringLiteral("SendIP button ") + message);
}

void TKuvLocal::UpdateModuleInputs(int address, int model, const QString &values, qint64 data)
{
    if (!m_machine)
        return;
    // Caught here, so the window's call never throws.
    try {
        m_machine->UpdateModuleInputs(address, model, values, data);
    } catch (const std::exception &e) {
        LogException(QStringLiteral("dbbtnDetailsClick"), e);
    }
}

void TKuvLocal::LogException(const QString &where, const std::exception &e)
{
    // A database error is always exempt from the storm rule; only an engine failure of its own
    // also marks the store as failing.
    if (const auto *db = dynamic_cast<const EDBEngineError *>(&e)) {
        // The storage engine's own failures (a full disk, a file it cannot write) are the data
        // that cannot be kept; the table's rules (a key in use, a row gone) are not.
        if (IsStoreFailure(*db))
            StoreFailed(db->tableName().isEmpty() ? QStringLiteral("database") : db->tableName(), db->message());
        LogException(where, db->message(), QStringLiteral("EDBEngineError"), true);
    } else if (const auto *conv = dynamic_cast<const EConvertError *>(&e))
        LogException(where, conv->Message(), QStringLiteral("EConvertError"), false);
    else
        LogException(where, QString::fromUtf8(e.what()), QStringLiteral("Exception"), false);
}

void TKuvLocal::LogException(const QString &where, const QString &message, const QString &className, bool exempt)
{
    // A message naming "::AddDigital" is exempt as well, whatever its type.
    exempt = exempt || message.contains(QLatin1String("::AddDigital"));
    const QDateTime now = Now();
    // The line reads <date><time><place><message><class name>.
    LogPlain(QLatin1Char('<') + DateToStr(now.date()) + QStringLiteral("><") + TimeToStr(now.time()) +
             QStringLiteral("><") + where.left(kLocationTextMax).trimmed() + QStringLiteral("><") + message +
             QStringLiteral("><") + className + QLatin1Char('>'));
    // In a storm the timer stops first, so no further step runs; without EndProgram the program
    // stays up with its network stopped.
    if (m_storm.Count(exempt)) {
        ReportToUser(QStringLiteral("more than %1 exceptions in a row, the last less than 1 s apart: KuvLocal ends")
                         .arg(TExceptionStorm::kLimit));
        m_tmmMain->SetEnabled(false);
        if (EndProgram)
            EndProgram(1);
    }
}

// ---------------------------------------------------------------------------------------------
// INetworkHost

void TKuvLocal::SendLine(const QString &line) { m_link->SendIPString(line); }

void TKuvLocal::Log(const QString &text) { m_log->WriteLog(text); }

void TKuvLocal::LogPlain(const QString &text) { m_log->WritePlain(text); }

void TKuvLocal::Monitor(const QString &text)
{
    // While the hold window is on, monitor lines are neither kept nor sent.
    if (m_holdWindow)
        return;
    m_monitorLines.append(text);
    while (m_monitorLines.size() > kMonitorLines)
        m_monitorLines.removeFirst();
    emit MonitorLine(text);
}

void TKuvLocal::SetStatusPanel(int panel, const QString &text)
{
    // Only panels 0 to 2 exist; any other number is ignored.
    if (panel < 0 || panel > 2)
        return;
    m_panels[panel] = text;
    emit StatusPanelChanged(panel, text);
}

void TKuvLocal::RequestOutputSync() { m_link->RequestOutputSync(); }

bool TKuvLocal::OutputSyncRunning() const { return m_link->Syncing(); }

QString TKuvLocal::WatchdogLine() const { return OiLines::WatchdogLine(kWatchdogMinutes, m_settings.WDid); }

void TKuvLocal::SetSearchEnabled(bool enabled)
{
    m_searchEnabled = enabled;
    emit SearchEnabledChanged(enabled);
}

void TKuvLocal::ReportAddressClash(int address, const QString &text)
{
    Log(text);
    AddDebug(text);
    SetStatusPanel(2, text);
    emit AddressClash(address, text);
}

// The log and the pending alarm lines are files of their own; every table is the one database, so
// a write of any table that works shows that the database takes writes again.
QString TKuvLocal::StoreKey(const QString &store)
{
    // "tblAlarm" or "database" gives "database"; "KUVLOCAL.LOG" and the pending file keep their
    // own names.
    return store == kLogStore || store == TPendingAlarms::kFileName ? store : QStringLiteral("database");
}

void TKuvLocal::StoreFailed(const QString &store, const QString &error)
{
    const QString key = StoreKey(store);
    // The same store failing again says nothing until it has worked in between.
    if (m_failingStores.contains(key))
        return;
    // Taken before the key is added, so it tells whether any store was failing already.
    const bool first = m_failingStores.isEmpty();
    // Listed before anything is written: the log line below may fail as well and come back here.
    m_failingStores << key;
    const QString text = QStringLiteral("Data cannot be written (") + store + QStringLiteral("): ") + error;
    ReportToUser(text);
    AddDebug(text);
    Log(text);
    // Only the first failing store sends the alarm: the log failing and then the database send one
    // alarm, not two.
    if (first)
        SendLine(kStoreFailedAlarm);
}

void TKuvLocal::StoreWorks(const QString &store)
{
    // A store that was not failing changes nothing.
    if (!m_failingStores.removeOne(StoreKey(store)))
        return;
    const QString text = QStringLiteral("Data written again (") + store + QLatin1Char(')');
    AddDebug(text);
    Log(text);
    // The rest alarm goes out only when the last failing store works again.
    if (m_failingStores.isEmpty())
        SendLine(kStoreWorksAgain);
}

void TKuvLocal::NetworkCannotStart(const QString &text)
{
    ReportToUser(text);
    Log(text);
    AddDebug(text);
    SetStatusPanel(2, text);
    // Once a run: the settings are read only at the start, so nothing mends it before a restart.
    if (m_setupFaultSent)
        return;
    m_setupFaultSent = true;
    // The engine's system alarm "IP client instelfout", as the link sends it for a refused line: the
    // settings of this program leave its field network unable to start.
    SendLine(TKuvMeldLink::kNakAlarm);
    LogPlain(QStringLiteral("Send IP SysteemAlarm ") + TKuvMeldLink::kNakAlarm);
}

QStringList TKuvLocal::FailingStores() const { return m_failingStores; }

QString TKuvLocal::LogPath() const { return m_log->FileName(); }

void TKuvLocal::RotateLogIfLarge() { m_log->RotateIfLarge(); }
