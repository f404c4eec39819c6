// The options form's settings: rows by their full key, missing rows inserted, the console's
// defaults, the reporters' networks and the language change note.
#include "OptiesSettings.h"
#include "ConsoleSite.h"
#include "HeldWriteLock.h"
#include "OptionCatalogue.h"

#include <QDir>
#include <QFile>

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using OC = OptionCatalogue;
using O = Tbl::Optie;

// Fixture whose Optie and REPORTER tables start empty, with settings bound to the site's own
// connection, so the writes and the checks that read them back go over one connection.
class OptiesSettingsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so site exists before optie, reporter and settings
    // take its Db(); declaring site after them would hand them an object not yet built.
    OptiesSettingsTest() : optie(&site.Db()), reporter(&site.Db()), settings(site.Db()) { }

    // Every row of Optie.DB as option/field -> (N, A).
    QMap<QPair<int, int>, QPair<QVariant, QVariant>> Rows()
    {
        // Keyed by option and field number, so a second row under one key would overwrite the
        // first in the map; both columns stay QVariant, so a null column stays invalid.
        QMap<QPair<int, int>, QPair<QVariant, QVariant>> rows;
        TTableOf<Tbl::Optie> t(&site.Db());
        t.open();
        for (t.first(); !t.eof(); t.next())
            rows.insert({t.fieldByName(O::OptieNummer).asInteger(), t.fieldByName(O::VeldNummer).asInteger()},
                        {t.value(O::DataVeldNummeriek), t.value(O::DataVeldAlpha)});
        return rows;
    }

    ConsoleSite site;
    TTableOf<Tbl::Optie> optie;
    TTableOf<Tbl::REPORTER> reporter;
    TOptiesSettings settings;
};

TEST_F(OptiesSettingsTest, AnEmptyTableReadsTheConsolesDefaults)
{
    // The argument is the default used for speechOn while its row is missing: false here, true
    // below.
    const TOptiesSettings::TValues v = settings.Read(false);
    EXPECT_EQ(v.voice, 0);
    // With no rows, tempo, pitch and volume read as 5 and the voice as 0.
    EXPECT_EQ(v.tempo, 5);
    EXPECT_EQ(v.pitch, 5);
    EXPECT_EQ(v.volume, 5);
    EXPECT_FALSE(v.retry);
    EXPECT_EQ(v.mailTime, QTime(0, 0));
    // The interval is kept as text, "0" by default.
    EXPECT_EQ(v.mailInterval, QStringLiteral("0"));
    // The mailer's folder on this platform, as the engine takes it.
    EXPECT_EQ(v.mailFolder, site.Env().HomeDir() + QStringLiteral("/.local/share/pellix32/scheduler/velmora"));
    EXPECT_FALSE(v.mailReport);
    EXPECT_EQ(v.mailProfile, -1);
    EXPECT_FALSE(v.speechOn); // the given default stands for the missing row
    EXPECT_TRUE(settings.Read(true).speechOn);
    EXPECT_EQ(v.language, 0);
    EXPECT_FALSE(v.ups);
    EXPECT_FALSE(v.print);
    EXPECT_EQ(v.dailyCheck, QTime(0, 0));
}

TEST_F(OptiesSettingsTest, StoredValuesBelowTheirFloorAndTextsThatAreNoTimeReadAsDefaults)
{
    // Voice -2 and tempo 0 lie below their floors and read back as the defaults 0 and 5; pitch 7
    // lies above and reads as stored.
    site.SetOption(OC::Fluency, OC::FluencyVoice, -2);
    site.SetOption(OC::Fluency, OC::FluencyTempo, 0);
    site.SetOption(OC::Fluency, OC::FluencyPitch, 7);
    // Text that does not parse as a time reads as midnight, while a full hh:mm:ss text reads back
    // exactly.
    settings.WriteAlpha(OC::Mail, OC::MailReportTime, QStringLiteral("half past"));
    settings.WriteAlpha(OC::DailyCheck, OC::DailyCheckTime, QStringLiteral("07:30:15"));
    const TOptiesSettings::TValues v = settings.Read(true);
    EXPECT_EQ(v.voice, 0);
    EXPECT_EQ(v.tempo, 5);
    EXPECT_EQ(v.pitch, 7);
    EXPECT_EQ(v.mailTime, QTime(0, 0));
    EXPECT_EQ(v.dailyCheck, QTime(7, 30, 15));
}

TEST_F(OptiesSettingsTest, ClosingOnAnEmptyTableInsertsEveryRowUnderItsOwnKey)
{
    // Every setting except ups, print and dailyCheck gets a value; the expected list has twelve
    // rows, so this close writes none for those three.
    TOptiesSettings::TValues v;
    v.voice = 2;
    v.tempo = 3;
    v.pitch = 4;
    v.volume = 6;
    v.retry = true;
    v.mailTime = QTime(6, 5, 4);
    v.mailInterval = QStringLiteral("15");
    v.mailFolder = QStringLiteral("/srv/mailer");
    v.mailReport = true;
    v.mailProfile = 3;
    v.speechOn = false;
    v.language = 1;
    settings.WriteAtClose(v);
    const auto rows = Rows();
    // Each tuple is option, field, numeric and alpha, where an invalid QVariant leaves that column
    // unchecked. The time goes out as alpha text 06:05:04, the interval "15" as the number 15, and
    // the booleans as 1 or 0.
    const QList<std::tuple<int, int, QVariant, QVariant>> expected{
        {OC::Fluency, 1, 2, {}},     {OC::Fluency, 2, 3, {}},
        {OC::Fluency, 3, 4, {}},     {OC::Fluency, 4, 6, {}},
        {OC::SpeechRetry, 1, 1, {}}, {OC::Mail, 1, {}, QStringLiteral("06:05:04")},
        {OC::Mail, 2, 15, {}},       {OC::Mail, 3, {}, QStringLiteral("/srv/mailer")},
        {OC::Mail, 4, 1, {}},        {OC::Mail, 5, 3, {}},
        {OC::SpeechOn, 1, 0, {}},    {OC::Speech, 1, 1, {}},
    };
    // Comparing sizes first catches an extra row that the per-key loop would never look at.
    EXPECT_EQ(rows.size(), expected.size());
    for (const auto &[option, field, n, a] : expected) {
        // ASSERT stops at the first missing key, before value() would yield an empty pair and
        // report mismatches that only follow from it.
        ASSERT_TRUE(rows.contains({option, field})) << option << "/" << field;
        const auto &row = rows.value({option, field});
        if (n.isValid()) {
            EXPECT_EQ(row.first.toInt(), n.toInt()) << option << "/" << field;
        }
        if (a.isValid()) {
            EXPECT_EQ(row.second.toString(), a.toString()) << option << "/" << field;
        }
    }
}

TEST_F(OptiesSettingsTest, AMissingRowNeverShiftsAValueIntoAnotherOption)
{
    // The Fluency rows 20/1 and 20/3 exist, 20/2 is missing, and the rows around them belong to
    // other options: a writer by position would put the tempo into the pitch or the retry row.
    site.SetOption(OC::Fluency, OC::FluencyVoice, 1);
    site.SetOption(OC::Fluency, OC::FluencyPitch, 8);
    site.SetOption(OC::Fluency, OC::FluencyVolume, 9);
    site.SetOption(OC::SpeechRetry, OC::SpeechRetryOn, 0);
    site.SetOption(OC::Speech, OC::SpeechUps, 1);
    // The tempo row is missing, so this write must insert it under its own key rather than edit a
    // neighbouring row.
    settings.WriteNumeric(OC::Fluency, OC::FluencyTempo, 2);
    const auto rows = Rows();
    EXPECT_EQ(rows.value({OC::Fluency, OC::FluencyVoice}).first.toInt(), 1);
    EXPECT_EQ(rows.value({OC::Fluency, OC::FluencyTempo}).first.toInt(), 2);
    EXPECT_EQ(rows.value({OC::Fluency, OC::FluencyPitch}).first.toInt(), 8);
    EXPECT_EQ(rows.value({OC::Fluency, OC::FluencyVolume}).first.toInt(), 9);
    EXPECT_EQ(rows.value({OC::SpeechRetry, OC::SpeechRetryOn}).first.toInt(), 0);
    EXPECT_EQ(rows.value({OC::Speech, OC::SpeechUps}).first.toInt(), 1);
    // Five seeded rows plus the inserted tempo; nothing else was added.
    EXPECT_EQ(rows.size(), 6);
    // And the value reads back through its own key, with another cursor anywhere.
    optie.open();
    optie.last();
    // Both reads go through the keys, so tempo and pitch come from their own rows even though
    // optie sits on the last row.
    EXPECT_EQ(settings.Read(true).tempo, 2);
    EXPECT_EQ(settings.Read(true).pitch, 8);
}

TEST_F(OptiesSettingsTest, AnExistingRowIsEditedInPlaceKeepingItsOtherColumn)
{
    // Seeds the printer row with both of its columns set.
    settings.WriteBoth(OC::Printer, OC::PrinterOn, 1, QStringLiteral("lpt2:"));
    // The first argument lands in PrinterOn's numeric column, the text in its alpha column, and
    // true in PrinterPerPage's numeric column, which is added as a second row.
    settings.WritePrinting(false, QStringLiteral("lpt3:"), true);
    const auto rows = Rows();
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.value({OC::Printer, OC::PrinterOn}).first.toInt(), 0);
    EXPECT_EQ(rows.value({OC::Printer, OC::PrinterOn}).second.toString(), QStringLiteral("lpt3:"));
    EXPECT_EQ(rows.value({OC::Printer, OC::PrinterPerPage}).first.toInt(), 1);
    // Writing only the alpha column keeps the 0 stored in the numeric one.
    settings.WriteAlpha(OC::Printer, OC::PrinterOn, QStringLiteral("lpt1:"));
    EXPECT_EQ(Rows().value({OC::Printer, OC::PrinterOn}).first.toInt(), 0);
}

// The close of the options form writes what the operator changed, all or nothing: a changed setting
// whose row another program deleted or changed since the form read it, or a database another
// program holds, stores nothing of the close; a setting the operator left as it was is not written
// over another program's value.
TEST_F(OptiesSettingsTest, ACloseIsStoredWholeOrNotAtAllAndNeverOverAnotherProgramsChangeUnseen)
{
    using R = Tbl::REPORTER;
    // None leaves the rows as the form read them; Deleted and Changed act on the row the
    // operator's interval change writes, and Untouched changes the daily-report row the operator
    // leaves alone, as the final checks show; Locked holds the database.
    enum class Other { None, Deleted, Changed, Locked, Untouched };
    struct Case {
        const char *what;
        Other other;
    } cases[] = {{"as read", Other::None},
                 {"its row deleted", Other::Deleted},
                 {"its row changed", Other::Changed},
                 {"held", Other::Locked},
                 {"another row changed", Other::Untouched}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each round empties both tables through the site's connection and seeds the same
        // interval, report flag and reporter, so rounds do not depend on each other.
        QSqlQuery(site.Db().connection()).exec(QStringLiteral("delete from Optie"));
        QSqlQuery(site.Db().connection()).exec(QStringLiteral("delete from REPORTER"));
        site.SetOption(OC::Mail, OC::MailInterval, 5);
        site.SetOption(OC::Mail, OC::MailReportOn, 0);
        site.Insert<R>({{R::ReporterID, 1}, {R::ReporterNaam, QStringLiteral("r1")}, {R::Prefered, 1}, {R::Backup, 1}});
        // A fresh connection per round; the zero busy timeout makes the Locked round fail at once.
        TDatabase db(site.DataDir());
        db.open();
        db.setBusyTimeout(0);
        // The form reads the settings and reporter preferences before any other program acts, so
        // its close is checked against these.
        TOptiesSettings form(db);
        TOptiesSettings::TValues v = form.Read(true);
        form.ReadPreferences();
        TOptiesSettings::TMessages messages;
        // Each message starts with text equal to shown, the value SystemMessage gives under the
        // default "d"; only message 2 is then changed, so only it counts as the operator's change.
        for (int n = 0; n < TOptiesSettings::kSystemMessages; ++n)
            messages.text.at(size_t(n)) = messages.shown.at(size_t(n)) = form.SystemMessage(n, QStringLiteral("d"));
        // The operator changes the interval, a reporter's network and a message.
        v.mailInterval = QStringLiteral("15");
        messages.text.at(2) = QStringLiteral("Welkom");
        // Reporter 1 is stored with Prefered 1; the close asks for GSM preferred and PSTN backup.
        const QMap<int, TOptiesSettings::TPreference> prefs{{1, {TOptiesSettings::kGsm, TOptiesSettings::kPstn}}};
        // Held in a unique_ptr so the lock outlives the switch and is released by reset after the
        // close.
        std::unique_ptr<HeldWriteLock> lock;
        const auto other = [&](const QString &sql) { ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(sql)); };
        switch (c.other) {
        case Other::None: break;
        case Other::Deleted:
            other(QStringLiteral("delete from Optie where OptieNummer = 22 and VeldNummer = 2"));
            break;
        case Other::Changed:
            other(QStringLiteral("update Optie set DataVeldNummeriek = 30 where OptieNummer = 22 and VeldNummer = 2"));
            break;
        case Other::Locked:
            lock = std::make_unique<HeldWriteLock>(site.DataDir());
            ASSERT_TRUE(lock->Held());
            break;
        case Other::Untouched:
            other(QStringLiteral("update Optie set DataVeldNummeriek = 1 where OptieNummer = 22 and VeldNummer = 4"));
            break;
        }
        // Taken after the other program's change, so a refused close is compared with what that
        // program left, not with the seeded rows.
        const auto before = Rows();
        switch (c.other) {
        case Other::None:
        case Other::Untouched: form.WriteAtClose(v, prefs, messages); break;
        case Other::Deleted: EXPECT_THROW(form.WriteAtClose(v, prefs, messages), ERowGone); break;
        case Other::Changed: EXPECT_THROW(form.WriteAtClose(v, prefs, messages), ERowChanged); break;
        case Other::Locked: EXPECT_THROW(form.WriteAtClose(v, prefs, messages), EDBEngineError); break;
        }
        lock.reset();
        // REPORTER is read through a new handle after checkForChanges on the site's connection.
        site.Db().checkForChanges();
        TTableOf<R> reporters(&site.Db());
        reporters.open();
        ASSERT_TRUE(reporters.findKey({1}));
        const int preferred = reporters.fieldByName(R::Prefered).asInteger();
        if (c.other == Other::None || c.other == Other::Untouched) {
            // A stored close has the new interval, the changed message under SpeechPromptFirst + 2
            // and the GSM preference.
            EXPECT_EQ(Rows().value({OC::Mail, OC::MailInterval}).first.toInt(), 15);
            EXPECT_EQ(Rows().value({OC::Speech, OC::SpeechPromptFirst + 2}).second.toString(),
                      QStringLiteral("Welkom"));
            EXPECT_EQ(preferred, TOptiesSettings::kGsm);
            // The daily report the operator left alone keeps the other program's value.
            EXPECT_EQ(Rows().value({OC::Mail, OC::MailReportOn}).first.toInt(), c.other == Other::Untouched ? 1 : 0);
        } else {
            EXPECT_EQ(Rows(), before) << "nothing of the close is stored";
            // The raw stored Prefered is compared with kPstn: the seeded 1 is still there, so the
            // reporter write was not kept either.
            EXPECT_EQ(preferred, TOptiesSettings::kPstn);
            // The next try is checked against what was read, and refused again until read anew.
            if (c.other != Other::Locked)
                EXPECT_THROW(form.WriteAtClose(v, prefs, messages), ERowNotAsShown);
            else
                form.WriteAtClose(v, prefs, messages);
        }
    }
}

TEST_F(OptiesSettingsTest, TheMailIntervalIsANumberOfOneOrMoreElseZero)
{
    // Spaces around a number are ignored, so " 7 " gives 7; negative, empty, non-numeric or
    // trailing-letter text gives 0, as does "0".
    const QList<QPair<QString, int>> cases{{"15", 15}, {" 7 ", 7}, {"1", 1}, {"0", 0},
                                           {"-3", 0},  {"abc", 0}, {"", 0},  {"3x", 0}};
    for (const auto &[text, value] : cases)
        EXPECT_EQ(TOptiesSettings::MailIntervalValue(text), value) << text.toStdString();
}

TEST_F(OptiesSettingsTest, TimesAreTwoDigitHoursMinutesAndSeconds)
{
    EXPECT_EQ(TOptiesSettings::TimeText(QTime(7, 30)), QStringLiteral("07:30:00"));
    EXPECT_EQ(TOptiesSettings::TimeText(QTime(23, 59, 59)), QStringLiteral("23:59:59"));
    // An invalid QTime is written as midnight.
    EXPECT_EQ(TOptiesSettings::TimeText(QTime()), QStringLiteral("00:00:00"));
}

TEST_F(OptiesSettingsTest, ReportersKeepTheirNetworksAndMissingOrOtherRowsAreUntouched)
{
    using R = Tbl::REPORTER;
    // Four reporters, each stored as Prefered 2 and Backup 7.
    for (int id : {1, 2, 8, 11})
        site.Insert<R>(
            {{R::ReporterID, id}, {R::ReporterNaam, QStringLiteral("r%1").arg(id)}, {R::Prefered, 2}, {R::Backup, 7}});
    const auto read = settings.ReadPreferences();
    EXPECT_EQ(read.keys(), (QList<int>{1, 2})); // 8 and 11 have no lists; 3..7, 9, 10 are missing
    // The stored 2 reads as kGsm.
    EXPECT_EQ(read.value(2).preferred, TOptiesSettings::kGsm);
    EXPECT_EQ(read.value(2).backup, TOptiesSettings::kPstn); // anything but 2 shows PSTN
    QMap<int, TOptiesSettings::TPreference> prefs;
    // prefs asks for PSTN preferred and GSM backup for each listed reporter, and 1/1 for reporter
    // 8, which has no list.
    for (int id : TOptiesSettings::PreferenceReporters())
        prefs.insert(id,
                     {TOptiesSettings::NetworkValue(QStringLiteral("PSTN")),
                      TOptiesSettings::NetworkValue(QStringLiteral("GSM"))});
    prefs.insert(8, {1, 1});
    settings.WritePreferences(prefs);
    TTableOf<R> t(&site.Db());
    t.open();
    QMap<int, QPair<int, int>> stored;
    for (t.first(); !t.eof(); t.next())
        stored.insert(t.fieldByName(R::ReporterID).asInteger(),
                      {t.fieldByName(R::Prefered).asInteger(), t.fieldByName(R::Backup).asInteger()});
    EXPECT_EQ(stored.size(), 4); // no row was made for a missing reporter
    // PSTN is written as 1 and GSM as 2.
    EXPECT_EQ(stored.value(1), qMakePair(1, 2));
    EXPECT_EQ(stored.value(2), qMakePair(1, 2));
    // Reporter 8 keeps 2/7 even though prefs held an entry for it, and 11, absent from prefs, is
    // untouched.
    EXPECT_EQ(stored.value(8), qMakePair(2, 7));
    EXPECT_EQ(stored.value(11), qMakePair(2, 7));
    // Matching is case-sensitive: "gsm" is not GSM and falls to kPstn; a stored 7 likewise shows
    // as PSTN.
    EXPECT_EQ(TOptiesSettings::NetworkValue(QStringLiteral("gsm")), TOptiesSettings::kPstn);
    EXPECT_EQ(TOptiesSettings::NetworkText(7), QStringLiteral("PSTN"));
}

TEST_F(OptiesSettingsTest, SystemMessagesAreStoredOnlyWhenChanged)
{
    EXPECT_EQ(settings.SystemMessage(3, QStringLiteral("default")), QStringLiteral("default"));
    // Text equal to the default returns false and writes no row.
    EXPECT_FALSE(settings.WriteSystemMessage(3, QStringLiteral("default"), QStringLiteral("default")));
    EXPECT_TRUE(Rows().isEmpty());
    // A text that differs is stored and reported with true.
    EXPECT_TRUE(settings.WriteSystemMessage(3, QStringLiteral("Bevestig"), QStringLiteral("default")));
    const auto row = Rows().value({OC::Speech, OC::SpeechPromptFirst + 3});
    // The numeric column holds SpeechPromptTextBase plus the message index, 3 here.
    EXPECT_EQ(row.first.toInt(), OC::SpeechPromptTextBase + 3);
    EXPECT_EQ(row.second.toString(), QStringLiteral("Bevestig"));
    // Reading back now returns the stored text instead of the default.
    EXPECT_EQ(settings.SystemMessage(3, QStringLiteral("default")), QStringLiteral("Bevestig"));
}

TEST_F(OptiesSettingsTest, TheLanguageNoteIsAppendedAndMadeWhenMissing)
{
    // The note sits in the data directory under this fixed file name.
    const QString file = QDir(site.DataDir()).filePath(QStringLiteral("OptieCha.nge"));
    // The first call creates the note and the second appends to it, giving two lines, each ended
    // by CRLF.
    ASSERT_TRUE(TOptiesSettings::NoteLanguageChange(site.DataDir()));
    ASSERT_TRUE(TOptiesSettings::NoteLanguageChange(site.DataDir()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Language Change\r\nLanguage Change\r\n"));
    // A directory that does not exist gives false.
    EXPECT_FALSE(TOptiesSettings::NoteLanguageChange(QDir(site.DataDir()).filePath(QStringLiteral("missing"))));
}

} // namespace
