// The channel machine's programming and supervision of its device: version and communication
// fault, the init list, the pickup, the watchdog and status round and the cyclic programming
// (clock, reporter slots, slot letters).
#include "LogbookKinds.h"
#include "QX2.h"
#include "TextNumbers.h"

#include "Adata.h"
#include "KuvClock.h"
#include "OptionCatalogue.h"
#include "Taal.h"
#include "frmRep.h"
#include "logging.h"
#include "sysutils/SysUtils.h"

namespace {
// The texts of the language table only this unit shows.
constexpr int kTextSlotWithoutServiceman = 659;

// Maps reporter slot 0..3 to the channel option field that holds that slot's serviceman number.
// Slot 0 reads field 4 and slot 3 reads field 8, so any slot index outside 0..3 reads out of
// bounds.
constexpr int kSlotFields[4] = {4, 6, 7, 8};
const QString kProgOk = QStringLiteral("OK");
const QChar kProgQuote = QLatin1Char('"');
constexpr int kUpsOption = 18, kUpsField = 20;
// The channel fault of location 9999 and its return to rest (alarm type 2: 1 alarm, 0 rest).
const QString kChannelFault = QStringLiteral("00,9999011");
const QString kChannelFaultRestore = QStringLiteral("00,9999010");

// Turns a bit test into the device's two-digit value: any nonzero bit gives "01" and a clear bit
// gives "00".
QString Flag(bool on) { return on ? QStringLiteral("01") : QStringLiteral("00"); }

// Pads the field number to two digits and quotes the pattern. For example, Group45(16,
// "P---------") gives QX PROG 45.1,01/16,02/"P---------",04/00.
QString Group45(int field, const QString &pattern)
{
    return QStringLiteral("QX PROG 45.1,01/") + QStringLiteral("%1").arg(field, 2, 10, QLatin1Char('0')) +
        QStringLiteral(",02/") + kProgQuote + pattern + kProgQuote + QStringLiteral(",04/00");
}

} // namespace

// A slot gets its serviceman's reporter text only when the number in its option field is positive
// and found in the serviceman table. The channel's field 9 text is the prefix, and the command is
// cut to kReporterLineChars. In every other case the slot is emptied.
QString tQX2::ServicemanSlot(int slot, bool logMissing)
{
    const int serviceman = Option(m_channel, kSlotFields[slot]);
    auto *man = m_links.data.tbCommServMan;
    // findKey needs an open table, so a closed one is opened first.
    if (!man->active())
        man->open();
    if (serviceman > 0 && man->findKey({serviceman})) {
        QString prefix;
        Option(m_channel, 9, 0, &prefix);
        const QString text = m_links.reporter.ComposeReporterString(0, 0, serviceman, 0, 0, QString(), 0, slot, prefix);
        return TReporter::CutLine(QStringLiteral("QX PROG 43,") + text, kReporterLineChars);
    }
    // Zero means an unused slot and stays silent. A negative number, or one missing from the
    // table, writes three logbook lines: the text, the serviceman as slot + 1, and the channel.
    if (serviceman != 0 && logMissing) {
        ChannelLog(LogbookKind::kChannelInitialised, TaalTekst(kTextSlotWithoutServiceman));
        ChannelLog(LogbookKind::kChannelInitialised,
                   QStringLiteral(" - ") + TaalTekst(TextNr::kServiceman) + QLatin1Char(' ') +
                       QString::number(slot + 1));
        ChannelLog(LogbookKind::kChannelInitialised,
                   QStringLiteral(" - ") + TaalTekst(TextNr::kChannel) + QLatin1Char(' ') + QString::number(m_channel));
    }
    // The emptying command for the slot: slot 2 gives QX PROG 43,01/02,03/00.
    return QStringLiteral("QX PROG 43,01/0") + QString::number(slot) + QStringLiteral(",03/00");
}

QString tQX2::SlotCommand(int slot) { return ServicemanSlot(slot, true); }

// Slot A is always listed. B, C and D follow for slots 1..3 whose field is nonzero, even when that
// serviceman is not in the table. With only slot 2 set, the result is "AC".
QString tQX2::SlotLetters()
{
    QString letters = QStringLiteral("A");
    const char names[] = {'B', 'C', 'D'};
    for (int i = 1; i < 4; ++i)
        if (Option(m_channel, kSlotFields[i]) != 0)
            letters += QLatin1Char(names[i - 1]);
    return letters;
}

// Bits 1, 2 and 4 of field 3 fill the three flags of the PROG 48 command. Bit 16 sets m_horn,
// which adds the horn commands here and makes CyclicProgramming look at the local alarm flag.
QStringList tQX2::BuildInitList()
{
    const int field3 = Option(m_channel, 3);
    m_horn = (field3 & 16) != 0;
    QStringList list{QStringLiteral("QX PROG 81,07/00"), QStringLiteral("QX PROG 41,10/00"),
                     QStringLiteral("QX PROG 48,01/01,02/") + Flag(field3 & 1) + QStringLiteral(",03/") +
                         Flag(field3 & 2) + QStringLiteral(",04/") + Flag(field3 & 4)};
    if (m_horn) {
        list << QStringLiteral("QX PROG 21,01/01,02/01") << Group45(2, QStringLiteral("---------Y"))
             << QStringLiteral("QX PROG 45.2,01/09,02/") + kProgQuote + kProgQuote << QStringLiteral("QX PROG 31,06/01")
             << QStringLiteral("QX PROG 31,01/01") << QStringLiteral("QX PROG 65,03/04");
    }
    for (int slot = 0; slot < 4; ++slot)
        list << ServicemanSlot(slot, true);
    bool ups = false;
    // Field 16 gets the all-dash pattern only when the UPS option exists and holds 1 or more. A
    // missing row or a zero value gives "P---------".
    const int upsValue = Option(kUpsOption, kUpsField, 0, nullptr, &ups);
    list << Group45(16, ups && upsValue >= 1 ? QStringLiteral("----------") : QStringLiteral("P---------"));
    list << Group45(17, QStringLiteral("----------")) << Group45(18, QStringLiteral("P---------"))
         << Group45(19, QStringLiteral("----------")) << Group45(20, QStringLiteral("----------"))
         << Group45(21, QStringLiteral("----------"));
    list << QStringLiteral("QX PROG 31,03/00");
    // Remembered so that CyclicProgramming resends the letters only when they change.
    m_lastLetters = SlotLetters();
    list << QStringLiteral("QX PROG 45.2,01/00,02/") + kProgQuote + m_lastLetters + kProgQuote;
    return list;
}

// Bit 2 of field 1 selects the longer form, which carries the rings count in item 03. Bit 8 of
// field 3 changes item 04 from 01 to 00 in both forms.
QString tQX2::PickupCommand()
{
    // A missing rings row reads as the catalogue has it, as in the console's channel dialog.
    const QString rings = QString::number(OptionCatalogue::ReadNumeric(
        *m_links.data.tbCommOptie, m_channel, OptionCatalogue::ChannelRings, OptionCatalogue::Engine));
    const bool variant = (Option(m_channel, 3) & 8) != 0;
    const QString head = QStringLiteral("QX PROG 41,01/") + kProgQuote + QStringLiteral("00") + kProgQuote;
    if (Option(m_channel, 1) & 2)
        return head + QStringLiteral(",10/01,03/") + kProgQuote + rings + kProgQuote +
            (variant ? QStringLiteral(",09/00,08/01,04/00,05/01,06/01")
                     : QStringLiteral(",09/00,08/01,04/01,05/01,06/01"));
    return head + QStringLiteral(",10/00") +
        (variant ? QStringLiteral(",04/00,05/01,06/01") : QStringLiteral(",04/01,05/01,06/01"));
}

// The first failed answer of an outage raises the channel fault, sets TL, LB and BF to COMMERROR
// and gives back the jobs. m_commFault keeps this to once per outage. Each failure is counted, and
// an answer resets the count through EndCommFault.
void tQX2::VersionQuery()
{
    if (m_result != kProgOk) {
        if (!m_commFault) {
            m_links.alarm.ProcessAlarm(kChannelFault);
            m_links.hub.EvalChannelTL(m_channel, QStringLiteral("CH TL: COMMERROR"));
            m_links.hub.EvalChannelLB(m_channel, QStringLiteral("CH LB: COMMERROR"));
            m_links.hub.EvalChannelBF(m_channel, QStringLiteral("CH BF: COMMERROR"));
            m_commFault = true;
            GiveBackJobs();
        }
        ++m_versionQueries;
    } else {
        EndCommFault();
    }
    // The count is raised before this test, so the third failure in a row skips the query. It
    // sends QX WD 1 instead and starts both emergency timers.
    if (m_versionQueries < 3) {
        m_attemptsSetting = 1;
        Send(QStringLiteral("QX VER"), 3000, true, stCheckVersion);
        m_incomingCall = false;
    } else {
        Log(QStringLiteral("Error, Lineinterface is no longer responding!"));
        m_attemptsSetting = 1;
        Send(QStringLiteral("QX WD 1"), 3000, true, stWaitEmergencyWd);
        m_emergencyWd = m_emergencyProbe = UtcNow();
    }
}

void tQX2::EndCommFault()
{
    m_versionQueries = 0;
    if (!m_commFault)
        return;
    // Cleared before the return to rest is handed in: should that fail, the next silence must
    // still be raised as the new fault it is.
    m_commFault = false;
    m_links.alarm.ProcessAlarm(kChannelFaultRestore);
}

// m_result is set to OK and the machine moves to stPreInit even when no VER is found. In that case
// the version stays 0, which blocks the clock sync in CyclicProgramming.
void tQX2::CheckVersion()
{
    if (!m_work.contains(QLatin1String("VER"))) {
        m_version = 0;
        Log(QStringLiteral("QX2 version unknown"));
    } else {
        // Left to the next answered reset, a device that came back between its reset and its
        // version query would keep the mark, and its next silence would raise nothing.
        EndCommFault();
        const QString text = m_work.mid(4, 4);
        Log(QStringLiteral("Port ") + QString::number(m_channel) + QStringLiteral(": QX2 version: ") + text);
        const auto digit = [&text](int i) {
            return i < text.size() && text.at(i).isDigit() ? text.at(i).digitValue() : 0;
        };
        // Characters 0, 2 and 3 of the four read are taken as digits, and anything else counts 0.
        // So "3.61" gives 3 + 0.6 + 0.01 = 3.61.
        m_version = digit(0) + digit(2) / 10.0 + digit(3) / 100.0;
        if (m_version <= 3.6)
            m_links.hub.EvalChannelTL(m_channel, QStringLiteral("CH TL: -"));
    }
    // The variant is taken from characters 12 and 13 only when the answer contains QXX.
    m_variant = m_work.contains(QLatin1String("QXX")) ? m_work.mid(12, 2) : QStringLiteral("00");
    m_result = kProgOk;
    m_mainState = stPreInit;
}

// During an incoming call the machine goes on to message checking for 300 seconds after the last
// watchdog, and then drops the call. Otherwise, within 60 seconds of the watchdog, each round
// sends at most one poll. Mains goes first, every 15 seconds, and battery every 600 seconds.
void tQX2::WatchdogRound()
{
    if (m_incomingCall) {
        if (Within(m_lastWd, 300)) {
            m_mainState = stCheckMessage;
        } else {
            m_incomingCall = false;
            m_mainState = stEndWd;
        }
        return;
    }
    if (Within(m_lastWd, 60)) {
        if (Within(m_lastMains, 15)) {
            if (!Within(m_lastBattery, 600)) {
                m_lastBattery = UtcNow();
                m_attemptsSetting = 1;
                Send(QStringLiteral("QX CHSTAT LB"), 5000, true, stCheckLB);
            } else {
                m_mainState = stEndWd;
            }
        } else {
            m_lastMains = UtcNow();
            m_attemptsSetting = 1;
            Send(QStringLiteral("QX CHSTAT P"), 5000, true, stCheckP);
        }
        return;
    }
    DeleteDetachedJobs();
    // Set before the heartbeat test, so a skipped watchdog is tried again only after another 60
    // seconds.
    m_lastWd = UtcNow();
    const QDateTime heartbeat = m_links.hub.Heartbeat();
    if (Within(heartbeat, 60)) {
        Send(QStringLiteral("QX WD ") + QString::number(m_watchdogPeriod), 5000, true, stWaitWd);
    } else {
        Log(QStringLiteral("OproepMachine watchdog error, no wd sent!"));
        m_mainState = stEndWd;
    }
}

// m_statusCycle runs 0..9 and wraps. Cycle 9 sets the clock, cycle 4 programs the next slot in
// rotation, and cycle 1 resends the letters if they changed. The starting value 10 matches no
// branch and becomes 0.
void tQX2::CyclicProgramming()
{
    if (m_incomingCall) {
        m_mainState = stEndWd;
        return;
    }
    int next = stEndWd;
    QString command;
    if (m_statusCycle == 9 && m_version > 0) {
        Log(QStringLiteral("syncronize time"));
        // The changed format settings are stored with SetFormatSettings before TimeToStr and
        // DateToStr read them, and they are not put back afterwards.
        TFormatSettings f = FormatSettings();
        f.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
        f.DateSeparator = QLatin1Char('-');
        f.LongTimeFormat = QStringLiteral("hh:mm:ss");
        f.TimeSeparator = QLatin1Char(':');
        SetFormatSettings(f);
        command = QStringLiteral("QX PROG 75,01/") + kProgQuote + TimeToStr(Time()) + kProgQuote +
            QStringLiteral(",02/") + kProgQuote + DateToStr(Date()) + kProgQuote;
    } else if (m_statusCycle == 4) {
        command = ServicemanSlot(m_slotRotation, true);
        m_slotRotation = (m_slotRotation + 1) % 4;
    } else if (m_statusCycle == 1) {
        const QString letters = SlotLetters();
        if (letters != m_lastLetters) {
            command = QStringLiteral("QX PROG 45.2,01/00,02/") + kProgQuote + letters + kProgQuote;
            m_lastLetters = letters;
        }
    }
    m_statusCycle = m_statusCycle >= 9 ? 0 : m_statusCycle + 1;
    // With the horn programmed and the local alarm flag at 1, the next state after any command is
    // stSendBuzzerOff, and m_lastLocalFlag records 1.
    if (m_horn && m_localAlarm.Value() == 1) {
        m_lastLocalFlag = 1;
        next = stSendBuzzerOff;
    }
    // A cycle with nothing to send moves straight to the next state without waiting for an answer.
    if (command.isEmpty())
        m_mainState = next;
    else
        Send(command, 4000, true, next);
}
