// An output switched by hand at the console (the console's own switching form, in this process, on
// the running engine's database) reaches the field interface: the real engine serves the change on
// the interface's next "[KUV SYNCDB " request over the open interface, and only the change. A plain
// open-interface client stands in for the field interface program.
#include "EnginePorts.h"
#include "FrmOutput.h"
#include "KUV_DM.h"
#include "KuvProgram.h"
#include "KuvTables.h"
#include "OiLines.h"
#include "ScriptedDialogs.h"
#include "TempKuvEnvironment.h"
#include "TimerDriver.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kInterface = 2;
constexpr int kReplyMs = 20000;

class OutputSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(engine.Run({"CHECKDB"}), 0) << engine.Output().toStdString();
        ports = WriteFreeEnginePorts(env.DataDir());
        ASSERT_NE(ports.oi, 0);
        TDatabase db(env.DataDir());
        db.open();
        TTableOf<Tbl::Local> local(&db);
        local.open();
        for (int id : {kInterface, 5}) {
            local.insert();
            local.setValue(Tbl::Local::LocalID, id);
            local.setValue(Tbl::Local::Name, QStringLiteral("Gemaal %1").arg(id));
            local.post();
        }
        TTableOf<Tbl::Outputs> outputs(&db);
        outputs.open();
        const struct {
            int id;
            const char *address;
            int type;
            int pulse;
        } rows[] = {{kInterface, "01-A-1", 2, 0}, {kInterface, "01-B-3", 1, 7}, {5, "07-C-2", 2, 0}};
        for (const auto &r : rows) {
            outputs.insert();
            outputs.setValue(Tbl::Outputs::LocalID, r.id);
            outputs.setValue(Tbl::Outputs::Address, QString::fromLatin1(r.address));
            outputs.setValue(Tbl::Outputs::Type, r.type);
            outputs.setValue(Tbl::Outputs::PulseDelay, r.pulse);
            outputs.setValue(Tbl::Outputs::State, 0);
            outputs.setValue(Tbl::Outputs::Synchonized, 1);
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

    QString engineLog() const { return KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVMELD.LOG")); }

    // One request of the field interface: the output lines the engine sends, then its reply.
    QStringList SyncDb(QTcpSocket &socket)
    {
        socket.write(QByteArray("[KUV SYNCDB ") + QByteArray::number(kInterface) + "]\r");
        QStringList lines;
        QByteArray buffer;
        QDeadlineTimer deadline(kReplyMs);
        while (!deadline.hasExpired()) {
            if (socket.bytesAvailable() == 0 &&
                !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
            buffer += socket.readAll();
            int cr;
            while ((cr = int(buffer.indexOf('\r'))) >= 0) {
                const QString line = QString::fromLatin1(buffer.left(cr)).trimmed();
                buffer.remove(0, cr + 1);
                if (line.isEmpty())
                    continue;
                lines << line;
                if (!OiLines::StartsWith(line, OiLines::TCommand::Output))
                    return lines;
            }
        }
        lines << QStringLiteral("(no reply)");
        return lines;
    }

    TempKuvEnvironment env;
    EnginePorts ports;
    KuvProgram engine{env, "kuvmeld"};
};

TEST_F(OutputSwitch, TheEngineServesTheConsolesSwitchToTheFieldInterfaceOnce)
{
    engine.Start({});
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return engineLog().contains("Reg module(5) e-mail"); }))
        << engine.Output().toStdString();
    QTcpSocket field;
    field.connectToHost(QStringLiteral("127.0.0.1"), ports.oi);
    ASSERT_TRUE(field.waitForConnected(kReplyMs));
    // Nothing has changed since the interface was served.
    EXPECT_EQ(SyncDb(field), QStringList{"OK"});

    // The operator switches the on/off output on and gives the pulse output a pulse.
    ScriptedDialogs dialogs;
    TdmKuv dm({QStringLiteral("kuv")});
    ASSERT_FALSE(dm.CouldNotOpen()) << dm.OpenError().toStdString();
    TfrmmOutputs form(dm);
    form.FormShow();
    ASSERT_EQ(form.Lines().size(), 3u);
    ASSERT_EQ(form.Lines()[0].address, QStringLiteral("01-A-1"));
    ASSERT_EQ(form.Lines()[1].address, QStringLiteral("01-B-3"));
    form.GridMouseDown(0);
    form.GridMouseUp();
    form.GridMouseDown(1);
    form.GridMouseUp();

    // The interface's next request gets both changes, the other interface's output not; the one
    // after that nothing more.
    EXPECT_EQ(SyncDb(field), QStringList({"[KUV OUTPUT 01-A-1,2,0,1]", "[KUV OUTPUT 01-B-3,1,7,1]", "OK"}));
    EXPECT_EQ(SyncDb(field), QStringList{"OK"});

    // The form follows: the on/off output stays on, the pulse is over.
    ASSERT_TRUE(FireTimer(*form.tmrRefresh));
    EXPECT_EQ(form.ShownPicture(0), 1);
    EXPECT_EQ(form.Lines()[1].state, 0);
    EXPECT_EQ(form.ShownPicture(1), 2);

    // Switched off again, the change goes out once more.
    form.GridMouseDown(0);
    form.GridMouseUp();
    EXPECT_EQ(SyncDb(field), QStringList({"[KUV OUTPUT 01-A-1,2,0,0]", "OK"}));
}

} // namespace
