// The engine as a program: first start, a second copy, the orderly stop on SIGTERM, and the
// unclean stop that the next start repairs.
#include "EnginePorts.h"
#include "FldTts.h"
#include "KuvProgram.h"
#include "KuvTables.h"
#include "ReadOnlyPath.h"
#include "TempKuvEnvironment.h"
#include "TestChild.h"
#include "Tvx_Ini.h"
#include "TypedTables.h"
#include "kernelobjects/TNamedObject.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

class EngineProgram : public ::testing::Test {
protected:
    QString log() const { return QDir(env.DataDir()).filePath("KUVMELD.LOG"); }
    QString marker() const { return QDir(env.Root()).filePath("kuv/meld.act"); }
    QString trace() const { return QDir(engine.ProgramFolder()).filePath("startup.log"); }
    bool logHas(const QString &text) const { return KuvProgram::ReadText(log()).contains(text); }

    QString ini() const { return KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVLOCAL.INI")); }

    void createDatabase() { ASSERT_EQ(engine.Run({"CHECKDB"}), 0) << engine.Output().toStdString(); }

    // Every engine that gets as far as listening does so on free ports.
    void useFreePorts()
    {
        ports = WriteFreeEnginePorts(env.DataDir());
        ASSERT_NE(ports.oi, 0);
    }

    // Waits until this run's logbook machine has written its first lines: the last timer machine
    // has its module line.
    void startAndWaitUntilRunning()
    {
        ASSERT_NO_FATAL_FAILURE(useFreePorts());
        const int before = int(KuvProgram::ReadText(log()).size());
        engine.Start({});
        ASSERT_TRUE(KuvProgram::WaitUntil([&] {
            return KuvProgram::ReadText(log()).mid(before).contains("Reg module(5) e-mail");
        })) << engine.Output().toStdString();
    }

    void stopInOrder()
    {
        engine.Signal(SIGTERM);
        ASSERT_TRUE(engine.WaitForExit());
        EXPECT_EQ(engine.ExitCode(), 0) << engine.Output().toStdString()
                                        << KuvProgram::ReadText(log()).right(4000).toStdString();
        EXPECT_FALSE(QFile::exists(marker()));
        const QStringList lines = KuvProgram::ReadLines(log());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().endsWith(";;;Einde Kuvmeld;")) << lines.last().toStdString();
    }

    TempKuvEnvironment env;
    EnginePorts ports;
    KuvProgram engine{env, "kuvmeld"};
};

TEST_F(EngineProgram, FirstStartMakesItsFilesAndSigtermStopsInOrder)
{
    createDatabase();
    EXPECT_TRUE(QFile::exists(QDir(env.DataDir()).filePath("kuv.sqlite")));
    EXPECT_FALSE(QFile::exists(marker())); // a check-database run leaves no marker
    // The first run writes the default ports; the start then listens on the free ones put there.
    EXPECT_TRUE(ini().contains("[IP]\r\nOIPort=8132\r\nIntPort=8131\r\n")) << ini().toStdString();
    EXPECT_FALSE(ini().contains("Autostart"));
    startAndWaitUntilRunning();

    EXPECT_TRUE(QFile::exists(marker()));
    EXPECT_TRUE(TNamedObject::Exists("MeldBestaat")); // the console's sign that the engine runs
    EXPECT_TRUE(ini().contains(QString("[IP]\r\nOIPort=%1\r\nIntPort=%2\r\n").arg(ports.oi).arg(ports.link)))
        << ini().toStdString();
    EXPECT_FALSE(ini().contains("Autostart"));
    QTcpSocket openInterface;
    openInterface.connectToHost("127.0.0.1", ports.oi);
    EXPECT_TRUE(openInterface.waitForConnected(10000)) << openInterface.errorString().toStdString();

    // The start-up trace, step by step, ends with the message loop.
    const QStringList trace = KuvProgram::ReadLines(this->trace());
    QStringList steps;
    for (const QString &line : trace)
        steps << line.section(';', 2, 2);
    const int first = int(steps.lastIndexOf("check running app"));
    ASSERT_GE(first, 0);
    QStringList expected{"check running app",
                         "set localshare",
                         "initialize application",
                         "set application title",
                         "create main form",
                         "mainform: initialise audio",
                         "mainform: register shutdown",
                         "mainform: set variables",
                         "mainform: set errorhandler",
                         "mainform: create sockets",
                         "mainform: create email engine",
                         "mainform: check param demo",
                         "mainform: connect database",
                         "mainform: set logfile path",
                         "mainform: close connection",
                         "mainform: set netdir",
                         "mainform: start writing to kuvmeld.log",
                         "mainform: check spraak",
                         "mainform: check versie",
                         "mainform: create operator form",
                         "mainform: create statlok form",
                         "frmStatLok: Get windows version",
                         "frmStatLok: Initialize variables",
                         "frmStatLok: Initialize beeper timer",
                         "frmStatLok: Initialize startup timer",
                         "frmStatLok: Refresh labels",
                         "frmStatLok: form created",
                         "mainform: set printer",
                         "mainform: set UI",
                         "mainform: start controltimer",
                         "mainform: start statemachines",
                         "set startfolder",
                         "start application"};
    if (FluencyEngineAvailable(true))
        expected.insert(expected.indexOf("mainform: create operator form"), "mainform: init tts");
    EXPECT_EQ(steps.mid(first), expected);

    TDatabase db(env.DataDir());
    db.open();
    QStringList tables = db.tableNames();
    tables.removeAll("sqlite_sequence");
    EXPECT_EQ(tables.size(), 37);
    TTableOf<Tbl::Version> version(&db);
    ASSERT_TRUE(KuvProgram::WaitUntil([&] {
        version.close();
        version.open();
        return version.locate(Tbl::Version::ModuleNaam, {"KUVmeld"});
    }));
    EXPECT_EQ(version.fieldByName(Tbl::Version::VersionInfo).asString(), "5.2");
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
        TTableOf<Tbl::Lokatie> lokatie(&db);
        lokatie.open();
        lokatie.insert();
        lokatie.fieldByName(Tbl::Lokatie::Lokatiecode).setValue(17);
        lokatie.fieldByName(Tbl::Lokatie::Naam).setValue("Gemaal Noord");
        lokatie.post();
    }
    engine.Signal(SIGKILL);
    ASSERT_TRUE(engine.WaitForExit());
    EXPECT_TRUE(QFile::exists(marker()));
    // Nothing stale is left by a killed engine. A program start of its own may be between its fork
    // and its exec at the kill, holding a copy of the engine's handles for that moment.
    EXPECT_TRUE(KuvProgram::WaitUntil([] { return !TNamedObject::Exists("MeldBestaat"); }, 5000));

    startAndWaitUntilRunning();
    EXPECT_TRUE(logHas("Database has been rebuilt!"));
    stopInOrder();
    TDatabase db(env.DataDir());
    TTableOf<Tbl::Lokatie> lokatie(&db);
    lokatie.open();
    EXPECT_TRUE(lokatie.findKey({17})); // the rebuild kept the rows
    EXPECT_EQ(lokatie.fieldByName(Tbl::Lokatie::Naam).asString(), "Gemaal Noord");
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

TEST_F(EngineProgram, ADatabaseThatCannotBeUsedSaysWhyOnStandardErrorAndInTheLog)
{
    createDatabase();
    const QString file = QDir(env.DataDir()).filePath("kuv.sqlite");
    const QByteArray good = KuvProgram::ReadText(file).toLatin1();
    QFile::remove(marker());
    struct Case {
        const char *name;
        std::function<void()> spoil;
        const char *reason;
    } cases[] = {
        {"not a database",
         [&] {
             QFile f(file);
             f.open(QIODevice::WriteOnly);
             f.write("a text, no tables\n");
         },
         "file is not a database"},
        {"truncated",
         [&] {
             QFile f(file);
             f.open(QIODevice::WriteOnly);
             f.write(good.left(3000));
         },
         "database disk image is malformed"},
        {"missing", [&] { QFile::remove(file); }, "run \"kuvmeld CHECKDB\" to make it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        KuvProgram run(env, "kuvmeld");
        EXPECT_EQ(run.Run({}), 1);
        const QStringList said = run.Output().split('\n').filter("kuvmeld: ");
        EXPECT_EQ(said.filter(c.reason).size(), 1) << run.Output().toStdString();
        EXPECT_TRUE(logHas(c.reason));
    }
}

TEST_F(EngineProgram, ACheckThatFailsEndsWithAnErrorAndItsReason)
{
    createDatabase();
    QFile(marker()).open(QIODevice::WriteOnly);
    // Another program holds the database: the rebuild is refused.
    TestChild other("HoldDatabase", {env.DataDir()});
    ASSERT_TRUE(other.Start());
    EXPECT_NE(engine.Run({"CHECKDB"}), 0);
    EXPECT_TRUE(engine.Output().contains("was not rebuilt")) << engine.Output().toStdString();
    EXPECT_TRUE(QFile::exists(marker()));
}

TEST_F(EngineProgram, AConfigurationThatCannotBeWrittenOrReadIsReportedAndTheEngineRuns)
{
    createDatabase();
    {
        // The engine wants to write LOCAL SHARE: a file it may not write.
        QFile config(env.ConfigFile());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write("[Database Engine]\n\\SYSTEM\\INIT\\LOCAL SHARE=FALSE\n");
    }
    {
        ReadOnlyPath readOnly(env.ConfigFile());
        if (!readOnly.Active())
            GTEST_SKIP() << "no immutable files here";
        startAndWaitUntilRunning();
        EXPECT_TRUE(engine.Output().contains("The configuration could not be written"))
            << engine.Output().toStdString();
        stopInOrder();
    }
    {
        QFile config(env.ConfigFile());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Counted from the text, so the NUL at its start is written and nothing past its end is read.
        static const char garbage[] = "\x00\xff[[[=\n\x01garbage=";
        config.write(garbage, sizeof garbage - 1);
    }
    startAndWaitUntilRunning();
    stopInOrder();
}

// A headless run with its gateway beside it says nothing at all: no line of the toolkit's either
// (no sound server, a window manager's hints that mean nothing without a screen).
TEST_F(EngineProgram, RoutineRunsLeaveStandardErrorAlone)
{
    createDatabase();
    KuvProgram gateway(env, "kuvpoort"); // in the engine's program folder
    startAndWaitUntilRunning();
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return logHas("Handle ontvangen van KuvPoort"); }))
        << KuvProgram::ReadText(log()).right(3000).toStdString();
    stopInOrder();
    EXPECT_EQ(engine.Output().trimmed(), QString()) << engine.Output().toStdString();
    EXPECT_FALSE(logHas("KuvPoort not started"));
}

// Without its gateway the engine runs on but can call nobody out: standard error says so once
// (not at every try), and the tries come at the pace of the machines' restarts.
TEST_F(EngineProgram, AGatewayThatCannotBeStartedIsSaidOnceOnStandardError)
{
    createDatabase();
    startAndWaitUntilRunning();
    auto tries = [&] { return int(KuvProgram::ReadText(log()).count("KuvPoort not started")); };
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return tries() >= 1; })) << KuvProgram::ReadText(log()).toStdString();
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return tries() >= 2; })) << KuvProgram::ReadText(log()).toStdString();
    // Every machine stops and starts again between two tries, waiting 5 s on each side.
    EXPECT_GE(sinceFirst.elapsed(), 4000);
    const QString said = engine.Output();
    EXPECT_EQ(said.count("kuvmeld: The gateway "), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir(engine.ProgramFolder()).filePath("kuvpoort") + " cannot be started (it is missing)"))
        << said.toStdString();
    stopInOrder();
}

// A copy of the database file alone, taken while the engine runs (a backup), holds what the
// console wrote a moment later, though the console stays connected (its connection keeps the
// storage engine's log).
TEST_F(EngineProgram, ACopyOfTheDatabaseFileHoldsTheRowsAMomentAfterTheyWereWritten)
{
    createDatabase();
    startAndWaitUntilRunning();
    auto locationsInACopy = [&] {
        QTemporaryDir copyDir;
        if (!QFile::copy(QDir(env.DataDir()).filePath("kuv.sqlite"), QDir(copyDir.path()).filePath("kuv.sqlite")))
            return -1;
        TDatabase copy(copyDir.path());
        copy.open();
        TTableOf<Tbl::Lokatie> lokatie(&copy);
        lokatie.open();
        return lokatie.recordCount();
    };
    TDatabase console(env.DataDir());
    console.open();
    TTableOf<Tbl::Lokatie> lokatie(&console);
    lokatie.open();
    const int before = lokatie.recordCount();
    for (int code = 101; code <= 140; ++code) {
        lokatie.append();
        lokatie.fieldByName(Tbl::Lokatie::Lokatiecode).setValue(code);
        lokatie.fieldByName(Tbl::Lokatie::Naam).setValue(QString("Gemaal %1").arg(code));
        lokatie.post();
    }
    // The console's form lets go of its read as its event loop turns; its connection stays.
    console.checkForChanges();
    EXPECT_TRUE(QFile::exists(QDir(env.DataDir()).filePath("kuv.sqlite-wal")));
    EXPECT_TRUE(KuvProgram::WaitUntil([&] { return locationsInACopy() == before + 40; }, 30000))
        << locationsInACopy() << " of " << before + 40;
    stopInOrder();
    EXPECT_EQ(locationsInACopy(), before + 40);
}

TEST_F(EngineProgram, ALogThatCannotBeWrittenIsSaidOnceOnStandardError)
{
    createDatabase();
    ReadOnlyPath readOnly(log());
    if (!readOnly.Active())
        GTEST_SKIP() << "no immutable files here";
    ASSERT_NO_FATAL_FAILURE(useFreePorts());
    engine.Start({});
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return engine.Output().contains("cannot be written"); }))
        << engine.Output().toStdString();
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.WaitForExit());
    EXPECT_EQ(engine.Output().count("cannot be written"), 1) << engine.Output().toStdString();
}

TEST_F(EngineProgram, ASecondEngineSaysSo)
{
    createDatabase();
    startAndWaitUntilRunning();
    KuvProgram second(env, "kuvmeld");
    EXPECT_EQ(second.Run({}), 0);
    EXPECT_TRUE(second.Output().contains("kuvmeld: KuvMeld runs already")) << second.Output().toStdString();
    stopInOrder();
}

// The open interface listens where KUVLOCAL.INI says and lets in only the peers it allows.
TEST_F(EngineProgram, TheOpenInterfaceListensOnListenAddressAndLetsInOnlyAllowFrom)
{
    createDatabase();
    const QString ini = QDir(env.DataDir()).filePath("KUVLOCAL.INI");
    ASSERT_TRUE(IniWriteString(ini, "IP", "ListenAddress", "127.0.0.2"));
    ASSERT_TRUE(IniWriteString(ini, "IP", "AllowFrom", "127.0.0.3, bogus"));
    startAndWaitUntilRunning();
    const auto ask = [&](const char *from, const char *to, QByteArray *reply) {
        QTcpSocket s;
        if (from)
            s.bind(QHostAddress(QString::fromLatin1(from)));
        s.connectToHost(QHostAddress(QString::fromLatin1(to)), ports.oi);
        if (!s.waitForConnected(10000))
            return false;
        s.write("[KUV WD 5]\r");
        s.flush();
        while (!reply->contains('\r') && s.waitForReadyRead(10000))
            *reply += s.readAll();
        *reply += s.readAll();
        return true;
    };
    QByteArray reply;
    EXPECT_FALSE(ask(nullptr, "127.0.0.1", &reply)); // nothing listens there
    EXPECT_TRUE(ask("127.0.0.1", "127.0.0.2", &reply));
    EXPECT_EQ(reply, ""); // closed without a reply
    EXPECT_TRUE(ask("127.0.0.3", "127.0.0.2", &reply));
    EXPECT_EQ(reply, "OK\r");
    EXPECT_TRUE(KuvProgram::WaitUntil([&] { return logHas("OI client refused: 127.0.0.1 is not in AllowFrom"); }));
    EXPECT_TRUE(logHas("OI AllowFrom entry ignored (not an address or network): bogus"));
    stopInOrder();
}

} // namespace
