// The open interface of the hub: the command language over TCP and DDE, the settings of the
// outside client, the logbook lines to the clients and the debug copy of the traffic.
#include "frmComm.h"

#include "Adata.h"
#include "ConvInt.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "OIServerSocket.h"
#include "OutputsRow.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"
#include "logging.h"
#include "tablestore/TBusyWait.h"
#include "text/Win1252.h"

#include <QTcpSocket>

#include <optional>

namespace {

const QString kAlarm = QStringLiteral("[Alarm:");
const QString kRcvAccept = QStringLiteral("[KUV RCVACCEPT ");
const QString kRcvAlarm = QStringLiteral("[KUV RCVALARM ");
const QString kWd = QStringLiteral("[KUV WD ");
const QString kGetDb = QStringLiteral("[KUV GETDB ");
const QString kSyncDb = QStringLiteral("[KUV SYNCDB ");
const QString kSetIp = QStringLiteral("[KUV SETIP ");
const QString kRegistratie = QStringLiteral("[Registratie:");
const QString kSetDde = QStringLiteral("[KUV SETDDE ");
const QString kOK = QStringLiteral("OK");
const QString kNAK = QStringLiteral("NAK");
const QString kERROR = QStringLiteral("ERROR");

// Argument positions, counted from 1 in the line as received.
constexpr int kWdArgPos = 8;
constexpr int kGetDbArgPos = 12;
constexpr int kSyncDbArgPos = 13;
constexpr int kOutputWeekHours = 3;
constexpr int kOutputPulse = 1;

QString without(QString text, const QString &what) { return text.remove(what); }

// From index start to before the first ']' or blank after it (or to the end): the text and where
// it ended (-1 at the end of the line).
QString argumentAt(const QString &line, int start, bool blankEnds, int *endIndex = nullptr)
{
    if (start >= line.size()) {
        if (endIndex)
            *endIndex = -1;
        return QString();
    }
    int end = start + 1;
    while (end < line.size() && line.at(end) != QLatin1Char(']') && !(blankEnds && line.at(end) == QLatin1Char(' ')))
        ++end;
    if (endIndex)
        *endIndex = end < line.size() ? end : -1;
    return line.mid(start, end - start);
}

struct SettingKey {
    const char *key;
    TTableField<Tbl::dde> field;
    bool boolean;
    bool overTcp;
};

const SettingKey kSettingKeys[] = {
    {"APP", Tbl::dde::Application, false, false},   {"TOPIC", Tbl::dde::Topic, false, false},
    {"ITEM", Tbl::dde::Item, false, false},         {"KUVSENDS", Tbl::dde::SendToYours, true, true},
    {"KUVSENDVNR", Tbl::dde::sendVNR, true, true},  {"KUVPROCS", Tbl::dde::ProcesAlarm, true, true},
    {"KUVLOGS", Tbl::dde::LB_Callback, true, true}, {"LBITEMS", Tbl::dde::LB_Fields, false, true},
};

} // namespace

void TKuvComm::setupServer()
{
    m_ssOI->OnClientConnect = [this](QTcpSocket *s) {
        CommLog(QStringLiteral("Connection from: ") + TOIServerSocket::PeerText(s));
    };
    m_ssOI->OnClientError = [this](QTcpSocket *s, int code, int event) {
        CommLog(QStringLiteral("OI Socket error: %1 (ev %2)").arg(code).arg(event));
        if (event == 4 && s)
            s->close();
    };
    m_ssOI->OnBurstBegin = [this] { beginBurst(); };
    m_ssOI->OnBurstEnd = [this] { return endBurst(); };
    m_ssOI->OnLine = [this](QTcpSocket *s, const QString &line) {
        if (m_burstRefused)
            return kNAK;
        QString reply;
        try {
            reply = HandleOICommand(line, s);
        } catch (const std::exception &e) {
            CommLog(QStringLiteral("OI command failed: ") + QString::fromUtf8(e.what()));
            reply = kERROR;
        }
        if (reply.isEmpty() || reply == kERROR || reply == kNAK)
            logRefused(s, line, reply.isEmpty() ? QStringLiteral("unknown") : reply);
        return reply;
    };
    m_ssOI->OnLineTooLong = [this](QTcpSocket *s, int bytes) {
        logRefused(s, QStringLiteral("<%1 bytes>").arg(bytes), QStringLiteral("line too long"));
    };
    m_ssOI->OnLog = [this](const QString &text) { CommLog(text); };
}

TOIAllowList TKuvComm::openInterfaceAllowList()
{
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
    return m_servExternItemComponent ? m_servExternItemComponent->Text() : m_servExternItem;
}

void TKuvComm::logRefused(QTcpSocket *client, const QString &line, const QString &why)
{
    CommLog(QStringLiteral("OI refused (") + why + QStringLiteral(") from ") + TOIServerSocket::PeerText(client) +
            QStringLiteral(": ") + line);
}

void TKuvComm::beginBurst()
{
    m_ownsTransaction = false;
    m_burstRefused = false;
    if (!m_data)
        return;
    TDatabase &db = m_data->Database();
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
        // Handled without the transaction, a line could be stored and yet answered "NAK", or wait
        // once more for the same lock.
        m_burstRefused = true;
        const QString error = QString::fromUtf8(e.what());
        if (error != m_lastBurstError)
            CommLog(QStringLiteral("OI lines refused (NAK), the database is not free: ") + error);
        m_lastBurstError = error;
    }
}

bool TKuvComm::endBurst()
{
    if (m_burstRefused) {
        m_burstRefused = false;
        return false;
    }
    if (!m_ownsTransaction)
        return true;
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
    if (!line.contains(kSyncDb)) {
        SendDebugStr(QStringLiteral("IP Received: ") + line);
        CommLog(QStringLiteral("IP Received: ") + line);
    }
    QString reply;
    if (line.contains(kAlarm)) {
        reply = oiAlarm(line);
    } else if (line.contains(kRcvAccept)) {
        reply = oiAccept(line);
    } else if (line.contains(kRcvAlarm)) {
        reply = oiRcvAlarm(line);
    } else if (line.contains(kWd)) {
        reply = oiWatchdog(line, Transport::Tcp);
    } else if (line.contains(kGetDb)) {
        reply = oiOutputs(line, client, false);
    } else if (line.contains(kSyncDb)) {
        reply = oiOutputs(line, client, true);
    } else if (line.contains(kSetIp)) {
        CommLog(QStringLiteral("SETIP from ") + TOIServerSocket::PeerText(client) + QStringLiteral(": ") + line);
        reply = oiSetting(line, kSetIp, Transport::Tcp);
    } else {
        return QString();
    }
    if (m_data)
        m_data->RefreshOutputs();
    return reply;
}

QString TKuvComm::alarmReply(int result, bool padded)
{
    if (result != 1)
        return kNAK;
    if (!m_lbCallback)
        return kOK;
    const int logNr = m_setup.links.alarm.LastLogNumber();
    return kOK + QLatin1Char(' ') +
        (padded ? QStringLiteral("%1").arg(logNr, 4, 10, QLatin1Char('0')) : QString::number(logNr));
}

QString TKuvComm::oiAlarm(const QString &line)
{
    QString message = line;
    message.replace(kAlarm, QStringLiteral("00,"));
    message.remove(QLatin1Char(']'));
    return alarmReply(m_setup.links.alarm.ProcessAlarm(message), false);
}

QString TKuvComm::oiRcvAlarm(const QString &line)
{
    QString message = without(line, kRcvAlarm);
    message.remove(QLatin1Char(']'));
    return alarmReply(m_setup.links.alarm.ProcessAlarm(message), true);
}

QString TKuvComm::oiAccept(const QString &line)
{
    QString text = without(line, kRcvAccept);
    text.replace(QLatin1Char(']'), QLatin1Char(' '));
    return m_setup.links.alarm.AcceptCall(text) ? kOK : kNAK;
}

QString TKuvComm::oiWatchdog(const QString &line, Transport transport)
{
    int minutes = -1;
    int id = 0;
    if (transport == Transport::Tcp) {
        int end = -1;
        minutes = ConvertToInt(argumentAt(line, kWdArgPos - 1, true, &end).trimmed());
        if (end >= 0 && line.at(end) == QLatin1Char(' '))
            id = ConvertToInt(argumentAt(line, end + 1, false).trimmed());
    } else {
        minutes = ConvertToInt(argumentAt(line, kWdArgPos - 1, false).trimmed());
    }
    if (minutes < 1)
        return kNAK;
    KickOIWatchdog(minutes, id);
    return kOK;
}

void TKuvComm::KickOIWatchdog(int minutes, int id)
{
    if (minutes < 1)
        return;
    // One registry counts the kicks: the alarm form's timers keep it where the engine has them, so
    // a collision raises its alarm once; a hub on its own keeps its own.
    if (m_setup.kickOIWatchdog) {
        m_setup.kickOIWatchdog(minutes, id);
        return;
    }
    const int slot = id >= 0 && id < TOIWatchdogs::kCount ? id : 0;
    if (m_oiWatchdogs.Kick(minutes, slot, UtcNow())) {
        LogDebug(QStringLiteral("OI watchdog collision, id:") + QString::number(slot));
        m_setup.links.alarm.ProcessAlarm(TOIWatchdogs::AlarmMessage(slot));
    }
}

QString TKuvComm::oiOutputs(const QString &line, QTcpSocket *client, bool changedOnly)
{
    const int id = ConvertToInt(argumentAt(line, (changedOnly ? kSyncDbArgPos : kGetDbArgPos) - 1, true).trimmed());
    auto *out = m_data ? m_data->tblOutputs : nullptr;
    if (!out)
        return kOK;
    const QDateTime now = Now();
    const int hour = now.time().hour();
    if (!out->active())
        out->open();
    out->first();
    while (!out->eof()) {
        TOutputsRow row = TOutputsRow::Read(*out);
        if (row.localId != id) {
            out->next();
            continue;
        }
        const int type = row.type;
        if (type == kOutputWeekHours && !row.WeekHoursOn(now.date(), hour) && row.state > 0) {
            out->edit();
            out->fieldByName(Tbl::Outputs::State).setValue(0);
            out->fieldByName(Tbl::Outputs::Synchonized).setValue(0);
            out->post();
            row.state = 0;
            row.synchonized = 0;
        }
        if (changedOnly && row.synchonized != 0) {
            out->next();
            continue;
        }
        const QString output = QStringLiteral("[KUV OUTPUT ") + row.address + QLatin1Char(',') + QString::number(type) +
            QLatin1Char(',') + QString::number(row.pulseDelay) + QLatin1Char(',') + QString::number(row.state) +
            QLatin1Char(']');
        if (client)
            m_ssOI->Send(client, ToWin1252(output) + '\r');
        SendDebugStr(QStringLiteral("Send: ") + output);
        CommLog(QStringLiteral("Send: ") + output);
        if (changedOnly) {
            out->edit();
            out->fieldByName(Tbl::Outputs::Synchonized).setValue(1);
            if (type == kOutputPulse)
                out->fieldByName(Tbl::Outputs::State).setValue(0);
            out->post();
        }
        out->next();
    }
    return kOK;
}

TTableOf<Tbl::dde> *TKuvComm::ddeTable()
{
    auto *dde = m_data ? m_data->tbCommDde : nullptr;
    if (!dde)
        return nullptr;
    if (!dde->active())
        dde->open();
    dde->first();
    if (dde->eof()) {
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

QString TKuvComm::oiSetting(const QString &line, const QString &keyword, Transport transport)
{
    QString rest = without(line, keyword);
    rest.remove(QLatin1Char(']'));
    const int blank = rest.indexOf(QLatin1Char(' '));
    const QString key = (blank < 0 ? rest : rest.left(blank)).trimmed().toUpper();
    const QString value = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
    QString reply = kERROR;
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
        reply = kOK;
        if (transport == Transport::Dde)
            SendDebugStr(QStringLiteral("set ") + key + QStringLiteral(" to: ") + value);
        break;
    }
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
    QString rest = without(line, kRegistratie);
    rest.remove(QLatin1Char(']'));
    const QStringList parts = rest.split(QLatin1Char(','));
    const QString application = parts.value(0);
    const QString topic = parts.value(1);
    const QString item = parts.value(2);
    m_registrationItem = item;
    if (!m_externClient)
        return;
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
        // A refused burst handles nothing that is answered: its answer is "NAK" below.
        if (line.contains(kAlarm)) {
            reply = m_burstRefused ? kNAK : oiAlarm(line);
            toRegistered = true;
        } else if (line.contains(kRcvAlarm)) {
            reply = m_burstRefused ? kNAK : oiRcvAlarm(line);
        } else if (line.contains(kRegistratie)) {
            oiRegistratie(line);
            answered = false;
        } else if (line.contains(kWd)) {
            reply = m_burstRefused ? kNAK : oiWatchdog(line, Transport::Dde);
        } else if (line.contains(kSetDde)) {
            reply = m_burstRefused ? kNAK : oiSetting(line, kSetDde, Transport::Dde);
        } else {
            answered = false;
        }
    } catch (const std::exception &e) {
        CommLog(QStringLiteral("OI command failed: ") + QString::fromUtf8(e.what()));
        reply = kERROR;
    }
    if (!endBurst() && answered)
        reply = kNAK;
    if (!answered)
        return;
    m_servExternItem = reply;
    if (m_servExternItemComponent)
        m_servExternItemComponent->SetText(reply);
    if (m_externConnected && m_externClient) {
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
    if (m_externConnected || !m_externClient)
        return m_externConnected;
    const auto dde = ddeRow();
    if (!dde)
        return false;
    const QString application = dde->application.trimmed();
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
    if (!m_debugOpen) {
        std::optional<TDdeRow> dde;
        try {
            dde = ddeRow();
        } catch (const std::exception &e) {
            CommLog(QStringLiteral("dde.DB cannot be read: ") + QString::fromUtf8(e.what()));
        }
        const QString application = dde ? dde->application.trimmed() : QString();
        if (application.isEmpty())
            return;
        m_debugClient->SetLink(application, QStringLiteral("DdeDebugServer"));
        m_debugOpen = m_debugClient->OpenLink();
    }
    if (m_debugOpen)
        m_debugClient->PokeData(QStringLiteral("DdeDebug"), text);
}
