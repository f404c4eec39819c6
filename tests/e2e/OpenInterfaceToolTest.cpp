// The open interface tool beside the real engine on a throw-away site: its settings reach the
// engine (the port through "KUVLOCAL.INI", its own DDE topics through "dde.db"), and its test
// alarms over TCP and DDE are answered. The tool runs in process with its window.
#include "DemoSite.h"
#include "EnginePorts.h"
#include "FreePort.h"
#include "KuvOi.h"
#include "KuvProgram.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"
#include "dde/DdeLink.h"
#include "mainfrm.h"
#include "tablestore/TableStore.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class OpenInterfaceTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDdeServiceName(QStringLiteral("KuvOi"));
        ASSERT_EQ(engine.Run({"CHECKDB"}), 0) << engine.Output().toStdString();
        ports = WriteFreeEnginePorts(env.DataDir());
        ASSERT_NE(ports.oi, 0);
        ASSERT_TRUE(IniWriteInteger(ini(), "LOCAL", "Autostart", 0));
        TDatabase db(env.DataDir());
        db.open();
        DemoSite::Seed(db, QDate::currentDate());
    }
    void TearDown() override
    {
        if (engine.Pid() > 0) {
            engine.Signal(SIGTERM);
            engine.WaitForExit();
        }
        SetDdeServiceName({});
    }

    QString ini() const { return QDir(env.DataDir()).filePath("KUVLOCAL.INI"); }
    QString engineLog() const { return KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVMELD.LOG")); }
    static QStringList Items(const QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    TempKuvEnvironment env;
    EnginePorts ports;
    KuvProgram engine{env, "kuvmeld"};
};

TEST_F(OpenInterfaceTool, ItsSettingsReachTheEngineAndItsTestAlarmsAreAnswered)
{
    const quint16 port = FreePort(); // never the engine's two
    {
        // Set up by hand as its user would: the tool's own topics, and a new port.
        TKuvOi first;
        ASSERT_TRUE(first.Start()) << first.StartError().toStdString();
        KuvOi::TMainForm form(first);
        form.dbeApp->setText("KuvOi");
        form.dbeTopic->setText("TestServer");
        form.dbeItem->setText("DdeResult");
        form.MaskEdit1->setText(QString::number(port));
        form.btnSave->setEnabled(true);
        form.btnSave->click();
        ASSERT_FALSE(form.btnSave->isEnabled());
    }
    EXPECT_EQ(IniReadInteger(ini(), "IP", "OIPort", 0), port);
    EXPECT_EQ(IniReadInteger(ini(), "IP", "IntPort", 0), ports.link);
    EXPECT_EQ(IniReadInteger(ini(), "LOCAL", "Autostart", -1), 0);

    engine.Start({});
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return engineLog().contains("Reg module(5) e-mail"); }))
        << engine.Output().toStdString();

    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    ASSERT_EQ(oi.Port(), port);
    KuvOi::TMainForm form(oi);
    form.medtInput->setText(QStringLiteral("%1").arg(DemoSite::NoCallAlarm, 2, 10, QLatin1Char('0')));

    // Over TCP: the line and the engine's reply in the TCP list.
    form.Button2->click();
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return Items(form.lbxIP).filter("Recv: ").size() >= 1; }, 30000))
        << Items(form.lbxIP).join('|').toStdString() << engineLog().toStdString();
    EXPECT_EQ(Items(form.lbxIP).value(0), "Send: [KUV RCVALARM 02,0001,03,A,1,Test text]");
    EXPECT_EQ(Items(form.lbxIP).filter("Recv: ").value(0), "Recv: OK");

    // Over DDE: the engine answers into the tool's result field and copies what it got to the
    // tool's debug topic.
    form.medtStat->setText("R");
    form.SendButton->click();
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return !form.edtResult->text().isEmpty(); }, 30000))
        << Items(form.lbxDebug).join('|').toStdString() << engineLog().toStdString();
    EXPECT_EQ(form.edtResult->text(), "OK");
    ASSERT_TRUE(KuvProgram::WaitUntil([&] {
        return Items(form.lbxDebug).contains("FrmComm Received: [KUV RCVALARM 02,0001,03,R,1,Test text]");
    })) << Items(form.lbxDebug).join('|').toStdString();
    EXPECT_FALSE(Items(form.lbxDebug).contains("Unable to link with Kuv"));
    EXPECT_TRUE(oi.TestTopicOpen());

    // Closed: the engine lets go of the tool's topics.
    form.close();
    EXPECT_FALSE(oi.ClientLinked());
    EXPECT_FALSE(oi.TestTopicOpen());
    EXPECT_FALSE(oi.DebugTopicOpen());
}

// The program itself: without a database it ends at once with its reason; with one it runs until
// the session ends, and then closes in order.
TEST_F(OpenInterfaceTool, TheProgramEndsWithItsReasonWithoutADatabaseAndInOrderAtTheSessionsEnd)
{
    KuvProgram tool(env, "KuvOi");
    tool.Start({});
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return QFile::exists(DdeSocketPath("KuvOi", "TestServer")); }))
        << tool.Output().toStdString();
    tool.Signal(SIGTERM);
    ASSERT_TRUE(tool.WaitForExit());
    EXPECT_EQ(tool.ExitCode(), 0) << tool.Output().toStdString();

    QFile::remove(QDir(env.DataDir()).filePath("kuv.sqlite"));
    KuvProgram again(env, "KuvOi");
    EXPECT_EQ(again.Run({}), 1);
    EXPECT_TRUE(again.Output().contains("Error while connecting to database")) << again.Output().toStdString();
}

} // namespace
