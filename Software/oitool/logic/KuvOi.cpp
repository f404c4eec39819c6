#include "KuvOi.h"

#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "OiLines.h"
#include "SocketMachine.h"
#include "Tvx_Ini.h"
#include "clock/HandleMessages.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"
#include "settings/PlatformConfig.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QTcpSocket>

namespace {

const QString kIpSection = QStringLiteral("IP");
const QString kOIPort = QStringLiteral("OIPort");

} // namespace

TKuvOi::TKuvOi(QObject *parent) : QObject(parent)
{
    DdeClientKuvMeldConv = new TDdeClientConv(this);
    DdeClientKuvMeldConv->SetConnectMode(TDataMode::ddeManual);
    connect(DdeClientKuvMeldConv, &TDdeClientConv::Close, this, [this] { m_clientLinked = false; });

    TestServer = new TDdeServerConv(kTestServer, this);
    DdeResult = new TDdeServerItem(TestServer, kDdeResult, this);
    connect(TestServer, &TDdeServerConv::Open, this, [this] { m_testOpen = true; });
    connect(TestServer, &TDdeServerConv::Close, this, &TKuvOi::TestServerClosed);
    connect(DdeResult, &TDdeServerItem::PokeData, this, &TKuvOi::DdeResultPoked);

    DdeDebugServer = new TDdeServerConv(kDdeDebugServer, this);
    DdeDebug = new TDdeServerItem(DdeDebugServer, kDdeDebug, this);
    connect(DdeDebugServer, &TDdeServerConv::Open, this, [this] { m_debugOpen = true; });
    connect(DdeDebugServer, &TDdeServerConv::Close, this,
            [this] { m_debugOpen = DdeDebugServer->ConversationCount() > 0; });
    connect(DdeDebug, &TDdeServerItem::PokeData, this, [this] { emit DebugLine(DdeDebug->Text()); });

    m_sender = new TSocketMachine(TSocketMachine::TVariant::KuvOi, *this, this);
    m_sender->LinkPort = m_port;
    tmmSockets = new tKuvTimeMachine(this);
    tmmSockets->SetInterval(kSocketIntervalMs);
    tmmSockets->SetLoopCount(1);
    tmmSockets->DoState = [this](tKuvTimeMachine *m) { m_sender->SocketMachineStep(m); };
    connect(m_sender->csPortSocket, &QTcpSocket::connected, this, [this] { m_socketError = false; });
}

TKuvOi::~TKuvOi()
{
    tmmSockets->SetEnabled(false);
    if (m_tblDde)
        m_tblDde->close();
}

bool TKuvOi::Start(const QString &alias)
{
    m_port = kDefaultPort;
    try {
        const QString dir = PlatformConfig().AliasDirectory(alias);
        if (!TDatabase::existsIn(dir))
            throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("no database in ") + dir);
        m_db = std::make_unique<TDatabase>(dir);
        m_db->open();
        m_dataDir = m_db->directory();
        m_db->setNetDir(m_dataDir);
        m_iniPath = QDir(m_dataDir).filePath(kIniName);
        m_tblDde = std::make_unique<TTableOf<Tbl::dde>>(m_db.get());
        m_tblDde->open();
        ReadSettings();
    } catch (const std::exception &e) {
        m_tblDde.reset();
        m_db.reset();
        m_startError =
            QStringLiteral("Error while connecting to database (") + QString::fromUtf8(e.what()) + QLatin1Char(')');
        return false;
    }
    // A file that cannot be read, or a port that is no port (the file edited by hand), leaves the
    // default: the tool still runs, and says which port it took.
    m_startWarning.clear();
    try {
        m_port = IniReadInteger(m_iniPath, kIpSection, kOIPort, kDefaultPort);
        if (m_port < 1 || m_port > kLastPort) {
            m_startWarning = kIniName + QStringLiteral(": OIPort=") + QString::number(m_port) +
                QStringLiteral(" is no IP port, ") + QString::number(kDefaultPort) + QStringLiteral(" used");
            m_port = kDefaultPort;
        }
    } catch (const std::exception &e) {
        m_startWarning = kIniName + QStringLiteral(" could not be read (") + QString::fromUtf8(e.what()) +
            QStringLiteral("), IP port ") + QString::number(kDefaultPort) + QStringLiteral(" used");
        m_port = kDefaultPort;
    }
    m_sender->LinkPort = m_port;
    tmmSockets->SetState(TSocketMachine::smStart);
    tmmSockets->SetEnabled(true);
    return true;
}

void TKuvOi::ReadSettings()
{
    m_tblDde->first();
    m_newRow = m_tblDde->eof();
    m_settings = TDdeRow{};
    if (m_newRow)
        return;
    m_settings = TDdeRow::Read(*m_tblDde);
}

QString TKuvOi::TestAlarmLine(const QString &location, const QString &input, const QString &state, const QString &value,
                              const QString &text)
{
    return OiLines::FieldAlarmLine({location, input, state.toUpper(), value, text});
}

int TKuvOi::ParsePort(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    return ok && port >= 1 && port <= kLastPort ? port : 0;
}

QString TKuvOi::Save(const TDdeRow &settings, const QString &portText)
{
    if (!m_tblDde)
        return QStringLiteral("The database is not open");
    const int port = ParsePort(portText);
    if (port == 0)
        return QLatin1Char('\'') + portText.trimmed() + QStringLiteral("' is not a valid IP port (1 to 65535)");
    TTableOf<Tbl::dde> &t = *m_tblDde;
    try {
        // The engine may have made the row since it was read: the first row is the one it uses.
        t.refresh();
        t.first();
        if (t.eof())
            t.insert();
        else
            t.edit();
        settings.Write(t);
        t.post();
    } catch (const std::exception &e) {
        if (t.state() == DataSetState::Edit || t.state() == DataSetState::Insert)
            t.cancel();
        return QStringLiteral("The open interface settings could not be stored (") + QString::fromUtf8(e.what()) +
            QLatin1Char(')');
    }
    m_settings = settings;
    m_newRow = false;
    QString why;
    try {
        if (IniWriteInteger(m_iniPath, kIpSection, kOIPort, port))
            return {};
    } catch (const std::exception &e) {
        // A file that cannot even be read (a folder in its place) fails the same way.
        why = QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')');
    }
    return m_iniPath + QStringLiteral(" could not be written") + why + QStringLiteral(": the IP port was not stored");
}

void TKuvOi::SendDdeString(const QString &line)
{
    if (!m_clientLinked)
        m_clientLinked =
            DdeClientKuvMeldConv->SetLink(kKuvMeldService, kServExtern) && DdeClientKuvMeldConv->OpenLink();
    // An engine that went away since the link was made takes no line: that is said, and the next
    // line links anew.
    if (m_clientLinked && !DdeClientKuvMeldConv->ExecuteMacroLines({line}, true))
        m_clientLinked = DdeClientKuvMeldConv->Linked();
    if (!m_clientLinked)
        emit DebugLine(QStringLiteral("Unable to link with Kuv"));
}

void TKuvOi::QueueIPString(const QString &line)
{
    m_sender->QueuePortCommand(line);
    emit IpLine(QStringLiteral("Send: ") + line, true);
}

QStringList TKuvOi::QueuedLines() const
{
    QStringList lines = m_sender->QueuedLines();
    if (!m_sender->CurrentLine().isEmpty() && !m_sender->PortLinkOpen())
        lines.prepend(m_sender->CurrentLine());
    return lines;
}

bool TKuvOi::SocketConnected() const { return m_sender->Connected; }

void TKuvOi::Close()
{
    tmmSockets->SetEnabled(false);
    if (m_clientLinked)
        DdeClientKuvMeldConv->CloseLink();
    m_clientLinked = false;
    // The engine lets go of the topics when our link ends; one that does not answer must not keep
    // the window from closing.
    WaitHandlingMessages(kCloseWaitMs, [this] { return !m_testOpen && !m_clientLinked && !m_debugOpen; });
    WaitHandlingMessages(kCloseSettleMs);
}

void TKuvOi::DdeResultPoked()
{
    const QString text = DdeResult->Text();
    if (text.contains(OiLines::Prefix(OiLines::TCommand::RcvAlarm))) {
        emit DebugLine(QStringLiteral("KuvOi Received: "));
        emit DebugLine(QStringLiteral("   ") + text);
    } else {
        emit Result(text);
    }
}

void TKuvOi::TestServerClosed()
{
    m_testOpen = TestServer->ConversationCount() > 0;
    if (m_clientLinked) {
        DdeClientKuvMeldConv->CloseLink();
        m_clientLinked = false;
    }
}

void TKuvOi::LineReceived(const QString &line)
{
    // The engine ends its logbook lines with CR LF: the LF then leads the next line.
    const QString text = line.startsWith(QLatin1Char('\n')) ? line.mid(1) : line;
    if (!text.isEmpty())
        emit IpLine(QStringLiteral("Recv: ") + text, true);
}

// A line is listed when it is queued; the tool matches no reply to it.
void TKuvOi::LineSent(const QString &) { }

// The tool awaits no replies: a line not yet written goes back into the queue by itself.
void TKuvOi::LinkLost() { }

void TKuvOi::SocketError(int error)
{
    emit IpLine(QStringLiteral("KuvLocal socket error: ") + QString::number(error), false);
    m_socketError = true;
}

// The tool keeps no log file; a failed link shows as its socket error.
void TKuvOi::LogLine(const QString &) { }
