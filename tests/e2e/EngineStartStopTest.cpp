// The engine as a program: first start, a second copy, the orderly stop on SIGTERM, and the
// unclean stop that the next start repairs.
#include "FldTts.h"
#include "KuvProgram.h"
#include "TempKuvEnvironment.h"
#include "kernelobjects/TNamedObject.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class EngineProgram : public ::testing::Test {
protected:
    QString log() const { return QDir(env.DataDir()).filePath("KUVMELD.LOG"); }
    QString marker() const { return QDir(env.Root()).filePath("kuv/meld.act"); }
    QString trace() const { return QDir(engine.ProgramFolder()).filePath("startup.log"); }
    bool logHas(const QString &text) const { return KuvProgram::ReadText(log()).contains(text); }

    void createDatabase() { ASSERT_EQ(engine.Run({"CHECKDB"}), 0) << engine.Output().toStdString(); }

    // Waits until this run's logbook machine has written its first lines.
    void startAndWaitUntilRunning()
    {
        const int before = int(KuvProgram::ReadText(log()).size());
        engine.Start({});
        ASSERT_TRUE(KuvProgram::WaitUntil([&] {
            return KuvProgram::ReadText(log()).mid(before).contains("Reg module(1) Logging");
        })) << engine.Output().toStdString();
    }

    void stopInOrder()
    {
        engine.Signal(SIGTERM);
        ASSERT_TRUE(engine.WaitForExit());
        EXPECT_EQ(engine.ExitCode(), 0);
        EXPECT_FALSE(QFile::exists(marker()));
        const QStringList lines = KuvProgram::ReadLines(log());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().endsWith(";;;Einde Kuvmeld;")) << lines.last().toStdString();
    }

    TempKuvEnvironment env;
    KuvProgram engine{env, "kuvmeld"};
};

TEST_F(EngineProgram, FirstStartMakesItsFilesAndSigtermStopsInOrder)
{
    createDatabase();
    EXPECT_TRUE(QFile::exists(QDir(env.DataDir()).filePath("kuv.sqlite")));
    EXPECT_FALSE(QFile::exists(marker()));  // a check-database run leaves no marker
    startAndWaitUntilRunning();

    EXPECT_TRUE(QFile::exists(marker()));
    EXPECT_TRUE(TNamedObject::Exists("MeldBestaat"));  // the console's sign that the engine runs
    const QString ini = KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVLOCAL.INI"));
    EXPECT_TRUE(ini.contains("[IP]\r\nOIPort=8132\r\nIntPort=8131\r\n")) << ini.toStdString();
    EXPECT_FALSE(ini.contains("Autostart"));

    // The start-up trace, step by step, ends with the message loop.
    const QStringList trace = KuvProgram::ReadLines(this->trace());
    QStringList steps;
    for (const QString &line : trace)
        steps << line.section(';', 2, 2);
    const int first = int(steps.lastIndexOf("check running app"));
    ASSERT_GE(first, 0);
    QStringList expected{"check running app", "set localshare", "initialize application",
                               "set application title", "create main form", "mainform: initialise audio",
                               "mainform: register shutdown", "mainform: set variables",
                               "mainform: set errorhandler", "mainform: create sockets",
                               "mainform: create email engine", "mainform: check param demo",
                               "mainform: connect database", "mainform: set logfile path",
                               "mainform: close connection", "mainform: set netdir",
                               "mainform: start writing to kuvmeld.log", "mainform: check spraak",
                               "mainform: check versie", "mainform: set printer", "mainform: set UI",
                               "mainform: start controltimer", "mainform: start statemachines",
                               "set startfolder", "start application"};
    if (FluencyEngineAvailable(true))
        expected.insert(expected.indexOf("mainform: set printer"), "mainform: init tts");
    EXPECT_EQ(steps.mid(first), expected);

    TDatabase db(env.DataDir());
    db.open();
    QStringList tables = db.tableNames();
    tables.removeAll("sqlite_sequence");
    EXPECT_EQ(tables.size(), 37);
    TTable version(&db, "Version.db");
    ASSERT_TRUE(KuvProgram::WaitUntil([&] {
        version.close();
        version.open();
        return version.locate("ModuleNaam", {"KUVmeld"});
    }));
    EXPECT_EQ(version.fieldByName("VersionInfo").asString(), "5.2");
    db.close();

    // A second engine ends at once; with CHECKDB it says why first.
    KuvProgram second(env, "kuvmeld");
    EXPECT_EQ(second.Run({}), 0);
    EXPECT_TRUE(KuvProgram::ReadLines(this->trace()).last().endsWith("app running, exit;"));
    EXPECT_EQ(second.Run({"CHECKDB"}), 0);
    EXPECT_TRUE(second.Output().contains("KuvMeld must be closed before rebuilding the database"))
        << second.Output().toStdString();
    EXPECT_TRUE(QFile::exists(marker()));

    stopInOrder();
    EXPECT_FALSE(TNamedObject::Exists("MeldBestaat"));
}

TEST_F(EngineProgram, AKilledEngineLeavesItsMarkerAndTheNextStartRebuilds)
{
    createDatabase();
    startAndWaitUntilRunning();
    {
        TDatabase db(env.DataDir());
        TTable lokatie(&db, "Lokatie.DB");
        lokatie.open();
        lokatie.insert();
        lokatie.fieldByName("Lokatiecode").setValue(17);
        lokatie.fieldByName("Naam").setValue("Gemaal Noord");
        lokatie.post();
    }
    engine.Signal(SIGKILL);
    ASSERT_TRUE(engine.WaitForExit());
    EXPECT_TRUE(QFile::exists(marker()));
    EXPECT_FALSE(TNamedObject::Exists("MeldBestaat"));  // nothing stale is left by a killed engine

    startAndWaitUntilRunning();
    EXPECT_TRUE(logHas("Database has been rebuilt!"));
    stopInOrder();
    TDatabase db(env.DataDir());
    TTable lokatie(&db, "Lokatie.DB");
    lokatie.open();
    EXPECT_TRUE(lokatie.findKey({17}));  // the rebuild kept the rows
    EXPECT_EQ(lokatie.fieldByName("Naam").asString(), "Gemaal Noord");
}

TEST_F(EngineProgram, WithoutADatabaseTheEngineEndsAtTheDataModule)
{
    EXPECT_EQ(engine.Run({}), 1);
    const QStringList lines = KuvProgram::ReadLines(trace());
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[lines.size() - 3].endsWith("mainform: database not opened;"));
    EXPECT_TRUE(lines.last().endsWith("start application;"));
    EXPECT_TRUE(logHas("Unable to link table: "));
}

} // namespace
