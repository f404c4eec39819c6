// The rebuild of a data directory: what comes through from an old database, what the options
// empty, the repair of the 24-hour check, and that the old data is never lost or touched while
// another program is connected or when a step fails.
#include "CodeerWachtwoord.h"
#include "RebuildFixture.h"
#include "StoreErrors.h"
#include "TestChild.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <iostream>

namespace {

QStringList stepLines(const QStringList &log)
{
    QStringList out;
    for (const QString &l : log)
        if (l.startsWith("Rebuild DB: ") && !l.contains(" records copied, "))
            out << l.mid(12);
    return out;
}

class EmptyStart : public RebuildTest, public ::testing::WithParamInterface<bool> { };

TEST_P(EmptyStart, DirectoryWithoutDatabaseBecomesACompleteEmptyOne)
{
    const bool directoryExists = GetParam();
    if (!directoryExists)
        QDir(data).removeRecursively();
    ASSERT_TRUE(mt.RebuildDatabase());
    EXPECT_FALSE(mt.ErrorReported());
    EXPECT_FALSE(mt.Running());
    EXPECT_TRUE(messages.isEmpty());

    TDatabase db(data);
    db.open();
    EXPECT_EQ(db.tableNames().size(), 37);
    for (const TTableDef &want : TKuvSchema::Definitions()) {
        SCOPED_TRACE(want.name.toStdString());
        const TTableDef got = db.tableDef(want.name);
        EXPECT_EQ(got.fields.size(), want.fields.size());
        EXPECT_EQ(got.indexes.size(), want.indexes.size());
        TTable t(&db, want.name);
        t.open();
        // Empty but for the words of the texts, the anonymous operator, the system location, the
        // open interface settings and the shipped reporters with their fields, which a new
        // database gets.
        if (want.name == "Taal")
            EXPECT_EQ(t.recordCount(), TaalTexts().size());
        else if (want.name == "Operator" || want.name == "Lokatie" || want.name == "dde")
            EXPECT_EQ(t.recordCount(), 1);
        else if (want.name == "REPORTER")
            EXPECT_EQ(t.recordCount(), 8);
        else if (want.name == "REPVELD")
            EXPECT_EQ(t.recordCount(), 8 * 7);
        else
            EXPECT_EQ(t.recordCount(), 0);
    }
    const QList<QVariantMap> locations = rows("Lokatie");
    ASSERT_EQ(locations.size(), 1);
    EXPECT_EQ(locations[0]["Lokatiecode"].toInt(), 9999);
    EXPECT_EQ(locations[0]["Naam"].toString(), "Systeem");
    EXPECT_EQ(locations[0]["InOnderhoud"].toInt(), 0);
    // Alarms that come in are processed here, nothing is forwarded or sent back: a new site
    // calls out what it is sent.
    const QList<QVariantMap> openInterface = rows("dde");
    ASSERT_EQ(openInterface.size(), 1);
    EXPECT_EQ(openInterface[0]["ProcesAlarm"], QVariant(true));
    EXPECT_EQ(openInterface[0]["SendToYours"], QVariant(false));
    EXPECT_EQ(openInterface[0]["LB_Callback"], QVariant(false));
    EXPECT_EQ(openInterface[0]["sendVNR"], QVariant(false));
    EXPECT_TRUE(openInterface[0]["Application"].isNull());
    EXPECT_TRUE(openInterface[0]["LB_Fields"].isNull());
    const QList<QVariantMap> operators = rows("Operator");
    ASSERT_EQ(operators.size(), 1);
    EXPECT_EQ(operators[0]["OperatorNummer"].toInt(), 1);
    EXPECT_EQ(operators[0]["Naam"].toString(), "--");
    EXPECT_EQ(operators[0]["Bevoegdheden"].toInt(), 0);
    const QString stored = operators[0]["Wachtwoord"].toString();
    EXPECT_TRUE(IsWachtwoordHash(stored)) << stored.toStdString();
    EXPECT_EQ(ControleerWachtwoord(stored, "--", ""), TWachtwoordCheck::Right);

    QStringList expected{"checking directories", "Backing up current database", "Deleting old index files",
                         "Creating database in temporary directory"};
    for (const TTableDef &d : TKuvSchema::Definitions())
        expected << "Processing table: " + TKuvSchema::FileName(d.name);
    expected << "Transferring result files to Data directory"
             << "Database has been rebuilt";
    EXPECT_EQ(stepLines(log), expected);
    EXPECT_EQ(mt.StepLine(), "Database has been rebuilt");
}

INSTANTIATE_TEST_SUITE_P(Rebuild, EmptyStart, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "ExistingDirectory" : "MissingDirectory"; });

TEST_F(RebuildTest, OldRowsComeThroughByFieldNameKeepingTheirNumbers)
{
    // An older alarm table: four fields, the type held as text, and no unique index on
    // location and code.
    createTable(olderDef("Alarm", {"AlarmSysNr", "Lokatiecode", "Alarmcode", "Omschrijving", "AlarmType"},
                         {{"AlarmType", FieldKind::String}}));
    addRows(
        "Alarm",
        {
            {{"AlarmSysNr", 2}, {"Lokatiecode", 1}, {"Alarmcode", 1}, {"Omschrijving", "Pomp"}, {"AlarmType", "3"}},
            {{"AlarmSysNr", 5}, {"Lokatiecode", 1}, {"Alarmcode", 2}, {"Omschrijving", "Deur"}, {"AlarmType", "x"}},
            {{"AlarmSysNr", 9}, {"Lokatiecode", 1}, {"Alarmcode", 1}, {"Omschrijving", "Dubbel"}, {"AlarmType", "1"}},
            {{"AlarmSysNr", 12}, {"Lokatiecode", 2}, {"Alarmcode", 7}, {"Omschrijving", "Hek"}, {"AlarmType", "2"}},
        });
    createTable(TKuvSchema::Def("Logboek"));
    addRows("Logboek",
            {{{"RecordNo", 10}, {"Gebeurtenis", "een"}, {"Datum", QDate(2024, 1, 2)}},
             {{"RecordNo", 30}, {"Gebeurtenis", "twee"}, {"Tijd", QTime(23, 59, 59, 950)}}});

    ASSERT_TRUE(mt.RebuildDatabase());
    // The type "x" that does not convert is lost, and that is said.
    EXPECT_TRUE(mt.ErrorReported());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Values that could not be converted were lost in: Alarm.DB ("));

    const QList<QVariantMap> alarms = rows("Alarm");
    ASSERT_EQ(alarms.size(), 3); // the second row with key (1, 1) is dropped, the first kept
    struct Want {
        int sysNr;
        const char *text;
        QVariant type;
    };
    const Want want[] = {{2, "Pomp", 3}, {5, "Deur", QVariant()}, {12, "Hek", 2}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(alarms[i]["AlarmSysNr"].toInt(), want[i].sysNr);
        EXPECT_EQ(alarms[i]["Omschrijving"].toString(), want[i].text);
        EXPECT_EQ(alarms[i]["AlarmType"], want[i].type);
        EXPECT_FALSE(alarms[i]["DisableUntil"].isValid()); // a field the old table lacked
        EXPECT_FALSE(alarms[i]["mapX"].isValid());
    }
    EXPECT_TRUE(log.contains("Rebuild DB: Alarm.DB: 3 records copied, 1 dropped"));

    // A later alarm is numbered above every kept one.
    {
        TDatabase db(data);
        db.open();
        TTableOf<Tbl::Alarm> t(&db);
        t.open();
        t.append();
        t.fieldByName(Tbl::Alarm::Lokatiecode).setValue(5);
        t.post();
        EXPECT_EQ(t.fieldByName(Tbl::Alarm::AlarmSysNr).asInteger(), 13);
        // The rebuilt table has the unique index again.
        t.append();
        t.fieldByName(Tbl::Alarm::Lokatiecode).setValue(2);
        t.fieldByName(Tbl::Alarm::Alarmcode).setValue(7);
        EXPECT_TRUE(RaisesStoreError([&] { t.post(); }, DbErr::keyViolation));
    }

    const QList<QVariantMap> logbook = rows("Logboek");
    ASSERT_EQ(logbook.size(), 2);
    EXPECT_EQ(logbook[0]["RecordNo"].toInt(), 10);
    EXPECT_EQ(logbook[0]["Datum"].toDate(), QDate(2024, 1, 2));
    EXPECT_EQ(logbook[1]["RecordNo"].toInt(), 30);
    EXPECT_EQ(logbook[1]["Tijd"].toTime(), QTime(23, 59, 59, 950));

    // A table that was missing is there, with only the system location; the 24-hour check gained
    // the alarm of type 3.
    const QList<QVariantMap> locations = rows("Lokatie");
    ASSERT_EQ(locations.size(), 1);
    EXPECT_EQ(locations[0]["Lokatiecode"].toInt(), 9999);
    const QList<QVariantMap> checks = rows("Stat24u");
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0]["Lokatiecode"].toInt(), 1);
    EXPECT_EQ(checks[0]["AlarmCode"].toInt(), 1);
    EXPECT_EQ(checks[0]["24uurOk"], QVariant(true));
}

TEST_F(RebuildTest, TheOperatorsOfASiteAreKeptAsTheyAre)
{
    // A site whose accounts are its own: no anonymous operator is added to them.
    createTable(TKuvSchema::Def("Operator"));
    addRows("Operator", {{{"OperatorNummer", 4}, {"Naam", "chef"}, {"Bevoegdheden", 0x400}, {"Wachtwoord", "x"}}});
    ASSERT_TRUE(mt.RebuildDatabase());
    const QList<QVariantMap> operators = rows("Operator");
    ASSERT_EQ(operators.size(), 1);
    EXPECT_EQ(operators[0]["Naam"].toString(), "chef");
    EXPECT_EQ(operators[0]["Wachtwoord"].toString(), "x");
}

TEST_F(RebuildTest, TheOpenInterfaceSettingsOfASiteAreKeptAndItsSystemLocationComesBack)
{
    // A site that forwards its alarms and processes none here keeps that; a site whose system
    // location was deleted gets it back, beside its own locations, whose names stay.
    createTable(TKuvSchema::Def("dde"));
    addRows("dde", {{{"Application", "Scada"}, {"SendToYours", true}, {"ProcesAlarm", false}}});
    createTable(TKuvSchema::Def("Lokatie"));
    addRows("Lokatie", {{{"Lokatiecode", 1}, {"Naam", "Gemaal"}}, {{"Lokatiecode", 9998}, {"Naam", "Hek"}}});
    ASSERT_TRUE(mt.RebuildDatabase());
    const QList<QVariantMap> openInterface = rows("dde");
    ASSERT_EQ(openInterface.size(), 1);
    EXPECT_EQ(openInterface[0]["Application"].toString(), "Scada");
    EXPECT_EQ(openInterface[0]["ProcesAlarm"], QVariant(false));
    QStringList locations;
    for (const QVariantMap &r : rows("Lokatie"))
        locations << r["Lokatiecode"].toString() + '=' + r["Naam"].toString();
    EXPECT_EQ(locations, QStringList({"1=Gemaal", "9998=Hek", "9999=Systeem"}));
}

TEST_F(RebuildTest, TheReportersOfASiteAreKeptAndNoShippedOneIsAdded)
{
    // A site made before the shipped reporters: speech over GSM, the test interface and a pager of
    // its own under a shipped number, with its own field.
    createTable(TKuvSchema::Def("REPORTER"));
    addRows("REPORTER",
            {{{"ReporterID", 3}, {"ReporterNaam", "Eigen pieper"}},
             {{"ReporterID", 10}, {"ReporterNaam", "Spraak (GSM)"}},
             {{"ReporterID", 11}, {"ReporterNaam", "Test interface"}}});
    createTable(TKuvSchema::Def("REPVELD"));
    addRows("REPVELD", {{{"ReporterID", 3}, {"VolgNummer", 1}, {"SchermNummer", 2}, {"VeldType", 2}}});
    ASSERT_TRUE(mt.RebuildDatabase());
    QStringList reporters;
    for (const QVariantMap &r : rows("REPORTER"))
        reporters << r["ReporterID"].toString() + '=' + r["ReporterNaam"].toString();
    EXPECT_EQ(reporters, QStringList({"3=Eigen pieper", "10=Spraak (GSM)", "11=Test interface"}));
    EXPECT_EQ(rows("REPVELD").size(), 1);
}

struct OptionCase {
    const char *name;
    bool logs, alarms, kuvLocal;
    QStringList emptied;
};

class Options : public RebuildTest, public ::testing::WithParamInterface<OptionCase> { };

TEST_P(Options, EmptyExactlyTheirTables)
{
    const OptionCase &c = GetParam();
    fillSchema();
    mt.ClearLogs = c.logs;
    mt.ClearActiveAlarms = c.alarms;
    mt.ClearKuvLocal = c.kuvLocal;
    ASSERT_TRUE(mt.RebuildDatabase());
    for (const TTableDef &d : TKuvSchema::Definitions()) {
        const bool emptied = c.emptied.contains(d.name, Qt::CaseInsensitive);
        const int builtIn = builtInBesideSample(d);
        EXPECT_EQ(count(d.name), (emptied ? 0 : 1) + builtIn) << d.name.toStdString();
    }
}

const QStringList kLogs{"Logboek", "MailLog"};
const QStringList kAlarms{"Statopr", "statalrm", "Statlok", "Statcomm", "Meld_Buf"};
const QStringList kLocal{"ND_Mod", "ND_Input"};

INSTANTIATE_TEST_SUITE_P(Rebuild, Options,
                         ::testing::Values(OptionCase{"None", false, false, false, {}},
                                           OptionCase{"Logs", true, false, false, kLogs},
                                           OptionCase{"ActiveAlarms", false, true, false, kAlarms},
                                           OptionCase{"KuvLocal", false, false, true, kLocal},
                                           OptionCase{"All", true, true, true, kLogs + kAlarms + kLocal}),
                         [](const auto &info) { return std::string(info.param.name); });

// A rebuild carries every field of every table over, value and kind, so nothing a site stored is
// lost by rebuilding, whatever the table's fields are.
TEST_F(RebuildTest, EveryFieldOfEveryTableKeepsItsValue)
{
    fillSchema();
    QMap<QString, QList<QVariantMap>> before;
    for (const TTableDef &d : TKuvSchema::Definitions())
        before[d.name] = rows(d.name);
    ASSERT_TRUE(mt.RebuildDatabase());
    for (const TTableDef &d : TKuvSchema::Definitions()) {
        const QList<QVariantMap> after = rows(d.name);
        ASSERT_EQ(before[d.name].size(), 1) << d.name.toStdString();
        const QVariantMap &sample = before[d.name].front();
        EXPECT_EQ(sample.size(), d.fields.size()) << d.name.toStdString();
        const auto kept = std::find(after.begin(), after.end(), sample);
        EXPECT_TRUE(kept != after.end()) << d.name.toStdString() << " lost its row";
        if (kept != after.end() || after.isEmpty())
            continue;
        for (auto it = sample.begin(); it != sample.end(); ++it) {
            EXPECT_EQ(after.front().value(it.key()), it.value())
                << d.name.toStdString() << "." << it.key().toStdString();
        }
    }
}

// Older databases declared a status row's call timer and a restore message's alarm number as
// small integers; after a rebuild they take values beyond that range.
TEST_F(RebuildTest, WidenedFieldsTakeLargeValuesAfterTheRebuild)
{
    auto allFields = [](const char *table) {
        QStringList names;
        for (const TFieldDef &f : TKuvSchema::Def(table).fields)
            names << f.name;
        return names;
    };
    createTable(olderDef("Statopr", allFields("Statopr"), {{"TimeOutTimer", FieldKind::SmallInt}}));
    createTable(olderDef("StatRust", allFields("StatRust"), {{"AlarmSysNr", FieldKind::SmallInt}}));
    addRows("Statopr", {{{"AlarmVolgNummer", 1}, {"TimeOutTimer", 30}}});
    addRows("StatRust", {{{"AlarmSysNr", 7}, {"ServiceManNr", 1}}});
    {
        TDatabase db(data);
        db.open();
        TTableOf<Tbl::Statopr> t(&db);
        t.open();
        t.edit();
        EXPECT_TRUE(RaisesStoreError([&] { t.fieldByName(Tbl::Statopr::TimeOutTimer).setValue(35623); },
                                     DbErr::maxValue)); // the old field refuses it
        t.cancel();
    }

    ASSERT_TRUE(mt.RebuildDatabase());
    EXPECT_FALSE(mt.ErrorReported());

    TDatabase db(data);
    db.open();
    EXPECT_EQ(db.tableDef("Statopr").field("TimeOutTimer")->kind, FieldKind::Integer);
    EXPECT_EQ(db.tableDef("StatRust").field("AlarmSysNr")->kind, FieldKind::Integer);
    TTableOf<Tbl::Statopr> opr(&db);
    opr.open();
    EXPECT_EQ(opr.fieldByName(Tbl::Statopr::TimeOutTimer).asInteger(), 30); // the old value came through
    opr.edit();
    opr.fieldByName(Tbl::Statopr::TimeOutTimer).setValue(35623);
    opr.post();
    TTableOf<Tbl::StatRust> rust(&db);
    rust.open();
    EXPECT_TRUE(rust.findKey({7, 1}));
    rust.append();
    rust.fieldByName(Tbl::StatRust::AlarmSysNr).setValue(40000);
    rust.fieldByName(Tbl::StatRust::ServiceManNr).setValue(1);
    rust.post();
    EXPECT_EQ(rows("Statopr").value(0).value("TimeOutTimer").toInt(), 35623);
    EXPECT_TRUE(rust.findKey({40000, 1}));
    EXPECT_EQ(rust.fieldByName(Tbl::StatRust::AlarmSysNr).asInteger(), 40000);
}

TEST_F(RebuildTest, TwentyFourHourCheckIsRepairedAgainstTheAlarms)
{
    createSchema();
    auto alarm = [](int lok, int code, int type) {
        return QVariantMap{{"Lokatiecode", lok}, {"Alarmcode", code}, {"AlarmType", type}};
    };
    auto check = [](int lok, int code, bool ok) {
        return QVariantMap{{"Lokatiecode", lok}, {"AlarmCode", code}, {"24uurOk", ok}};
    };
    addRows("Alarm", {alarm(1, 1, 3), alarm(1, 2, 1), alarm(2, 1, 3), alarm(3, 3, 3)});
    addRows("Stat24u",
            {
                check(1, 1, false), // type 3: kept as it is
                check(1, 2, true), // type 1: removed
                check(4, 4, true), // no such alarm: removed
                check(3, 3, false), // type 3: kept as it is
            }); // (2, 1) of type 3 has no row: added, ok
    ASSERT_TRUE(mt.RebuildDatabase());
    QList<std::tuple<int, int, bool>> got;
    for (const QVariantMap &r : rows("Stat24u"))
        got << std::make_tuple(r["Lokatiecode"].toInt(), r["AlarmCode"].toInt(), r["24uurOk"].toBool());
    const QList<std::tuple<int, int, bool>> want{{1, 1, false}, {2, 1, true}, {3, 3, false}};
    EXPECT_EQ(got, want);
}

// The same test program, started as another program connected to the database.

TEST_F(RebuildTest, AnotherConnectedProgramIsRefusedAndNothingChanges)
{
    fillSchema();
    writeFile(data + "KUVLOCAL.INI", "[IP]\r\nOIPort=8132\r\n");
    {
        TestChild other("HoldDatabase", {data});
        ASSERT_TRUE(other.Start());
        const auto before = snapshot(tmp.path());
        EXPECT_FALSE(mt.RebuildDatabase());
        EXPECT_TRUE(mt.ErrorReported());
        EXPECT_EQ(messages, QStringList{kNotOpenedText});
        EXPECT_EQ(snapshot(tmp.path()), before); // no backup or work folder, no file touched
        other.Tell("end");
        EXPECT_EQ(other.WaitForExit(), 0);
    }
    messages.clear();
    EXPECT_TRUE(mt.RebuildDatabase());
    EXPECT_FALSE(mt.ErrorReported());
    EXPECT_EQ(count("Alarm"), 1);
}

TEST_F(RebuildTest, NoOtherProgramGetsInWhileTheRebuildRuns)
{
    fillSchema();
    QStringList probed;
    mt.ProgressChanged = [&] {
        if (mt.StepLine().isEmpty() || probed.contains(mt.StepLine()))
            return; // before the first test, and each step once
        probed << mt.StepLine();
        TDatabase other(data);
        EXPECT_TRUE(RaisesStoreError([&] { other.open(); }, DbErr::locked)) << mt.StepLine().toStdString();
    };
    ASSERT_TRUE(mt.RebuildDatabase());
    EXPECT_TRUE(probed.contains("Backing up current database"));
    EXPECT_TRUE(probed.contains("Transferring result files to Data directory"));
    EXPECT_TRUE(probed.contains("Database has been rebuilt")); // after the new file is in place
    TDatabase other(data);
    EXPECT_NO_THROW(other.open()); // and free again when it is done
}

TEST_F(RebuildTest, FilesThatAreNotTheDatabasesSurviveAndLogsAndSettingsAreKept)
{
    fillSchema();
    const QMap<QString, QByteArray> files{{"notes.txt", "keep me"},      {"ALARM.DB", "an old table file"},
                                          {"sub/keep.txt", "nested"},    {"KUVLOCAL.INI", "[IP]\r\nIntPort=8131\r\n"},
                                          {"KuvMeld.Log", "line 1\r\n"}, {"other.ini", "x=1"}};
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(data + it.key(), it.value());
    ASSERT_TRUE(mt.RebuildDatabase());
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_EQ(readFile(data + it.key()), it.value()) << it.key().toStdString();

    const QString backup = data + "backup_20240305-170809/";
    EXPECT_EQ(mt.BackupDirectory(), backup);
    QStringList saved = QDir(backup).entryList(QDir::Files);
    saved.removeAll("kuv.lck");
    saved.sort();
    EXPECT_EQ(saved, QStringList({"KUVLOCAL.INI", "KuvMeld.Log", "kuv.sqlite", "other.ini"}));
    EXPECT_EQ(readFile(backup + "KuvMeld.Log"), files["KuvMeld.Log"]);
    EXPECT_EQ(count("Logboek", backup), 1); // the backup is a whole database
    // They are not copied aside and back: nothing another program writes meanwhile is undone.
    EXPECT_FALSE(QFileInfo::exists(data + "temp_db/KUVLOCAL.INI"));
    // Nothing of the replacement is left lying about.
    for (const QString &f : QDir(data).entryList(QDir::Files))
        EXPECT_FALSE(f.contains(".copying")) << f.toStdString();
}

TEST_F(RebuildTest, ASecondRunInTheSameSecondReusesTheBackupFolder)
{
    fillSchema();
    ASSERT_TRUE(mt.RebuildDatabase());
    addRows("Lokatie", {{{"Lokatiecode", 2}}});
    ASSERT_TRUE(mt.RebuildDatabase());
    EXPECT_EQ(backupFolders(), QStringList{"backup_20240305-170809"});
    // The state before the second run: the sample location, the system location and location 2.
    EXPECT_EQ(count("Lokatie", data + "backup_20240305-170809/"), 3);
    now = QDateTime(QDate(2024, 11, 25), QTime(0, 0, 1));
    ASSERT_TRUE(mt.RebuildDatabase());
    EXPECT_EQ(backupFolders(), QStringList({"backup_20240305-170809", "backup_20241125-000001"}));
}

class TransferFailure : public RebuildTest, public ::testing::WithParamInterface<bool> { };

TEST_P(TransferFailure, LeavesTheOldDatabaseInPlaceAndIsReported)
{
    const bool showMessages = GetParam();
    createTable(olderDef("Alarm", {"AlarmSysNr", "Lokatiecode", "Alarmcode"}));
    addRows("Alarm", {{{"AlarmSysNr", 4}, {"Lokatiecode", 1}, {"Alarmcode", 1}}});
    writeFile(data + "notes.txt", "keep me");
    mt.ShowMessages = showMessages;
    QStringList renames;
    mt.RenameFile = [&](const QString &from, const QString &to) {
        renames << QFileInfo(from).fileName() + " -> " + QDir(data).relativeFilePath(to);
        return false; // a full or failing disk
    };
    EXPECT_FALSE(mt.RebuildDatabase());
    EXPECT_TRUE(mt.ErrorReported());
    EXPECT_EQ(renames, QStringList{"kuv.sqlite -> kuv.sqlite"});
    const QString text = "Error while transferring the rebuilt database to the data directory; "
                         "the old database has been kept";
    EXPECT_EQ(messages, showMessages ? QStringList{text} : QStringList{});
    EXPECT_TRUE(log.contains("Rebuild DB: " + text));
    EXPECT_NE(mt.StepLine(), "Database has been rebuilt");

    TDatabase db(data);
    db.open();
    EXPECT_EQ(db.tableNames(), QStringList{"Alarm"}); // the old database, not the new one
    EXPECT_EQ(db.tableDef("Alarm").fields.size(), 3);
    db.close();
    const QList<QVariantMap> alarms = rows("Alarm");
    ASSERT_EQ(alarms.size(), 1);
    EXPECT_EQ(alarms[0]["AlarmSysNr"].toInt(), 4);
    EXPECT_EQ(readFile(data + "notes.txt"), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Rebuild, TransferFailure, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "WithMessages" : "Silent"; });

TEST_F(RebuildTest, FailureWhileCreatingTheTablesLeavesTheDataAlone)
{
    fillSchema();
    writeFile(data + "temp_db", "a file where the work folder should be");
    const QByteArray before = readFile(TDatabase::fileNameIn(data));
    EXPECT_FALSE(mt.RebuildDatabase());
    EXPECT_TRUE(mt.ErrorReported());
    EXPECT_EQ(mt.StepLine(), "Error (11)()");
    EXPECT_EQ(messages, QStringList{"An error has occorred while rebuilding the database (11)"});
    EXPECT_EQ(readFile(TDatabase::fileNameIn(data)), before);
    EXPECT_EQ(count("Alarm"), 1);
}

} // namespace
