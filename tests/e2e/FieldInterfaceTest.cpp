// The field interface program beside the real engine on a throw-away site: it fetches its output
// list over the open interface, stores it, runs as one instance only and writes its settings when
// the session ends.
#include "EnginePorts.h"
#include "KuvProgram.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class FieldInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(engine.Run({"CHECKDB"}), 0) << engine.Output().toStdString();
        ports = WriteFreeEnginePorts(env.DataDir());
        ASSERT_NE(ports.oi, 0);
        ASSERT_TRUE(IniWriteInteger(ini(), "LOCAL", "WDid", 2));
        TDatabase db(env.DataDir());
        db.open();
        TTable outputs(&db, Tbl::Outputs::Table);
        outputs.open();
        for (const auto &[id, address] : {std::pair{2, "01-A-1"}, std::pair{2, "01-B-3"}, std::pair{5, "07-C-2"}}) {
            outputs.insert();
            outputs.setValue("LocalID", id);
            outputs.setValue("Address", QString::fromLatin1(address));
            outputs.setValue("Type", 2);
            outputs.setValue("PulseDelay", 0);
            outputs.setValue("State", 1);
            outputs.post();
        }
    }
    void TearDown() override
    {
        if (engine.Pid() > 0) {
            engine.Signal(SIGTERM);
            engine.WaitForExit();
        }
    }

    QString ini() const { return QDir(env.DataDir()).filePath("KUVLOCAL.INI"); }
    QString localLog() const { return KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVLOCAL.LOG")); }
    QString engineLog() const { return KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVMELD.LOG")); }
    QStringList storedOutputs() const
    {
        TDatabase db(env.DataDir());
        db.open();
        TTable t(&db, Tbl::Loc_Out::Table);
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next())
            rows << t.value("Address").toString() + "," + QString::number(t.value("State").toInt());
        return rows;
    }

    TempKuvEnvironment env;
    EnginePorts ports;
    KuvProgram engine{env, "kuvmeld"};
    KuvProgram local{env, "kuvlocal"};
};

TEST_F(FieldInterface, FetchesItsOutputListFromTheEngineAndStoresIt)
{
    engine.Start({});
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return engineLog().contains("Reg module(5) e-mail"); }))
        << engine.Output().toStdString();
    local.Start({});
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return localLog().contains("DB Outputs received"); }))
        << local.Output().toStdString() << localLog().toStdString();
    // Only this program's outputs (id 2): the id went with the request.
    EXPECT_EQ(storedOutputs(), QStringList({"01-A-1,1", "01-B-3,1"}));

    // A second copy ends at once and leaves the running one alone.
    KuvProgram second(env, "kuvlocal");
    EXPECT_EQ(second.Run({}), 0);

    local.Signal(SIGTERM);
    ASSERT_TRUE(local.WaitForExit());
    EXPECT_EQ(local.ExitCode(), 0);
    const QString settings = KuvProgram::ReadText(ini());
    EXPECT_TRUE(settings.contains("[Com]\r\nPort=1\r\n")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("NetType=0")) << settings.toStdString();
}

TEST_F(FieldInterface, EndsWithItsReasonWhenThereIsNoDatabase)
{
    QDir(env.DataDir()).removeRecursively();
    QDir().mkpath(env.DataDir());
    EXPECT_EQ(local.Run({}), 1);
    EXPECT_TRUE(local.Output().contains("Error while connecting to database")) << local.Output().toStdString();
}

} // namespace
