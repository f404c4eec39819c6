#include "NdStateMachine.h"

#include "KuvClock.h"
#include "KuvTables.h"
#include "OiLines.h"
#include "tablestore/TableStore.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int kBaudRate = 9600;

constexpr qint64 kStartMs = 1000;
constexpr qint64 kSearchReplyMs = 500;
constexpr qint64 kNameReplyMs = 1000;
constexpr qint64 kPollReplyMs = 1500;
constexpr qint64 kScanReplyMs = 100;
constexpr qint64 kScanPauseMs = 100;
constexpr qint64 kAddressReplyMs = 3000;
constexpr qint64 kRoundPauseMs = 200;
constexpr qint64 kWatchdogSeconds = 60;
// A row made for a module holds this Data until a reading is taken ("never read").
constexpr int kNeverRead = 256;
constexpr int kConfigurationLength = 9; // "!AATTCCFF"

// The fields the machine itself keeps up to date in a module row while it runs; what it could
// not store of them waits in memory. Address, location code and model are the user's and the
// search's, never kept.
const TTableField<Tbl::ND_Mod> kRunFields[] = {Tbl::ND_Mod::Error, Tbl::ND_Mod::ND,     Tbl::ND_Mod::LND,
                                               Tbl::ND_Mod::C,     Tbl::ND_Mod::Data,   Tbl::ND_Mod::Values,
                                               Tbl::ND_Mod::LDD,   Tbl::ND_Mod::Repeat, Tbl::ND_Mod::LastData};

bool IsAnswer(const QByteArray &reply) { return reply.startsWith('!') || reply.startsWith('>'); }

QByteArray WithoutCr(const QByteArray &reply) { return reply.endsWith('\r') ? reply.chopped(1) : reply; }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool AllOf(const QByteArray &text, bool (*test)(char))
{
    return std::all_of(text.cbegin(), text.cend(), [test](char c) { return test(c); });
}

bool IsAnalogChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ' '; }

// A field of the row as the machine compares it: an empty one is 0.
int IntOf(const std::optional<int> &v) { return v.value_or(0); }
int IntOf(const std::optional<qint64> &v) { return int(v.value_or(0)); }

std::optional<qint64> KeptInteger(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

// What was kept of a row that the store refused, over the row's stored values.
void Overlay(TNdModRow &row, const QHash<QString, QVariant> &kept)
{
    using M = Tbl::ND_Mod;
    const auto take = [&kept](const TTableField<M> &field, auto apply) {
        if (const auto it = kept.constFind(field.Name()); it != kept.cend())
            apply(it.value());
    };
    take(M::Error,
         [&row](const QVariant &v) { row.error = v.isNull() ? std::nullopt : std::optional<int>(v.toInt()); });
    take(M::ND, [&row](const QVariant &v) { row.nd = KeptInteger(v); });
    take(M::LND, [&row](const QVariant &v) { row.lnd = KeptInteger(v); });
    take(M::C, [&row](const QVariant &v) { row.c = KeptInteger(v); });
    take(M::Data, [&row](const QVariant &v) { row.data = KeptInteger(v); });
    take(M::Values, [&row](const QVariant &v) { row.values = v.toString(); });
    take(M::LDD, [&row](const QVariant &v) { row.ldd = KeptInteger(v); });
    take(M::Repeat, [&row](const QVariant &v) { row.repeat = KeptInteger(v); });
    take(M::LastData, [&row](const QVariant &v) { row.lastData = KeptInteger(v); });
}

} // namespace

// The configuration answer "!AATTCCFF" of the module at that address, and nothing else: an answer
// of another command or another module that came late is never taken for it.
bool TNdStateMachine::IsConfigurationOf(const QByteArray &reply, int address)
{
    const QByteArray text = WithoutCr(reply);
    return text.size() == kConfigurationLength && text.startsWith('!') && AllOf(text.mid(1), IsHex) &&
        text.mid(1, 2).toUpper() == Hex2(address);
}

// A reading in the form the polled module's model answers in: hexadecimal data for a digital
// module, signed decimal values for the analog one. Answers of the other form (a late answer of
// another module) are no reading of this one.
bool TNdStateMachine::IsReadingOf(const QByteArray &reply, int model)
{
    if (!IsAnswer(reply))
        return false;
    const QByteArray data = WithoutCr(reply).mid(1);
    switch (model) {
    case TInputEvaluation::kAnalogModel: return !data.isEmpty() && AllOf(data, IsAnalogChar);
    case TInputEvaluation::kModel6052:
    case TInputEvaluation::kModel6053: return !data.isEmpty() && AllOf(data, IsHex);
    default: return true; // a model without inputs: any answer says it is there
    }
}

TNdStateMachine::TNdStateMachine(INetworkHost &host) : TModuleMachine(host), m_evaluation(host)
{
    QObject::connect(&m_comm, &TDcomm2::PortEvent, [this](int port) {
        if (port == m_port)
            m_host.WakeNetwork();
    });
}

TNdStateMachine::~TNdStateMachine() = default;

void TNdStateMachine::Restart(int state)
{
    m_state = state;
    Stamp();
}

bool TNdStateMachine::PortOpen() const { return m_port > 0 && m_comm.IsOpen(m_port); }

bool TNdStateMachine::OpenPort()
{
    if (m_port > 0)
        m_comm.CloseComPort(m_port);
    m_port = PortNumber();
    const bool open = m_comm.OpenComPort(m_port, kBaudRate, TDcomm2::Parity::None, 8, 1);
    m_host.SetStatusPanel(0,
                          (open ? QStringLiteral("Opened port: com") : QStringLiteral("Error opening port: com")) +
                              QString::number(m_port));
    return open;
}

void TNdStateMachine::ClosePort()
{
    if (m_port > 0)
        m_comm.CloseComPort(m_port);
}

void TNdStateMachine::SetDtr(bool on) { m_comm.SetComDtr(m_port, on); }

void TNdStateMachine::Step()
{
    if (!PortOpen() && m_state != kPortError) {
        m_host.SetStatusPanel(1, QStringLiteral("Comport error"));
        m_host.Log(QStringLiteral("Error opening port: com") + QString::number(PortNumber()));
        if (!m_watchdogStamp.isValid())
            SendWatchdog();
        m_state = kPortError;
        return;
    }
    RunGuarded([this] { RunState(); });
}

void TNdStateMachine::RunState()
{
    switch (m_state) {
    case kInit: Init(); break;
    case kStart: Start(); break;
    case kSearchStart: SearchStart(); break;
    case kSearchSend: SearchSend(); break;
    case kSearchRead: SearchRead(); break;
    case kNameSend: NameSend(); break;
    case kNameRead: NameRead(); break;
    case kSearchNext: SearchNext(); break;
    case kIdle: Idle(); break;
    case kPollSend: PollSend(); break;
    case kPollRead: PollRead(); break;
    case kEvaluate: Evaluate(); break;
    case kNextModule: NextModule(); break;
    case kScanStart:
        m_scanAddress = 0;
        m_state = kScanSend;
        break;
    case kScanSend: ScanSend(); break;
    case kScanRead: ScanRead(); break;
    case kScanNext:
        if (After(kScanPauseMs)) {
            ++m_scanAddress;
            m_state = kScanSend;
        }
        break;
    case kNewAddress: NewAddress(); break;
    case kAddressSend: AddressSend(); break;
    case kAddressRead: AddressRead(); break;
    case kPause:
        Stamp();
        m_state = kPauseWait;
        break;
    case kPauseWait: PauseWait(); break;
    case kReportStart:
        m_inputIndex = 0;
        m_state = kReport;
        break;
    case kReport: Report(); break;
    case kLogSize:
        m_host.RotateLogIfLarge();
        m_state = kIdle;
        break;
    case kHold:
        if (m_host.SearchRequested())
            m_state = kSearchStart;
        break;
    case kStopped:
        m_comm.SetComDtr(m_port, false);
        m_host.SetStatusPanel(1, QStringLiteral("Not active"));
        break;
    case kPortError:
        if (PortOpen())
            m_state = kInit;
        break;
    default:
        m_host.Log(QStringLiteral("Panic: State %1 not implemented").arg(m_state));
        m_state = kStopped;
        break;
    }
}

// ---- time and wire -------------------------------------------------------------------------

void TNdStateMachine::Stamp() { m_stamp = UtcNow(); }

bool TNdStateMachine::After(qint64 ms) const { return Remaining(ms) == 0; }

int TNdStateMachine::Remaining(qint64 ms) const
{
    const QDateTime now = UtcNow();
    // A stamp in the future (the clock was set back) counts as long past: no wait stalls.
    if (!m_stamp.isValid() || m_stamp > now)
        return 0;
    return int(std::clamp<qint64>(ms - m_stamp.msecsTo(now), 0, ms));
}

int TNdStateMachine::ReplyDue(qint64 ms) const { return m_comm.Waiting(m_port) ? 0 : Remaining(ms); }

int TNdStateMachine::NextDueMs() const
{
    switch (m_state) {
    case kStart: return Remaining(kStartMs);
    case kSearchRead: return ReplyDue(kSearchReplyMs);
    case kNameRead: return ReplyDue(kNameReplyMs);
    case kPollRead: return ReplyDue(kPollReplyMs);
    case kScanRead: return ReplyDue(kScanReplyMs);
    case kAddressRead: return ReplyDue(kAddressReplyMs);
    case kScanNext: return Remaining(kScanPauseMs);
    case kPollSend: return SettleRemaining();
    case kPauseWait: return Remaining(kRoundPauseMs);
    // A search request or the end of hold mode wakes the machine; the port's return is the
    // network task's to try.
    case kHold:
    case kStopped:
    case kPortError: return kUntilWoken;
    default: return 0;
    }
}

QByteArray TNdStateMachine::Hex2(int value)
{
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

int TNdStateMachine::MaxSearch() const
{
    bool ok = false;
    const int max = m_host.MaxSearchText().trimmed().toInt(&ok);
    return ok ? max : 10;
}

void TNdStateMachine::SendModuleCommand(const QByteArray &text)
{
    m_host.Monitor(QStringLiteral("S (%1): %2").arg(m_state).arg(QString::fromLatin1(text)));
    m_comm.WriteComString(m_port, text + '\r');
}

QByteArray TNdStateMachine::ReadModuleReply()
{
    const QByteArray reply = m_comm.ReadComLine(m_port);
    if (!reply.isEmpty())
        m_host.Monitor(QStringLiteral("R (%1): %2").arg(m_state).arg(QString::fromLatin1(WithoutCr(reply))));
    return reply;
}

void TNdStateMachine::IllResponse(int next)
{
    m_host.SetStatusPanel(1, QStringLiteral("ill response from module"));
    Unanswered();
    m_state = next;
}

void TNdStateMachine::Unanswered() { m_settleFrom = UtcNow(); }

int TNdStateMachine::SettleRemaining() const
{
    if (!m_settleFrom.isValid())
        return 0;
    const QDateTime lastInput = m_comm.LastInput(m_port);
    const QDateTime from = lastInput.isValid() && lastInput > m_settleFrom ? lastInput : m_settleFrom;
    const QDateTime now = UtcNow();
    // A moment in the future (the clock was set back) counts as long past: no wait stalls.
    if (from > now)
        return 0;
    return int(std::clamp<qint64>(kSettleMs - from.msecsTo(now), 0, kSettleMs));
}

void TNdStateMachine::SendWatchdog()
{
    m_host.SendLine(m_host.WatchdogLine());
    m_watchdogStamp = UtcNow();
}

void TNdStateMachine::SendAlarm(const QString &message, const QString &logText)
{
    m_host.SendLine(message);
    m_host.LogPlain(logText + message);
}

// ---- module rows ---------------------------------------------------------------------------

bool TNdStateMachine::FindModule(int address) { return Modules().findKey({address}); }

const QHash<QString, QVariant> *TNdStateMachine::Unsaved()
{
    if (m_unsaved.isEmpty())
        return nullptr;
    auto &t = Modules();
    if (t.eof() && t.bof())
        return nullptr;
    const auto it = m_unsaved.constFind(t.fieldByName(Tbl::ND_Mod::Address).asInteger());
    return it == m_unsaved.constEnd() ? nullptr : &it.value();
}

// A row in edit holds what was kept (its edit began with it); a row browsed is read through it.
TNdModRow TNdStateMachine::Row()
{
    auto &t = Modules();
    TNdModRow row = TNdModRow::Read(t);
    if (t.state() == DataSetState::Browse)
        if (const QHash<QString, QVariant> *kept = Unsaved())
            Overlay(row, *kept);
    return row;
}

// The row's address is never kept: what is stored is what it is.
bool TNdStateMachine::AddressEmpty() { return Modules().fieldByName(Tbl::ND_Mod::Address).isNull(); }

void TNdStateMachine::SetField(const TTableField<Tbl::ND_Mod> &field, const QVariant &value)
{
    auto &t = Modules();
    if (t.state() == DataSetState::Browse) {
        const QHash<QString, QVariant> kept = Unsaved() ? *Unsaved() : QHash<QString, QVariant>();
        t.edit();
        for (const TTableField<Tbl::ND_Mod> &kf : kRunFields)
            if (const auto it = kept.constFind(kf.Name()); it != kept.cend())
                t.setValue(kf, it.value());
    }
    t.setValue(field, value);
}

bool TNdStateMachine::PostRow()
{
    auto &t = Modules();
    if (t.state() == DataSetState::Browse) {
        // Nothing new of this row, but what an earlier post could not store is stored now.
        if (!Unsaved())
            return true;
        const std::optional<int> error = Row().error;
        SetField(Tbl::ND_Mod::Error, error ? QVariant(*error) : QVariant());
    }
    const int address = t.fieldByName(Tbl::ND_Mod::Address).asInteger();
    const bool posted = PostOrKeep([&] {
        QHash<QString, QVariant> &kept = m_unsaved[address];
        for (const TTableField<Tbl::ND_Mod> &field : kRunFields)
            kept.insert(field.Name(), t.fieldByName(field).value());
    });
    if (posted)
        m_unsaved.remove(address);
    return posted;
}

// Data 256 of a row made for a module (by the search, the demo, a new site) says "never read", and
// holds no input of it: of a 6053 it would be input 9 in alarm. Until a reading has gone through
// the debounce, the inputs are those of a module at rest, the value the debounce starts from. Only
// a row that nothing has been read into is taken so (its raw values, steady count and masks all 0).
void TNdStateMachine::ForgetNeverRead()
{
    const TNdModRow row = Row();
    if (IntOf(row.data) != kNeverRead)
        return;
    for (const std::optional<qint64> *field : {&row.nd, &row.lnd, &row.c, &row.ldd, &row.lastData})
        if (IntOf(*field) != 0)
            return;
    SetField(Tbl::ND_Mod::Data, 0);
}

bool TNdStateMachine::CreateModuleRow(int address)
{
    auto &t = Modules();
    if (LocationCodeInUse(address)) {
        // Its row cannot be made (the location code is the table's key), and a module without a
        // row would be polled under another module's row or not at all: say so where it is seen.
        m_host.ReportAddressClash(
            address,
            QStringLiteral("New module at address %1: location code %1 is in use by another module, "
                           "module not added")
                .arg(address));
        return false;
    }
    t.insert();
    t.setValue(Tbl::ND_Mod::Address, address);
    t.setValue(Tbl::ND_Mod::Locationcode, address);
    t.setValue(Tbl::ND_Mod::Data, kNeverRead);
    for (const TTableField<Tbl::ND_Mod> &field : {Tbl::ND_Mod::Error, Tbl::ND_Mod::LastData, Tbl::ND_Mod::ND,
                                                  Tbl::ND_Mod::LND, Tbl::ND_Mod::C, Tbl::ND_Mod::LDD})
        t.setValue(field, 0);
    t.post();
    return true;
}

void TNdStateMachine::FirstModule() { Modules().first(); }

// ---- states --------------------------------------------------------------------------------

void TNdStateMachine::Init()
{
    m_comm.SetComDtr(m_port, true);
    Modules();
    m_comm.ResetLineBuffer();
    m_idleCount = 0;
    m_host.SetStatusPanel(1, QStringLiteral("Init"));
    Stamp();
    m_watchdogStamp = QDateTime();
    m_state = kStart;
}

void TNdStateMachine::Start()
{
    if (!After(kStartMs))
        return;
    Stamp();
    FirstModule();
    m_state = m_host.SearchRequested() ? kSearchStart : Modules().eof() ? kScanStart : kIdle;
}

void TNdStateMachine::SearchStart()
{
    m_host.SetSearchEnabled(false);
    m_searchAddress = 0;
    m_state = kSearchSend;
}

void TNdStateMachine::SearchSend()
{
    m_comm.ResetLineBuffer();
    SendModuleCommand('$' + Hex2(m_searchAddress) + '2');
    Stamp();
    m_state = kSearchRead;
}

void TNdStateMachine::SearchRead()
{
    const QByteArray reply = ReadModuleReply();
    if (reply.isEmpty()) {
        if (After(kSearchReplyMs)) {
            Unanswered();
            m_state = kSearchNext;
        }
        return;
    }
    if (!reply.startsWith('!')) {
        IllResponse(kSearchNext);
        return;
    }
    if (!IsConfigurationOf(reply, m_searchAddress))
        return; // another command's or another module's answer, late: read on until the time is up
    if (m_searchAddress <= 1) {
        m_moduleAddress = m_searchAddress;
        m_typeCode = reply.mid(3, 2);
        m_state = kNewAddress;
        return;
    }
    if (!FindModule(m_searchAddress) && !CreateModuleRow(m_searchAddress)) {
        m_state = kSearchNext;
        return;
    }
    m_state = kNameSend;
}

void TNdStateMachine::NameSend()
{
    m_comm.ResetLineBuffer();
    SendModuleCommand('$' + Hex2(m_searchAddress) + 'M');
    Stamp();
    m_state = kNameRead;
}

void TNdStateMachine::NameRead()
{
    const QByteArray reply = ReadModuleReply();
    if (reply.isEmpty()) {
        if (After(kNameReplyMs)) {
            Unanswered();
            m_state = kSearchNext;
        }
        return;
    }
    if (!reply.startsWith('!')) {
        IllResponse(kSearchNext);
        return;
    }
    if (reply.mid(1, 2).toUpper() != Hex2(m_searchAddress))
        return; // not this module's name: read on until the time is up
    bool ok = false;
    int model = reply.mid(3, 4).toInt(&ok);
    if (!ok)
        model = 0;
    // The row of the module that answered, never whichever row the cursor happens to stand on.
    if (FindModule(m_searchAddress)) {
        SetField(Tbl::ND_Mod::Model, model);
        // A new row's Data 256 only marks "never read"; once the row has a model its inputs are
        // derived from Data, where 256 would be input 9 of a 6053 in alarm before any reading.
        SetField(Tbl::ND_Mod::Data, 0);
        Modules().post();
    }
    m_state = m_host.SearchRequested() ? kSearchNext : kPause;
}

void TNdStateMachine::SearchNext()
{
    ++m_searchAddress;
    if (m_searchAddress > MaxSearch()) {
        m_host.SetSearchEnabled(true);
        m_host.EndSearch();
        m_state = kStart;
        return;
    }
    m_host.SetStatusPanel(1, QStringLiteral("Search Adress [%1]").arg(m_searchAddress));
    m_state = kSearchSend;
}

void TNdStateMachine::Idle()
{
    ++m_idleCount;
    if (m_idleCount == kIdleRoundsToLogCheck) {
        m_state = kLogSize;
        return;
    }
    m_host.SetStatusPanel(1, QStringLiteral("Idle"));
    FirstModule();
    m_state = Modules().eof() ? kScanStart : kPollSend;
}

void TNdStateMachine::PollSend()
{
    const QDateTime now = UtcNow();
    if (!m_watchdogStamp.isValid() || m_watchdogStamp > now || m_watchdogStamp.secsTo(now) >= kWatchdogSeconds) {
        SendWatchdog();
        return;
    }
    // A poll's answer carries no address: after a command that went unanswered the bus must have
    // been quiet for a while, so that a late answer to it is thrown away and never taken for this
    // module's reading.
    if (SettleRemaining() > 0)
        return;
    m_settleFrom = QDateTime();
    m_comm.ResetLineBuffer();
    const TNdModRow row = Row();
    const QByteArray address = Hex2(row.address);
    SendModuleCommand(IntOf(row.model) == TInputEvaluation::kAnalogModel ? '#' + address + 'A' : '$' + address + '6');
    Stamp();
    m_state = kPollRead;
}

void TNdStateMachine::PollRead()
{
    const QByteArray reply = ReadModuleReply();
    if (reply.isEmpty()) {
        if (!After(kPollReplyMs)) {
            if (m_host.SearchRequested())
                m_state = kSearchStart;
            return;
        }
        MissedPoll();
        return;
    }
    const int model = IntOf(Row().model);
    if (!IsReadingOf(reply, model))
        return; // not an answer of this module: read on until the time is up
    if (model == TInputEvaluation::kAnalogModel)
        AnalogAnswer(reply);
    else
        DigitalAnswer(reply);
}

void TNdStateMachine::MissedPoll()
{
    Unanswered();
    auto &t = Modules();
    const TNdModRow row = Row();
    const bool anonymous = AddressEmpty() && !row.model;
    if (IntOf(row.error) >= kFailedPolls) {
        if (m_host.RemoveFailingModules()) {
            const int address = row.address;
            t.deleteRecord();
            m_unsaved.remove(address);
            DeleteInputs(address);
            m_host.RefreshModuleViews();
            FirstModule();
            m_state = t.eof() ? kPause : kPollSend;
            return;
        }
        if (anonymous)
            t.deleteRecord();
        else
            PostRow(); // what was counted while the store refused it, once it takes it
        m_state = kEvaluate;
        return;
    }
    const int errors = anonymous ? kFailedPolls : IntOf(row.error) + 1;
    ForgetNeverRead();
    SetField(Tbl::ND_Mod::Error, errors);
    PostRow();
    // The address and location code are the user's: the machine's writes leave them as read.
    if (row.address > 0 && errors >= kFailedPolls)
        SendAlarm(
            OiLines::FieldAlarmLine({QString::number(row.locationcode), QStringLiteral("99"), QStringLiteral("A")}),
            QStringLiteral("Send IP SysteemAlarm "));
    m_state = kEvaluate;
}

void TNdStateMachine::DigitalAnswer(const QByteArray &reply)
{
    const int model = IntOf(Row().model);
    bool ok = true;
    int value = 0;
    if (model == TInputEvaluation::kModel6052)
        value = reply.mid(1, 2).toInt(&ok, 16);
    else if (model == TInputEvaluation::kModel6053)
        value = ~reply.mid(1, 4).toInt(&ok, 16) & 0xFFFF;
    if (!ok || value > 0xFFFF)
        return; // data that is not hexadecimal is no reading: never taken as "every input active"
    auto &t = Modules();
    ForgetNeverRead();
    // Read after the never-read mark is gone; of what is written below only Data is read again,
    // and that as written.
    const TNdModRow row = Row();
    if (!row.nd || IntOf(row.nd) != value)
        SetField(Tbl::ND_Mod::ND, value);
    const int nd = value;
    const int lnd = IntOf(row.lnd);
    const int c = IntOf(row.c);
    int data = IntOf(row.data);
    if (nd == lnd && c > 0)
        SetField(Tbl::ND_Mod::C, c - 1);
    else if (nd == lnd) {
        if (data != nd)
            SetField(Tbl::ND_Mod::Data, nd);
        data = nd;
    } else {
        SetField(Tbl::ND_Mod::LND, nd);
        SetField(Tbl::ND_Mod::C, m_host.SteadyCounter());
    }
    if (data != IntOf(row.lastData) || IntOf(row.error) != 0)
        SetField(Tbl::ND_Mod::Error, 0);
    if (t.state() != DataSetState::Browse || Unsaved())
        PostRow();
    else
        PostModule();
    m_state = kEvaluate;
}

void TNdStateMachine::AnalogAnswer(const QByteArray &reply)
{
    const QString line = QString::fromLatin1(WithoutCr(reply));
    const TNdModRow row = Row();
    if (row.values != line || IntOf(row.error) != 0) {
        SetField(Tbl::ND_Mod::Error, 0);
        SetField(Tbl::ND_Mod::Values, line);
        PostRow();
    } else if (Unsaved()) {
        PostRow();
    } else {
        PostModule(); // the ring buffer samples on its own clock, changed answer or not
    }
    m_state = kEvaluate;
}

void TNdStateMachine::Evaluate()
{
    auto &t = Modules();
    if (t.eof() && t.bof()) {
        m_state = kNextModule;
        return;
    }
    const TNdModRow row = Row();
    if (AddressEmpty() || !row.model) {
        m_state = kNextModule;
        return;
    }
    const int ldd = IntOf(row.ldd);
    const int lastData = IntOf(row.lastData);
    quint32 repeat = 0;
    quint32 mask = 0;
    try {
        mask = m_evaluation.EvaluateInputs(row.address, *row.model, repeat);
    } catch (const EDBEngineError &e) {
        if (!IsStoreFailure(e))
            throw;
        // The input rows cannot take this evaluation's changes: the module keeps its masks as they
        // are, what is still to be reported of them is reported, and the next round tries again.
        StoreFailed(Tbl::ND_Input::Table.FileName(), e.message());
        m_state = ldd != lastData ? kReportStart : kNextModule;
        return;
    }
    const bool changed = qint64(mask) != ldd || qint64(repeat) != IntOf(row.repeat);
    if (changed) {
        SetField(Tbl::ND_Mod::LDD, qint64(mask));
        SetField(Tbl::ND_Mod::Repeat, qint64(repeat));
        PostRow();
    }
    // A report cut short (the program stopped between storing the mask and reporting it) is
    // made now, rather than lost until the input changes again.
    // Unchanged, the masks are as read.
    m_state = changed || ldd != lastData ? kReportStart : kNextModule;
}

void TNdStateMachine::NextModule()
{
    auto &t = Modules();
    t.next();
    m_state = t.eof() ? kScanStart : kPollSend;
}

void TNdStateMachine::ScanSend()
{
    m_comm.ResetLineBuffer();
    SendModuleCommand('$' + Hex2(m_scanAddress) + '2');
    Stamp();
    m_state = kScanRead;
}

void TNdStateMachine::ScanRead()
{
    const QByteArray reply = ReadModuleReply();
    if (reply.isEmpty()) {
        if (!After(kScanReplyMs))
            return;
        Unanswered();
        if (m_scanAddress >= 1) {
            m_state = kPause;
            return;
        }
        Stamp();
        m_state = kScanNext;
        return;
    }
    if (!reply.startsWith('!')) {
        IllResponse(kPause);
        return;
    }
    // Only a new module at the scanned address counts; anything else is a late answer of another
    // command (a poll's "!FFFF00" is no module at FF).
    if (!IsConfigurationOf(reply, m_scanAddress))
        return;
    m_moduleAddress = m_scanAddress;
    m_typeCode = reply.mid(3, 2);
    m_state = kNewAddress;
}

void TNdStateMachine::NewAddress()
{
    auto &t = Modules();
    m_newAddress = kFirstNewAddress;
    bool found = false;
    for (t.first(); !t.eof(); t.next()) {
        const int address = Row().address;
        if (address == m_moduleAddress) {
            found = true;
            break;
        }
        if (address >= m_newAddress)
            m_newAddress = address + 1;
    }
    if (!found) {
        // Past the location codes in use as well: the new module's row takes its address as its
        // location code, and the table keys its rows by location code.
        while (m_newAddress < 255 && LocationCodeInUse(m_newAddress) && !FindModule(m_newAddress))
            ++m_newAddress;
        if (!CreateModuleRow(m_newAddress)) {
            m_state = kPause;
            return;
        }
    }
    m_state = kAddressSend;
}

void TNdStateMachine::AddressSend()
{
    m_comm.ResetLineBuffer();
    SendModuleCommand('%' + Hex2(m_moduleAddress) + Hex2(m_newAddress) + m_typeCode + "0600");
    Stamp();
    m_state = kAddressRead;
}

void TNdStateMachine::AddressRead()
{
    const QByteArray reply = ReadModuleReply();
    if (reply.isEmpty()) {
        if (After(kAddressReplyMs)) {
            Unanswered();
            m_state = kPause;
        }
        return;
    }
    if (reply != '!' + Hex2(m_newAddress) + '\r') {
        IllResponse(kPause);
        return;
    }
    m_searchAddress = m_newAddress;
    m_state = kNameSend;
}

void TNdStateMachine::PauseWait()
{
    if (m_host.SearchRequested())
        m_state = kSearchStart;
    else if (m_host.EditSettings())
        m_state = kHold;
    else if (After(kRoundPauseMs))
        m_state = kIdle;
}

void TNdStateMachine::Report()
{
    const quint32 bit = 1u << m_inputIndex;
    const TNdModRow row = Row();
    const quint32 lastData = quint32(IntOf(row.lastData));
    const quint32 alarms = quint32(IntOf(row.ldd));
    const quint32 repeat = quint32(IntOf(row.repeat));
    const auto line = [this, &row](const char *state) {
        return OiLines::FieldAlarmLine(
            {QString::number(row.locationcode), QString::number(m_inputIndex + 1), QLatin1String(state)});
    };
    if ((!(lastData & bit) && (alarms & bit)) || ((repeat & bit) && (alarms & bit)))
        SendAlarm(line("A"), QStringLiteral("SendIP Alarm"));
    else if ((lastData & bit) && !(alarms & bit))
        SendAlarm(line("R"), QStringLiteral("SendIP rust "));
    ++m_inputIndex;
    if (m_inputIndex < (IntOf(row.model) == TInputEvaluation::kModel6052 ? 8 : 16))
        return;
    SetField(Tbl::ND_Mod::LastData, qint64(alarms));
    SetField(Tbl::ND_Mod::Repeat, 0);
    PostRow();
    m_state = kNextModule;
}
