// Alarm messages: the three formats, what the type and the definition make of them, every
// rejection, the forward to the outside client, restores and the cancellation at restore.
#include "AlarmFixture.h"
#include "AlarmStatus.h"

#include <QMap>
#include <QRandomGenerator>

namespace {

class ProcessAlarmTest : public AlarmFixture {
protected:
    void SetUp() override
    {
        AlarmFixture::SetUp();
        addLocation(1234, "Gemaal Noord");
        // The third argument of addAlarm is the AlarmType used by the cases below. Alarm 5 is type
        // 1 with mail id 7, 6 is type 2, 7 and 901 are type 0, and 8 is type 3, which marks a
        // 24-hour report.
        sys5 = addAlarm(1234, 5, 1, {{Tbl::Alarm::mail_id, 7}});
        addAlarm(1234, 6, 2);
        addAlarm(1234, 7, 0);
        addAlarm(1234, 8, 3);
        addAlarm(1234, 901, 0);
        // Entries and diagnostics from setting up are taken here, so each test reads only what its
        // own messages produce.
        newEntries();
        newDiagnostics();
    }
    int sys5 = 0;
};

// The outcomes map to logbook kinds: NewAlarm logs kind 6 and adds one status row, Restore logs
// kind 7, Report24 logs kind 8, and None logs nothing.
enum Outcome { None, NewAlarm, Restore, Report24 };

struct MessageCase {
    const char *message;
    int result;
    Outcome outcome;
    int location, alarmCode; // of the new status row
    const char *diagnostic; // a line expected in the diagnostic log, or nullptr
};

TEST_F(ProcessAlarmTest, MessagesAreTakenApartAndClassifiedByTypeAndDefinition)
{
    // Format 00 is "LLLLCCD" (four-digit location, two-digit code, one type digit), 01 uses
    // angle-bracket fields, and 02 is comma separated. Location 9999 holds the built-in system
    // alarms.
    const MessageCase cases[] = {
        {"00,9999041", 1, NewAlarm, 9999, 4, nullptr}, // system alarm, AlarmType 2, digit 1
        {"00,9999040", 1, Restore, 0, 0, nullptr}, // the same with digit 0
        {"00,1234050", 1, NewAlarm, 1234, 5, nullptr}, // AlarmType 1: digit 0 is the alarm
        {"00,1234051", 1, Restore, 0, 0, nullptr},
        {"00,123405", 1, NewAlarm, 1234, 5, nullptr}, // nine characters: empty type counts as 0
        {"00,1234050 and more", 1, NewAlarm, 1234, 5, nullptr},
        {"00,1234071", 1, Restore, 0, 0, nullptr}, // AlarmType 0: every digit is a restore
        {"02,1234,5,A,1", 1, NewAlarm, 1234, 5, nullptr}, // "A" whatever the AlarmType
        {"02,1234,5,R,1", 1, Restore, 0, 0, nullptr}, // other text: restore for AlarmType 1 and 2
        {"02,1234,6,A", 1, NewAlarm, 1234, 6, nullptr},
        {"02,1234,6,R", 1, Restore, 0, 0, nullptr},
        {"02,1234,7,A", 1, NewAlarm, 1234, 7, nullptr},
        {"02,1234,7,R", 1, NewAlarm, 1234, 7, nullptr}, // ... and an alarm for AlarmType 0
        {"02,1234,P,A", 1, NewAlarm, 1234, 901, nullptr}, // "P" is alarm code 901
        {"02,1234,PX,A", 0, None, 0, 0, "alarm unknown"}, // "901X" is no number
        {"01,<1234><5><T>\"hello\"", 1, NewAlarm, 1234, 5, nullptr},
        {"01,<1234><6>", 1, Restore, 0, 0, nullptr}, // no type: digit 0, a restore for AlarmType 2
        {"02,1234,8,A", 1, Report24, 0, 0, nullptr},
        {"00,1234081", 1, Report24, 0, 0, nullptr},
        {"02,4321,5,A", 0, None, 0, 0, "alarm unknown"},
        {"02,1234,99,A", 0, None, 0, 0, "alarm unknown"},
        {"02,99999999,5,A", 0, None, 0, 0, "alarm unknown"},
        {"03,1234,5,A", 0, None, 0, 0, "unknown protocol"},
        {"12,1234,5,A", 0, None, 0, 0, "unknown protocol"},
        {"x0,1234,5,A", 0, None, 0, 0, "unknown protocol"},
        {"0x,1234,5,A", 0, None, 0, 0, "unknown protocol"},
        {"00,9999501", 1, None, 0, 0, "Dummy PO alarm received [9999-50]"},
        {"", 0, None, 0, 0, "alarm unknown"}, // protocol 0 with empty fields
        {"0", 0, None, 0, 0, "alarm unknown"},
        {"01,<1234", 0, None, 0, 0, "alarm unknown"},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts with an empty status table and the alarm number reset, and the log
        // number is read before the call, so the checks below see only this case.
        emptyTable<Tbl::Statopr>();
        alarm->SetLastAlarmNumber(-1);
        const int logBefore = alarm->LastLogNumber();
        EXPECT_EQ(alarm->ProcessAlarm(QString::fromLatin1(c.message)), c.result);
        const QList<int> kinds = newKinds();
        const QList<StatusRow> rows = statusRows();
        switch (c.outcome) {
        case None:
            EXPECT_TRUE(kinds.isEmpty());
            EXPECT_TRUE(rows.isEmpty());
            EXPECT_EQ(alarm->LastLogNumber(), logBefore); // no sequence number is used up
            break;
        case NewAlarm:
            EXPECT_EQ(kinds, QList<int>{6});
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].location, c.location);
            EXPECT_EQ(rows[0].alarmCode, c.alarmCode);
            EXPECT_EQ(rows[0].serviceman, 0);
            EXPECT_EQ(rows[0].state, 1); // taken on by the data module's handler
            EXPECT_EQ(rows[0].logNr, alarm->LastLogNumber());
            // A new alarm uses up exactly one log sequence number, and its status row carries that
            // number.
            EXPECT_EQ(alarm->LastLogNumber(), logBefore + 1);
            break;
        case Restore:
            EXPECT_EQ(kinds, QList<int>{7});
            EXPECT_TRUE(rows.isEmpty());
            break;
        case Report24:
            EXPECT_EQ(kinds, QList<int>{8});
            EXPECT_TRUE(rows.isEmpty());
            break;
        }
        const QStringList lines = newDiagnostics();
        // A case with no diagnostic text does not check the log, but reading it still clears the
        // lines for the next case.
        if (c.diagnostic) {
            EXPECT_TRUE(Mentions(lines, QString::fromLatin1(c.diagnostic))) << lines.join("").toStdString();
        }
    }
}

TEST_F(ProcessAlarmTest, ScrambledLinesAreAnsweredAndNeverStopTheProcessing)
{
    // A fixed seed makes any failing line reproducible.
    QRandomGenerator random(20261213);
    const QString alphabet = QStringLiteral("0012345789,,<<>>\"\"ACTRPLBWD \u00e9'%;");
    for (int i = 0; i < 300; ++i) {
        // A valid protocol prefix makes the random tail reach the field parsers of each format,
        // rather than stopping at the protocol check.
        QString line = i % 3 == 0 ? QStringLiteral("00,") : i % 3 == 1 ? QStringLiteral("01,") : QStringLiteral("02,");
        // Lines run from 0 to 39 characters long. The alphabet repeats digits, separators and
        // quotes so that they come up more often, and adds letters, an accented character and SQL
        // punctuation.
        const int length = random.bounded(40);
        for (int k = 0; k < length; ++k)
            line += alphabet.at(random.bounded(alphabet.size()));
        int result = -1;
        EXPECT_NO_THROW(result = alarm->ProcessAlarm(line)) << line.toStdString();
        // Whatever the line, the answer is 0 or 1 and nothing is thrown.
        EXPECT_TRUE(result == 0 || result == 1) << line.toStdString();
    }
    EXPECT_EQ(alarm->ProcessAlarm("00,1234050"), 1); // and the next good line is processed
    // After the scrambled lines the log numbering is still in step with the status rows.
    EXPECT_EQ(statusRows().last().logNr, alarm->LastLogNumber());
}

TEST_F(ProcessAlarmTest, TheStatusRowCarriesTypeTextAndNumbers)
{
    ASSERT_EQ(alarm->ProcessAlarm("01,<1234><5><T>\"pump \"A\" failed\""), 1);
    const QList<StatusRow> rows = statusRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].type, 0); // AlarmType 1 - 1
    EXPECT_EQ(rows[0].oiText, "pump "); // the text ends at the second quote
    // The status row carries the alarm number just handed out. The logbook entry carries the row's
    // log number and alarm 5's system number.
    EXPECT_EQ(rows[0].number, alarm->LastAlarmNumber());
    const QList<LoggedEntry> entries = newEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].volg, rows[0].logNr);
    EXPECT_EQ(entries[0].sysNr, sys5);
    // The logbook event is cut to 40 characters, and the interface text is copied into the entry.
    EXPECT_EQ(entries[0].event, TaalTekst(258).left(40));
    EXPECT_EQ(entries[0].oiText, "pump ");

    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,T,17,say \"hi\",rest"), 1);
    EXPECT_EQ(statusRows().last().oiText, "say 'hi'"); // double quotes are stored as single ones
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,A,17,text of an A alarm"), 1);
    EXPECT_EQ(statusRows().last().oiText, ""); // only a "T" alarm keeps its text
}

TEST_F(ProcessAlarmTest, TheTypeFieldOfFormat01IsBlankedBeforeTheTextIsTakenAgain)
{
    // A quote inside the type field would otherwise start the text. Type "\"T" is no "T": with
    // AlarmType 0 the message is an alarm without interface text, forwarded with its text.
    setDde(true, true, false);
    // The poke shows type -1, which is AlarmType 0 minus 1, and an empty value field, because
    // format 01 has no value.
    ASSERT_EQ(alarm->ProcessAlarm("01,<1234><7><\"T>\"real text\""), 1);
    const QList<StatusRow> rows = statusRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].oiText, "");
    EXPECT_EQ(poked, QStringList{"[KUV RCVALARM 02,1234,7,-1,,real text]"});
}

TEST_F(ProcessAlarmTest, Format02TextsStopAtACommaAndKeepEightyCharacters)
{
    const QString longText(120, QLatin1Char('x'));
    setDde(true, true, false);
    // In format 02 the fifth field, 3 here, goes out as the value. The text is cut to 80
    // characters in both the poke and the status row.
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,T,3," + longText), 1);
    ASSERT_EQ(poked.size(), 1);
    EXPECT_EQ(poked[0], "[KUV RCVALARM 02,1234,5,0,3," + longText.left(80) + "]");
    EXPECT_EQ(statusRows().last().oiText, longText.left(80));
}

TEST_F(ProcessAlarmTest, TextsFromALineAreStoredAsTheyAreAndCutToTheirFields)
{
    // Nothing in a line reaches the store as SQL: quotes and SQL words are kept as plain text.
    const QString hostile = "x'); DELETE FROM Statopr; --" + QString(100, QLatin1Char('y'));
    // The hostile text is 129 characters long, so the stored text is its first 80 characters. The
    // second message proves the table still works afterwards.
    ASSERT_EQ(alarm->ProcessAlarm("01,<1234><5><T>\"" + hostile + "\""), 1);
    ASSERT_EQ(alarm->ProcessAlarm("01,<1234><5><T>\"second\""), 1);
    const QList<StatusRow> rows = statusRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].oiText, hostile.left(80));
    const QList<LoggedEntry> entries = newEntries();
    ASSERT_EQ(entries.size(), 2);
    // The logbook entry carries the same 80-character cut as the status row.
    EXPECT_EQ(entries[0].oiText, hostile.left(80));
}

TEST_F(ProcessAlarmTest, ALocationInMaintenanceIsLoggedAndAnsweredWithoutAnAlarm)
{
    // The third argument puts location 2000 in maintenance.
    addLocation(2000, "Kelder", 1);
    addAlarm(2000, 1, 1);
    // The answer is still 1. A kind-24 entry with language text 686 and the location's name is
    // written, with no system number, no status row and no log sequence number used.
    EXPECT_EQ(alarm->ProcessAlarm("00,2000010"), 1);
    EXPECT_TRUE(Mentions(newDiagnostics(), "Location in maintanace"));
    const QList<LoggedEntry> entries = newEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].kind, 24);
    EXPECT_EQ(entries[0].event, TaalTekst(686).left(40));
    EXPECT_EQ(entries[0].oiText, "Kelder");
    EXPECT_EQ(entries[0].sysNr, 0);
    EXPECT_TRUE(statusRows().isEmpty());
    EXPECT_EQ(alarm->LastLogNumber(), 0);
}

TEST_F(ProcessAlarmTest, ADisabledAlarmIsIgnoredUntilItsEndAndThenReEnabledByTheMessage)
{
    const QDateTime until = clock.localNow().addSecs(600);
    // The alarm is disabled until ten minutes from now.
    addAlarm(1234, 20, 1, {{Tbl::Alarm::DisableActive, 1}, {Tbl::Alarm::DisableUntil, until}});
    // While disabled, the message is answered with 1 and leaves two logbook entries: the kind-24
    // entry with text 714, then one naming the alarm with text 715 and carrying the location's
    // name.
    EXPECT_EQ(alarm->ProcessAlarm("00,1234200"), 1);
    EXPECT_TRUE(Mentions(newDiagnostics(), "Alarm [1234-20] tijdelijk uitgeschakeld."));
    const QList<LoggedEntry> entries = newEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].kind, 24);
    EXPECT_EQ(entries[0].event, TaalTekst(714).left(40));
    EXPECT_EQ(entries[1].event, ("Alarm [1234-20] " + TaalTekst(715)).left(40));
    EXPECT_EQ(entries[1].oiText, "Gemaal Noord");
    EXPECT_TRUE(statusRows().isEmpty());

    clock.advanceSeconds(600); // now at DisableUntil
    // At exactly DisableUntil the alarm is no longer disabled. The message raises it as usual and
    // clears DisableActive in the definition.
    EXPECT_EQ(alarm->ProcessAlarm("00,1234200"), 1);
    EXPECT_EQ(newKinds(), QList<int>{6});
    EXPECT_EQ(statusRows().size(), 1);
    TTableOf<Tbl::Alarm> t(&db());
    t.open();
    t.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    ASSERT_TRUE(t.findKey({1234, 20}));
    EXPECT_EQ(t.fieldByName(Tbl::Alarm::DisableActive).asInteger(), 0);
}

TEST_F(ProcessAlarmTest, TheDummyAlarmChangesNothingEvenWhenDefined)
{
    // 9999/50 is one of the built-in system alarms.
    const int instel = rowCount<Tbl::Instel>();
    // Besides writing no logbook entry and no status row, the dummy alarm leaves the settings
    // table at its row count and uses no log sequence number.
    EXPECT_EQ(alarm->ProcessAlarm("00,9999500"), 1);
    EXPECT_TRUE(newEntries().isEmpty());
    EXPECT_TRUE(statusRows().isEmpty());
    EXPECT_EQ(rowCount<Tbl::Instel>(), instel);
    EXPECT_EQ(alarm->LastLogNumber(), 0);
}

TEST_F(ProcessAlarmTest, A24HourReportSetsTheCheckRow)
{
    // A type-3 alarm counts as a 24-hour report in both formats and whatever its digit or letter.
    // Both reports set the flag on the one (1234, 8) row, and each logs kind 8.
    EXPECT_EQ(alarm->ProcessAlarm("00,1234081"), 1);
    EXPECT_EQ(alarm->ProcessAlarm("02,1234,8,R"), 1);
    TTableOf<Tbl::Stat24u> t(&db());
    t.open();
    ASSERT_EQ(t.recordCount(), 1);
    t.first();
    EXPECT_EQ(t.fieldByName(Tbl::Stat24u::Lokatiecode).asInteger(), 1234);
    EXPECT_EQ(t.fieldByName(Tbl::Stat24u::AlarmCode).asInteger(), 8);
    EXPECT_TRUE(t.fieldByName(Tbl::Stat24u::Ok24uur).asBoolean());
    EXPECT_EQ(newKinds(), (QList<int>{8, 8}));
    EXPECT_TRUE(statusRows().isEmpty());
}

struct ForwardCase {
    // The first four fields set up the dde row and the fake poke. The next two are the expected
    // return value and whether a local status row appears.
    bool ddeRow, procesAlarm, sendToYours, sendVNR, pokeSucceeds;
    int result;
    bool statusRow;
    const char *line; // the poked line ("%1": the last two digits of the sequence number); nullptr: none
};

TEST_F(ProcessAlarmTest, TheForwardToTheOutsideClientAndLocalProcessing)
{
    // Without a dde row, or with SendToYours only, no status row is made here. When the poke
    // fails, the message returns 0 and the alarm is called out locally after all.
    const ForwardCase cases[] = {
        {false, false, false, false, true, 1, false, nullptr}, // no dde row: not processed here
        {true, true, false, false, true, 1, true, nullptr},
        {true, false, true, false, true, 1, false, "[KUV RCVALARM 02,1234,05,0,,pumps]"},
        {true, true, true, true, true, 1, true, "[KUV RCVALARM 02,1234,05,0,,%1,pumps]"},
        {true, false, true, false, false, 0, true, "[KUV RCVALARM 02,1234,05,0,,pumps]"}, // failed: called out here
    };
    for (const ForwardCase &c : cases) {
        SCOPED_TRACE(int(&c - cases));
        emptyTable<Tbl::Statopr>();
        emptyTable<Tbl::dde>();
        if (c.ddeRow)
            InsertRow<Tbl::dde>(db(),
                                {{Tbl::dde::ProcesAlarm, c.procesAlarm},
                                 {Tbl::dde::SendToYours, c.sendToYours},
                                 {Tbl::dde::sendVNR, c.sendVNR}});
        pokeSucceeds = c.pokeSucceeds;
        poked.clear();
        newDiagnostics();
        EXPECT_EQ(alarm->ProcessAlarm("01,<1234><05><T>\"pumps\""), c.result);
        EXPECT_EQ(statusRows().size(), c.statusRow ? 1 : 0);
        EXPECT_EQ(newKinds(), QList<int>{6}); // logged either way
        if (c.line) {
            // Only the last two digits of the log number go out, so for example 123 becomes "23".
            // The code keeps its two digits "05" as written in the message.
            const QString two = QString::number(alarm->LastLogNumber()).right(2);
            EXPECT_EQ(poked, QStringList{QString::fromLatin1(c.line).replace("%1", two)});
        } else {
            EXPECT_TRUE(poked.isEmpty());
        }
        // The failure diagnostic appears only when a poke was attempted and failed.
        EXPECT_EQ(Mentions(newDiagnostics(), "alarm not passed to DDE"), !c.pokeSucceeds);
    }
}

TEST_F(ProcessAlarmTest, AlarmsNotProcessedHereAreSaidOnceByTheSettingsName)
{
    // Each step: the settings row (none, or ProcesAlarm and SendToYours), then two alarms, and
    // which of the two lines that name the setting the log gained.
    struct Step {
        bool ddeRow, procesAlarm, sendToYours, pokeSucceeds;
        const char *said; // nullptr: nothing said
    };
    // The two reasons name the setting. The second one is used when a row exists but ProcesAlarm
    // is off.
    const char *const noRow = "dde.DB has no row, so ProcesAlarm is off";
    const char *const off = "ProcesAlarm of dde.DB is off";
    // A reason is said once and then not again while alarms stay unprocessed, whatever the reason.
    // Only an alarm processed here, as in the third and sixth steps, lets the reason be said
    // again.
    const Step steps[] = {
        {false, false, false, true, noRow},  {true, false, false, true, nullptr}, // still not processed: said already
        {true, true, false, true, nullptr}, // processed here
        {true, false, false, true, off}, // off again: said again
        {true, false, true, true, nullptr}, // forwarded only: said already
        {true, false, true, false, nullptr}, // the forward failed: processed here
        {true, false, true, true, off},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(int(&step - steps));
        emptyTable<Tbl::dde>();
        if (step.ddeRow)
            InsertRow<Tbl::dde>(db(),
                                {{Tbl::dde::ProcesAlarm, step.procesAlarm}, {Tbl::dde::SendToYours, step.sendToYours}});
        pokeSucceeds = step.pokeSucceeds;
        newDiagnostics();
        // Two alarms per step show that a reason is said at most once. A failed poke makes each
        // one return 0.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,A"), step.pokeSucceeds ? 1 : 0);
        const QStringList lines = newDiagnostics();
        QStringList said;
        for (const QString &l : lines)
            if (l.contains("not processed here"))
                said << l;
        if (!step.said) {
            EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
            continue;
        }
        ASSERT_EQ(said.size(), 1) << lines.join('|').toStdString();
        EXPECT_TRUE(said[0].contains(step.said)) << said[0].toStdString();
    }
}

TEST_F(ProcessAlarmTest, ARestoreKeepsItsTextOnlyWhenTheAlarmWasLoggedWithIt)
{
    setDde(false, false, false); // no call-out: only the logbook matters here
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,T,1,door \"B\" open"), 1);
    newEntries();
    // Two occurrences in the status list, as their call-outs showed them: the restore puts at rest
    // only the one with its text.
    for (const char *text : {"door 'B' open", "window open"})
        ASSERT_TRUE(UpdateAlarmStatus({data->tblStatAlarm1, data->tblAlarmOpt}, 5, alarm->LastLogNumber(), 1, 1234,
                                      QString::fromLatin1(text), sys5));
    // The restore's double quotes become single ones before the match, so "door \"B\" open"
    // matches the first stored occurrence.
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,R,1,door \"B\" open"), 1);
    QList<LoggedEntry> entries = newEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].kind, 7);
    EXPECT_EQ(entries[0].oiText, "door 'B' open");
    EXPECT_EQ(entries[0].event, TaalTekst(259).left(40));
    QMap<QString, int> atRest;
    TTableOf<Tbl::statalrm> status(&db());
    status.open();
    for (status.first(); !status.eof(); status.next())
        atRest[status.fieldByName(Tbl::statalrm::OIText).asString()] =
            status.fieldByName(Tbl::statalrm::StatAlarm).asInteger();
    // Only the occurrence with the matching text gets StatAlarm 1; the other stays at 0.
    EXPECT_EQ(atRest, (QMap<QString, int>{{"door 'B' open", 1}, {"window open", 0}}));
    // The restore also reaches the mail notification with its log number.
    EXPECT_EQ(mailCalls.last(), QStringLiteral("%1,3,7").arg(alarm->LastLogNumber()));

    // No alarm was logged with this text, so the restore's entry has an empty text.
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,R,1,another text"), 1);
    entries = newEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].oiText, "");
}

TEST_F(ProcessAlarmTest, ARestoreForwardsTheRestoreMessagesOfItsDefinition)
{
    // The definition with rustmelding set has restore messages for servicemen 3 and 4. Alarm 5's
    // own message must stay untouched.
    const int sys = addAlarm(1234, 30, 1, {{Tbl::Alarm::rustmelding, 1}});
    alarm->StoreRestoreMessage(sys, 3, 17, "tekst 3");
    alarm->StoreRestoreMessage(sys, 4, 17, "tekst 4");
    alarm->StoreRestoreMessage(sys5, 4, 17, "other definition");
    // Format 00 with digit 1 is a restore for AlarmType 1. It logs kind 7 and then one kind-23
    // entry per stored message, in serviceman order, each carrying the restore's log number and
    // the stored text.
    ASSERT_EQ(alarm->ProcessAlarm("00,1234301"), 1);
    const int logNr = alarm->LastLogNumber();
    const QList<LoggedEntry> entries = newEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].kind, 7);
    EXPECT_EQ(entries[1].kind, 23);
    EXPECT_EQ(entries[1].event, "Doormelden rustmelding");
    EXPECT_EQ(entries[1].volg, logNr);
    EXPECT_EQ(entries[1].serviceman, 3);
    EXPECT_EQ(entries[1].oiText, "tekst 3");
    EXPECT_EQ(entries[2].serviceman, 4);
    TTableOf<Tbl::StatRust> t(&db());
    t.open();
    t.setIndexFieldNames({Tbl::StatRust::AlarmSysNr, Tbl::StatRust::ServiceManNr});
    ASSERT_TRUE(t.findKey({sys, 3}));
    // The forwarded message is marked with status 1, while the other definition's row keeps status
    // 0.
    EXPECT_EQ(t.fieldByName(Tbl::StatRust::Status).asInteger(), 1);
    ASSERT_TRUE(t.findKey({sys5, 4}));
    EXPECT_EQ(t.fieldByName(Tbl::StatRust::Status).asInteger(), 0);
}

// --- Cancellation at restore -------------------------------------------------------------------

class CancelAtRestoreTest : public ProcessAlarmTest {
protected:
    void SetUp() override
    {
        ProcessAlarmTest::SetUp();
        // AnnuleerBijRust makes a restore of alarm 40 try to cancel its call-out.
        addAlarm(1234, 40, 1, {{Tbl::Alarm::AnnuleerBijRust, 1}});
    }
    // Every Statopr row with the given alarm number and serviceman is edited. Serviceman 0 selects
    // the alarm's own master row.
    void setRow(int number, int serviceman, const TTableField<Tbl::Statopr> &field, const QVariant &v)
    {
        TTableOf<Tbl::Statopr> t(&db());
        t.open();
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName(Tbl::Statopr::AlarmVolgNummer).asInteger() == number &&
                t.fieldByName(Tbl::Statopr::ServicemanNummer).asInteger() == serviceman) {
                t.edit();
                t.fieldByName(field).setValue(v);
                t.post();
            }
    }
    // Each job is a Statcomm row for serviceman 3 on alarm 40, not yet marked for cancellation.
    // The state and text are chosen by the test.
    void addJob(int number, int state, const QString &text)
    {
        InsertRow<Tbl::Statcomm>(db(),
                                 {{Tbl::Statcomm::AlarmVolgnummer, number},
                                  {Tbl::Statcomm::Lokatiecode, 1234},
                                  {Tbl::Statcomm::Alarmcode, 40},
                                  {Tbl::Statcomm::State, state},
                                  {Tbl::Statcomm::OIText, text},
                                  {Tbl::Statcomm::ServicemanNummer, 3},
                                  {Tbl::Statcomm::MarkedForCancelation, 0}});
    }
    QList<QPair<int, int>> jobs() // (AlarmVolgnummer, MarkedForCancelation)
    {
        QList<QPair<int, int>> out;
        TTableOf<Tbl::Statcomm> t(&db());
        t.open();
        for (t.first(); !t.eof(); t.next())
            out << qMakePair(t.fieldByName(Tbl::Statcomm::AlarmVolgnummer).asInteger(),
                             t.fieldByName(Tbl::Statcomm::MarkedForCancelation).asInteger());
        return out;
    }
    // The master row is the one with serviceman 0. The result is -1 when no such row exists.
    int masterState(int number)
    {
        for (const StatusRow &r : statusRows())
            if (r.number == number && r.serviceman == 0)
                return r.state;
        return -1;
    }
};

TEST_F(CancelAtRestoreTest, AnAlarmWithoutTextThatReachedNobodyIsClosed)
{
    ASSERT_EQ(alarm->ProcessAlarm("00,1234400"), 1);
    const int n = alarm->LastAlarmNumber();
    const int logNr = alarm->LastLogNumber();
    addJob(n, 0, "");
    newEntries();
    ASSERT_EQ(alarm->ProcessAlarm("00,1234401"), 1);
    // Nobody was reached, so the master row is closed with state 255. The only job loses its alarm
    // number (-1) instead of being marked.
    EXPECT_EQ(masterState(n), 255);
    EXPECT_EQ(jobs(), (QList<QPair<int, int>>{{-1, 0}})); // detached
    const QList<LoggedEntry> entries = newEntries();
    ASSERT_EQ(entries.size(), 2);
    // The second entry is the cancellation, kind 24 with text 657, carrying the alarm's own log
    // number.
    EXPECT_EQ(entries[1].kind, 24);
    EXPECT_EQ(entries[1].event, TaalTekst(657).left(40));
    EXPECT_EQ(entries[1].volg, logNr);
}

TEST_F(CancelAtRestoreTest, ACallOutThatReachedSomeoneIsOnlyMarked)
{
    ASSERT_EQ(alarm->ProcessAlarm("00,1234400"), 1);
    const int n = alarm->LastAlarmNumber();
    // A serviceman row in state 11 with Gemeld 1 means the call-out reached someone, so the master
    // row stays at 1.
    InsertRow<Tbl::Statopr>(db(),
                            {{Tbl::Statopr::AlarmVolgNummer, n},
                             {Tbl::Statopr::ServicemanNummer, 3},
                             {Tbl::Statopr::Lokatiecode, 1234},
                             {Tbl::Statopr::Alarmcode, 40},
                             {Tbl::Statopr::OproepState, 11},
                             {Tbl::Statopr::Gemeld, 1}});
    addJob(n, 0, "");
    addJob(n, 0, "with text");
    ASSERT_EQ(alarm->ProcessAlarm("00,1234401"), 1);
    EXPECT_EQ(masterState(n), 1);
    // Phase A marks the jobs without text; phase B then finds a job with text idle and no row with
    // text, closes nothing and marks nothing more.
    EXPECT_EQ(jobs(), (QList<QPair<int, int>>{{n, 1}, {n, 0}}));
}

TEST_F(CancelAtRestoreTest, AJobBeingDeliveredMakesTheCallOutBusy)
{
    ASSERT_EQ(alarm->ProcessAlarm("00,1234400"), 1);
    const int n = alarm->LastAlarmNumber();
    // State 2 on the job is enough to leave the master row open and mark the job.
    addJob(n, 2, "");
    ASSERT_EQ(alarm->ProcessAlarm("00,1234401"), 1);
    EXPECT_EQ(masterState(n), 1);
    EXPECT_EQ(jobs(), (QList<QPair<int, int>>{{n, 1}}));
}

TEST_F(CancelAtRestoreTest, AnAlarmWithAQuotedTextIsClosedByItsRestore)
{
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,40,T,1,valve \"7\" open"), 1);
    const int withText = alarm->LastAlarmNumber();
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,40,T,1,other"), 1);
    const int other = alarm->LastAlarmNumber();
    // The restore's text, with its quotes turned into single quotes, matches only the first alarm.
    // Only that alarm's master row is closed; the other stays at 1.
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,40,R,1,valve \"7\" open"), 1);
    EXPECT_EQ(masterState(withText), 255);
    EXPECT_EQ(masterState(other), 1);
}

TEST_F(CancelAtRestoreTest, WithTextBusyMarksEveryJobOfTheAlarm)
{
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,40,T,1,t"), 1);
    const int n = alarm->LastAlarmNumber();
    // Gemeld on the master row makes the alarm with text busy, so both of its jobs are marked, the
    // one without text included.
    setRow(n, 0, Tbl::Statopr::Gemeld, 1);
    addJob(n, 0, "");
    addJob(n, 0, "t");
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,40,R,1,t"), 1);
    EXPECT_EQ(masterState(n), 1);
    EXPECT_EQ(jobs(), (QList<QPair<int, int>>{{n, 1}, {n, 1}}));
}

} // namespace
