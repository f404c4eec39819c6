// The console as a program beside a database the engine made: the start-up repair, one console
// per user, and a database that cannot be opened.
#include "KuvProgram.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class ConsoleProgram : public ::testing::Test {
protected:
    QString log() const { return QDir(env.DataDir()).filePath("KUVBEDIEN.LOG"); }
    void createDatabase() { ASSERT_EQ(engine.Run({"CHECKDB"}), 0) << engine.Output().toStdString(); }
    template <class Table>
    void insert(const TFieldValues<Table> &values)
    {
        TDatabase db(env.DataDir());
        db.open();
        InsertRow<Table>(db, values);
    }
    void stop(KuvProgram &program)
    {
        program.Signal(SIGTERM);
        EXPECT_TRUE(program.WaitForExit());
    }

    TempKuvEnvironment env;
    KuvProgram engine{env, "kuvmeld"};
    KuvProgram console{env, "kuv"};
};

TEST_F(ConsoleProgram, StartRepairsTheConfigurationAndASecondConsoleLeavesItRunning)
{
    createDatabase();
    insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 0}, {Tbl::Servgrp::Naam, "nul"}});
    insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 0}, {Tbl::Servkrs::ServicermanNummer, 1}});
    insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 10000}, {Tbl::Lokatie::Naam, "Te hoog"}});
    console.Start({});
    ASSERT_TRUE(KuvProgram::WaitUntil([&] {
        return KuvProgram::ReadText(log()).contains("Incorrect record deleted in table LOKATIE");
    })) << console.Output().toStdString();
    const QString text = KuvProgram::ReadText(log());
    EXPECT_TRUE(text.contains(";;;Incorrect record deleted in table SERVGRP;\r\n\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Incorrect record deleted in table SERVKRS"));

    KuvProgram second{env, "kuv"};
    EXPECT_EQ(second.Run({}), 0);
    EXPECT_TRUE(second.Output().contains("KuvBedien runs already")) << second.Output().toStdString();
    EXPECT_FALSE(console.WaitForExit(0));
    stop(console);
}

TEST_F(ConsoleProgram, DemoUsesTheDemoDatabase)
{
    createDatabase();
    // Only "KUV" has a database here.
    EXPECT_EQ(console.Run({"DEMO"}), 1);
    EXPECT_TRUE(console.Output().contains("The database cannot be opened")) << console.Output().toStdString();
    // The operator reads it in the console's default language, with the folder it looked in.
    EXPECT_TRUE(console.Output().contains("De database kan niet worden geopend.")) << console.Output().toStdString();
    EXPECT_FALSE(QFile::exists(QDir(env.DemoDataDir()).filePath("KUVBEDIEN.LOG")));
    // The console makes no database of its own; it says which program does.
    EXPECT_FALSE(QFile::exists(QDir(env.DemoDataDir()).filePath("kuv.sqlite")));
    EXPECT_TRUE(console.Output().contains("kuvmeld CHECKDB DEMO")) << console.Output().toStdString();
}

} // namespace
