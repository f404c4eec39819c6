// The open interface of the hub: the command language over TCP and DDE, the settings of the
// outside client, the logbook lines to the clients and the debug copy of the traffic.
#include "frmComm.h"

#include "Adata.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "OIServerSocket.h"
#include "OiLines.h"
#include "OutputsRow.h"
#include "TvxTimer.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"
#include "logging.h"
#include "tablestore/TBusyWait.h"
#include "text/Win1252.h"

#include <QTcpSocket>

#include <optional>

namespace {

using OiLines::TCommand;

constexpr int kOutputWeekHours = 3;
constexpr int kOutputPulse = 1;

// One key that the SETIP and SETDDE commands may set, with the dde table field it is written to. A
// boolean key takes only "0" or "1" and is stored as a bool. A key without overTcp is refused over
// TCP, so APP, TOPIC and ITEM can be set only over DDE.
struct SettingKey {
    const char *key;
    TTableField<Tbl::dde> field;
    bool boolean;
    bool overTcp;
};

// Searched front to back by oiSetting, which stops at the first key that matches.
const SettingKey kSettingKeys[] = {
    {"APP", Tbl::dde::Application, false, false},   {"TOPIC", Tbl::dde::Topic, false, false},
    {"ITEM", Tbl::dde::Item, false, false},         {"KUVSENDS", Tbl::dde::SendToYours, true, true},
    {"KUVSENDVNR", Tbl::dde::sendVNR, true, true},  {"KUVPROCS", Tbl::dde::ProcesAlarm, true, true},
    {"KUVLOGS", Tbl::dde::LB_Callback, true, true}, {"LBITEMS", Tbl::dde::LB_Fields, false, true},
};

} // namespace

void TKuvComm::setupServer()
{
    // Connects the server's callbacks to this hub. The server reports each event, and the hub
    // answers lines, logs them and frames every burst of lines in one database transaction.
    m_ssOI->OnClientConnect = [this](QTcpSocket *s) {
        CommLog(QStringLiteral("Connection from: ") + TOIServerSocket::PeerText(s));
    };
    m_ssOI->OnClientError = [this](QTcpSocket *s, int code, int event) {
        CommLog(QStringLiteral("OI Socket error: %1 (ev %2)").arg(code).arg(event));
        // Only an error reported with event code 4 closes the client's socket; every other error
        // is just logged.
        if (event == 4 && s)
            s->close();
    };
    m_ssOI->OnBurstBegin = [this] { beginBurst(); };
    // The bool from endBurst is false when the burst was refused or its commit failed, and true
    // otherwise, including when no transaction was begun.
    m_ssOI->OnBurstEnd = [this] { return endBurst(); };
    m_ssOI->OnLine = [this](QTcpSocket *s, const QString &line) -> QString {
        // A line that found the database held is no judgement of the line: "ERROR" has the sender
        // send it again, where "NAK" would tell it the alarm was delivered.
        if (m_burstRefused)
            return OiLines::kError;
        // An empty reply means the line held no command this handler knows.
        QString reply;
        // An exception from a command becomes "ERROR", so the client sends the line again rather
        // than losing it.
        try {
            reply = HandleOICommand(line, s);
        } catch (const std::exception &e) {
            CommLog(QStringLiteral("OI command failed: ") + QString::fromUtf8(e.what()));
            reply = OiLines::kError;
        }
        // Every empty, ERROR or NAK reply is recorded as a refusal, with "unknown" as the reason
        // for an empty one.
        if (reply.isEmpty() || reply == OiLines::kError || reply == OiLines::kNak)
            logRefused(s, line, reply.isEmpty() ? QStringLiteral("unknown") : reply);
        return reply;
    };
    m_ssOI->OnLineTooLong = [this](QTcpSocket *s, int bytes) {
        // Only the size of an overlong line is recorded, not its content.
        logRefused(s, QStringLiteral("<%1 bytes>").arg(bytes), QStringLiteral("line too long"));
    };
    // The bytes are decoded as Windows-1252 and tested for a known TCP command word.
    m_ssOI->HasCommandWord = [](const QByteArray &bytes) {
        return OiLines::Command(FromWin1252(bytes), Transport::Tcp) != TCommand::None;
    };
    m_ssOI->OnLog = [this](const QString &text) { CommLog(text); };
}

TOIAllowList TKuvComm::openInterfaceAllowList()
{
    // Logs every rejected entry, then which one of three cases holds: this machine only, no
    // address at all, or the listed entries.
    const TOIAllowList allow(m_setup.oiAllowFrom);
    for (const QString &entry : allow.Rejected())
        CommLog(QStringLiteral("OI AllowFrom entry ignored (not an address or network): ") + entry);
    if (allow.ThisMachineOnly())
        CommLog(QStringLiteral("OI clients allowed from this machine only (no AllowFrom)"));
    else if (allow.Entries().isEmpty())
        CommLog(QStringLiteral("OI clients allowed from no address: AllowFrom has no valid entry"));
    else
        CommLog(QStringLiteral("OI clients allowed from: ") + allow.Entries().join(QStringLiteral(", ")));
    return allow;
}

void TKuvComm::setupServExtern()
{
    // The DDE server conversation's item starts out holding m_servExternItem. Opening, closing and
    // macros are routed to the ServExtern handlers below.
    m_servExtern = new TDdeServerConv(QStringLiteral("ServExtern"), this);
    m_servExternItemComponent = new TDdeServerItem(m_servExtern, QStringLiteral("ServExternItem"), this);
    m_servExternItemComponent->SetText(m_servExternItem);
    connect(m_servExtern, &TDdeServerConv::Open, this, [this] { ServExternOpen(); });
    connect(m_servExtern, &TDdeServerConv::Close, this, [this] { ServExternClose(); });
    connect(m_servExtern, &TDdeServerConv::ExecuteMacro, this,
            [this](const QStringList &macro) { ServExternExecuteMacro(macro); });
}

QString TKuvComm::ServExternItemText() const
{
    // Before the DDE item exists, the cached text stands in for it.
    return m_servExternItemComponent ? m_servExternItemComponent->Text() : m_servExternItem;
}

void TKuvComm::logRefused(QTcpSocket *client, const QString &line, const QString &why)
{
    // Refusals are collected per peer in m_refusals rather than logged one by one; the refusal
    // timer is switched on if it is off.
    m_refusals.Refused(m_ssOI->PeerOf(client), line, why);
    if (!m_refusalTimer->Enabled())
        m_refusalTimer->Enable();
}

void TKuvComm::beginBurst()
{
    // Both flags are reset first, so a burst that begins no transaction is neither refused nor
    // committed by endBurst.
    m_ownsTransaction = false;
    m_burstRefused = false;
    if (!m_data)
        return;
    TDatabase &db = m_data->Database();
    // Without an open database, or inside a transaction that is already running, the burst's lines
    // run in that state and endBurst commits nothing.
    if (!db.isOpen() || db.inTransaction())
        return;
    try {
        // The burst's lines are alarms: they wait out another program's write rather than be
        // refused; once begun, the transaction holds the database until its end.
        const TBusyWait wait(
            db, m_setup.intakeBusyTimeoutMs > 0 ? m_setup.intakeBusyTimeoutMs : TKuvData::kIntakeBusyTimeoutMs);
        db.beginTransaction();
        m_ownsTransaction = true;
        m_lastBurstError.clear();
    } catch (const std::exception &e) {
        // Handled without the transaction, a line could be stored and yet answered "ERROR", or wait
        // once more for the same lock.
        m_burstRefused = true;
        const QString error = QString::fromUtf8(e.what());
        // The same error is logged once for a run of failed bursts. A successful begin clears it,
        // so the next failure is logged again.
        if (error != m_lastBurstError)
            CommLog(QStringLiteral("OI lines refused (ERROR), the database is not free: ") + error);
        m_lastBurstError = error;
    }
}

bool TKuvComm::endBurst()
{
    // A refused burst is reported as not stored and the flag is cleared for the next burst.
    if (m_burstRefused) {
        m_burstRefused = false;
        return false;
    }
    if (!m_ownsTransaction)
        return true;
    // Cleared before the commit, so a commit that throws does not leave the hub thinking it still
    // owns the transaction.
    m_ownsTransaction = false;
    TDatabase &db = m_data->Database();
    try {
        db.commit();
        return true;
    } catch (const std::exception &e) {
        db.rollback();
        CommLog(QStringLiteral("OI burst not stored: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The commands

QString TKuvComm::HandleOICommand(const QString &line, QTcpSocket *client)
{
    const TCommand command = OiLines::Command(line, Transport::Tcp);
    // Lines holding the SyncDb prefix are neither copied to the debug client nor logged.
    if (!line.contains(OiLines::Prefix(TCommand::SyncDb))) {
        SendDebugStr(QStringLiteral("IP Received: ") + line);
        // A line of no command is logged as a refusal, in summary: a stream of them must not roll
        // the log over.
        if (command != TCommand::None)
            CommLog(QStringLiteral("IP Received: ") + line);
    }
    QString reply;
    switch (command) {
    case TCommand::Alarm: reply = oiAlarm(line); break;
    case TCommand::RcvAccept: reply = oiAccept(line); break;
    case TCommand::RcvAlarm: reply = oiRcvAlarm(line); break;
    case TCommand::Wd: reply = oiWatchdog(line, Transport::Tcp); break;
    case TCommand::GetDb: reply = oiOutputs(line, client, false); break;
    case TCommand::SyncDb: reply = oiOutputs(line, client, true); break;
    case TCommand::SetIp:
        CommLog(QStringLiteral("SETIP from ") + TOIServerSocket::PeerText(client) + QStringLiteral(": ") + line);
        reply = oiSetting(line, TCommand::SetIp, Transport::Tcp);
        break;
    // An unknown command returns at once, with no output refresh, and its empty reply is logged as
    // a refusal by the caller.
    default: return QString();
    }
    // After each handled command the data module refreshes its outputs.
    if (m_data)
        m_data->RefreshOutputs();
    return reply;
}

QString TKuvComm::alarmReply(int result, bool padded)
{
    // A ProcessAlarm result of 1 is a taken alarm; any other value is NAK.
    if (result != 1)
        return OiLines::kNak;
    // When logbook callback is off, the last log number is sent as 0. The RCVALARM form asks for
    // the padded reply.
    return OiLines::AlarmTakenReply(m_lbCallback, m_lbCallback ? m_setup.links.alarm.LastLogNumber() : 0, padded);
}

QString TKuvComm::oiAlarm(const QString &line)
{
    return alarmReply(m_setup.links.alarm.ProcessAlarm(OiLines::AlarmMessage(line, TCommand::Alarm)), false);
}

QString TKuvComm::oiRcvAlarm(const QString &line)
{
    return alarmReply(m_setup.links.alarm.ProcessAlarm(OiLines::AlarmMessage(line, TCommand::RcvAlarm)), true);
}

QString TKuvComm::oiAccept(const QString &line)
{
    return m_setup.links.alarm.AcceptCall(OiLines::AcceptText(line)) ? OiLines::kOk : OiLines::kNak;
}

QString TKuvComm::oiWatchdog(const QString &line, Transport transport)
{
    const OiLines::TWatchdogArgs args = OiLines::WatchdogArgs(line, transport);
    // A period under one minute is refused with NAK and kicks nothing.
    if (args.minutes < 1)
        return OiLines::kNak;
    KickOIWatchdog(args.minutes, args.id);
    return OiLines::kOk;
}

void TKuvComm::KickOIWatchdog(int minutes, int id)
{
    // Repeated here because KickOIWatchdog is also called from outside oiWatchdog.
    if (minutes < 1)
        return;
    // One registry counts the kicks: the alarm form's timers keep it where the engine has them, so
    // a collision raises its alarm once; a hub on its own keeps its own.
    if (m_setup.kickOIWatchdog) {
        m_setup.kickOIWatchdog(minutes, id);
        return;
    }
    // An id outside 0 to kCount-1 falls back to slot 0, so both -1 and kCount use slot 0.
    const int slot = id >= 0 && id < TOIWatchdogs::kCount ? id : 0;
    // Kick returning true is a collision; the slot's alarm is then processed like an incoming one.
    if (m_oiWatchdogs.Kick(minutes, slot, UtcNow())) {
        LogDebug(QStringLiteral("OI watchdog collision, id:") + QString::number(slot));
        m_setup.links.alarm.ProcessAlarm(TOIWatchdogs::AlarmMessage(slot));
    }
}

QString TKuvComm::oiOutputs(const QString &line, QTcpSocket *client, bool changedOnly)
{
    const int id = OiLines::OutputListId(line, changedOnly ? TCommand::SyncDb : TCommand::GetDb);
    auto *out = m_data ? m_data->tblOutputs : nullptr;
    // With no outputs table the command is still answered OK, with nothing sent.
    if (!out)
        return OiLines::kOk;
    const QDateTime now = Now();
    const int hour = now.time().hour();
    if (!out->active())
        out->open();
    out->first();
    while (!out->eof()) {
        TOutputsRow row = TOutputsRow::Read(*out);
        // The whole table is walked and only rows of the requested list id are handled.
        if (row.localId != id) {
            out->next();
            continue;
        }
        const int type = row.type;
        // A week-hours output that is on outside its hours is switched off and marked
        // unsynchronized before the changedOnly test, so the same SYNCDB sends the change.
        if (type == kOutputWeekHours && !row.WeekHoursOn(now.date(), hour) && row.state > 0) {
            out->edit();
            out->fieldByName(Tbl::Outputs::State).setValue(0);
            out->fieldByName(Tbl::Outputs::Synchonized).setValue(0);
            out->post();
            row.state = 0;
            row.synchonized = 0;
        }
        // SYNCDB sends only rows not yet synchronized, while GETDB sends every row of the list.
        if (changedOnly && row.synchonized != 0) {
            out->next();
            continue;
        }
        const QString output = OiLines::OutputLine(row.address, type, row.pulseDelay, row.state);
        // Without a client nothing goes over the socket, yet the line is still logged and, for
        // SYNCDB, the row is marked as sent.
        if (client)
            m_ssOI->Send(client, ToWin1252(output) + '\r');
        SendDebugStr(QStringLiteral("Send: ") + output);
        CommLog(QStringLiteral("Send: ") + output);
        // A sent row is marked synchronized, and a pulse output is set back to 0, so each pulse is
        // sent once.
        if (changedOnly) {
            out->edit();
            out->fieldByName(Tbl::Outputs::Synchonized).setValue(1);
            if (type == kOutputPulse)
                out->fieldByName(Tbl::Outputs::State).setValue(0);
            out->post();
        }
        out->next();
    }
    return OiLines::kOk;
}

TTableOf<Tbl::dde> *TKuvComm::ddeTable()
{
    auto *dde = m_data ? m_data->tbCommDde : nullptr;
    if (!dde)
        return nullptr;
    // The settings live in the first row of the table, on which it is left positioned.
    if (!dde->active())
        dde->open();
    dde->first();
    if (dde->eof()) {
        // The missing-row warning is logged once; nothing here resets the flag.
        if (!m_noDdeRowLogged) {
            m_noDdeRowLogged = true;
            CommLog(QStringLiteral("Warning: dde.DB has no row; the open interface settings stay off"));
        }
        return nullptr;
    }
    return dde;
}

std::optional<TDdeRow> TKuvComm::ddeRow()
{
    if (TTableOf<Tbl::dde> *dde = ddeTable())
        return TDdeRow::Read(*dde);
    return std::nullopt;
}

QString TKuvComm::oiSetting(const QString &line, TCommand command, Transport transport)
{
    const auto [key, value] = OiLines::SettingArgs(line, command);
    // The reply stays ERROR when no key matches, a TCP line names a DDE-only key, a boolean is not
    // "0" or "1", or there is no settings row.
    QString reply = OiLines::kError;
    for (const SettingKey &k : kSettingKeys) {
        if (key != QLatin1String(k.key))
            continue;
        if (transport == Transport::Tcp && !k.overTcp)
            break;
        QVariant stored = value;
        if (k.boolean) {
            if (value != QLatin1String("0") && value != QLatin1String("1"))
                break;
            stored = value == QLatin1String("1");
        }
        auto *dde = ddeTable();
        if (!dde)
            break;
        dde->edit();
        dde->fieldByName(k.field).setValue(stored);
        dde->post();
        reply = OiLines::kOk;
        if (transport == Transport::Dde)
            SendDebugStr(QStringLiteral("set ") + key + QStringLiteral(" to: ") + value);
        break;
    }
    // Settings are reloaded even after an ERROR. Over DDE the outside client's link is also closed
    // and opened again, so a new APP or TOPIC takes effect.
    if (transport == Transport::Tcp) {
        LoadDdeSettings();
    } else {
        if (m_externClient && m_externClient->IsOpen())
            m_externClient->CloseLink();
        m_externConnected = false;
        LoadDdeSettings();
        ConnectExternClient();
    }
    return reply;
}

void TKuvComm::oiRegistratie(const QString &line)
{
    const auto [application, topic, item] = OiLines::RegistrationArgs(line);
    // The item is kept even without a client; ALARM replies over DDE are poked to it.
    m_registrationItem = item;
    if (!m_externClient)
        return;
    // A new link is set only when all three parts are given; otherwise the existing link is
    // reopened.
    if (!application.isEmpty() && !topic.isEmpty() && !item.isEmpty())
        m_externClient->SetLink(application, topic);
    if (m_externConnected)
        m_externClient->CloseLink();
    m_externConnected = m_externClient->OpenLink();
}

// ---------------------------------------------------------------------------------------------
// DDE

void TKuvComm::ServExternOpen() { m_servExternOpen = true; }

void TKuvComm::ServExternClose()
{
    // Closing the server conversation also drops both client links, the outside one and the debug
    // one.
    m_servExternOpen = false;
    if (m_externClient && m_externClient->IsOpen())
        m_externClient->CloseLink();
    m_externConnected = false;
    if (m_debugClient && m_debugClient->IsOpen())
        m_debugClient->CloseLink();
    m_debugOpen = false;
}

void TKuvComm::ExternClientConvClose() { m_externConnected = false; }

void TKuvComm::DdeDebugClientClose() { m_debugOpen = false; }

void TKuvComm::ServExternExecuteMacro(const QStringList &macro)
{
    // Only the macro's first line is handled.
    const QString line = macro.value(0);
    SendDebugStr(QStringLiteral("FrmComm Received: ") + line);
    CommLog(QStringLiteral("FrmComm Received: ") + line);
    if (!m_externConnected)
        ConnectExternClient();
    // An answer to an alarm goes out only once its rows are on disk, as over TCP.
    beginBurst();
    QString reply;
    bool answered = true;
    bool toRegistered = false;
    try {
        // A refused burst handles nothing that is answered: its answer is "ERROR", sent again.
        const QString refused = OiLines::kError;
        switch (OiLines::Command(line, Transport::Dde)) {
        case TCommand::Alarm:
            reply = m_burstRefused ? refused : oiAlarm(line);
            toRegistered = true;
            break;
        case TCommand::RcvAlarm: reply = m_burstRefused ? refused : oiRcvAlarm(line); break;
        // Registration lines and unknown commands get no answer.
        case TCommand::Registratie:
            oiRegistratie(line);
            answered = false;
            break;
        case TCommand::Wd: reply = m_burstRefused ? refused : oiWatchdog(line, Transport::Dde); break;
        case TCommand::SetDde:
            reply = m_burstRefused ? refused : oiSetting(line, TCommand::SetDde, Transport::Dde);
            break;
        default: answered = false; break;
        }
    } catch (const std::exception &e) {
        CommLog(QStringLiteral("OI command failed: ") + QString::fromUtf8(e.what()));
        reply = OiLines::kError;
    }
    // A burst that was refused or failed to commit turns any answer into ERROR.
    if (!endBurst() && answered)
        reply = OiLines::kError;
    if (!answered)
        return;
    m_servExternItem = reply;
    if (m_servExternItemComponent)
        m_servExternItemComponent->SetText(reply);
    if (m_externConnected && m_externClient) {
        // An ALARM answer goes to the item given at registration, and any other answer to the
        // settings row's item, which is empty without a row.
        const QString item = toRegistered ? m_registrationItem : [this] {
            const auto dde = ddeRow();
            return dde ? dde->item : QString();
        }();
        m_externClient->PokeData(item, reply);
        SendDebugStr(QStringLiteral("Kuvmeld send: ") + reply);
    }
}

bool TKuvComm::ConnectExternClient()
{
    // When already connected, or without a client, the current state is returned without reading
    // the settings.
    if (m_externConnected || !m_externClient)
        return m_externConnected;
    const auto dde = ddeRow();
    if (!dde)
        return false;
    const QString application = dde->application.trimmed();
    // A blank application name leaves the client unconnected; the topic is used as it stands.
    if (application.isEmpty())
        return false;
    m_externClient->SetLink(application, dde->topic);
    m_externConnected = m_externClient->OpenLink();
    return m_externConnected;
}

bool TKuvComm::PokeExtern(const QString &text)
{
    if (!ConnectExternClient())
        return false;
    const auto dde = ddeRow();
    if (!dde)
        return false;
    return m_externClient->PokeData(dde->item, text);
}

bool TKuvComm::TakesLogbookLine(int kind) const
{
    // A filter of "[]" takes every kind. Otherwise the kind must appear bracketed: "[1][3]" takes
    // kinds 1 and 3 but not 13.
    return m_lbCallback &&
        (m_lbFilter == QLatin1String("[]") ||
         m_lbFilter.contains(QLatin1Char('[') + QString::number(kind) + QLatin1Char(']')));
}

bool TKuvComm::SendLogbookLine(const QString &text, int kind)
{
    return TakesLogbookLine(kind) && SendLogbookLines({{text, kind}});
}

bool TKuvComm::SendLogbookLines(const QList<TLogbookLine> &lines)
{
    QByteArray bytes;
    // The outside client's link is looked at once for the lines (one that is down is tried again
    // with the next ones), not once per line.
    std::optional<bool> toDde;
    std::optional<QString> item;
    for (const TLogbookLine &line : lines) {
        // The link is tried only when a line is taken, so with no taken lines there is no connect
        // attempt and the result is false.
        if (!TakesLogbookLine(line.kind))
            continue;
        if (!toDde) {
            toDde = ConnectExternClient();
            if (*toDde)
                if (const auto dde = ddeRow())
                    item = dde->item;
        }
        if (*toDde) {
            if (item)
                m_externClient->PokeData(*item, line.text);
            SendDebugStr(line.text);
        }
        // Every taken line also goes to all TCP clients, each ending in CR LF, in one buffer.
        bytes += ToWin1252(line.text) + "\r\n";
    }
    if (!bytes.isEmpty())
        broadcastOIBytes(bytes);
    return toDde.value_or(false);
}

void TKuvComm::BroadcastOI(const QString &text) { broadcastOIBytes(ToWin1252(text) + "\r\n"); }

void TKuvComm::broadcastOIBytes(const QByteArray &bytes)
{
    m_ssOI->Broadcast(bytes,
                      [this](QTcpSocket *) { CommLog(QStringLiteral("IP client unreachable for log-messages")); });
}

void TKuvComm::LoadDdeSettings()
{
    // On a read error, or with no row, the callback is off and the filter becomes "[]".
    m_lbCallback = false;
    QString fields;
    try {
        if (const auto dde = ddeRow()) {
            m_lbCallback = dde->lbCallback;
            fields = dde->lbFields;
        }
    } catch (const std::exception &e) {
        CommLog(QStringLiteral("dde.DB: ") + QString::fromUtf8(e.what()));
    }
    QString filter = QStringLiteral("[");
    // Digits are kept and commas or semicolons split the kinds, while other characters are
    // dropped. For example, "1, 3;12" becomes "[1][3][12]".
    for (const QChar c : fields) {
        if (c.isDigit())
            filter += c;
        else if (c == QLatin1Char(',') || c == QLatin1Char(';'))
            filter += QStringLiteral("][");
    }
    m_lbFilter = filter + QLatin1Char(']');
}

void TKuvComm::SendDebugStr(const QString &text)
{
    if (!m_debugClient)
        return;
    // The debug link is opened on demand, to the settings' application with topic DdeDebugServer.
    // If it fails, the next call tries again.
    if (!m_debugOpen) {
        std::optional<TDdeRow> dde;
        try {
            dde = ddeRow();
        } catch (const std::exception &e) {
            CommLog(QStringLiteral("dde.DB cannot be read: ") + QString::fromUtf8(e.what()));
        }
        // When the settings cannot be read or name no application, the text is dropped.
        const QString application = dde ? dde->application.trimmed() : QString();
        if (application.isEmpty())
            return;
        m_debugClient->SetLink(application, QStringLiteral("DdeDebugServer"));
        m_debugOpen = m_debugClient->OpenLink();
    }
    if (m_debugOpen)
        m_debugClient->PokeData(QStringLiteral("DdeDebug"), text);
}
