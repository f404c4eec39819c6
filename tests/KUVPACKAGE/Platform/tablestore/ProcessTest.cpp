// What another program sees: its posts after a refresh, and the exclusive open that it blocks
// while it is connected, whether it ends in order or is killed.
#include "StoreFixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <iostream>

namespace {

// The same test program, started as the "other program": it runs only the helper below.
class OtherProgram {
public:
    OtherProgram(const QString &dir, const QString &mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KUV_STORE_CHILD_DIR", dir);
        env.insert("KUV_STORE_CHILD_MODE", mode);
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StoreChild.Run"});
    }
    ~OtherProgram()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished();
        }
    }
    // Waits for the line the helper prints once its work is done.
    bool waitFor(const QByteArray &word)
    {
        while (!buffer.contains(word)) {
            if (!proc.waitForReadyRead(30000))
                return false;
            buffer += proc.readAllStandardOutput();
        }
        return true;
    }
    void tell() { proc.write("go\n"); }
    bool finish()
    {
        proc.closeWriteChannel();
        return proc.waitForFinished(30000) && proc.exitCode() == 0;
    }
    void kill9() { ::kill(pid_t(proc.processId()), SIGKILL); proc.waitForFinished(30000); }

    QProcess proc;
    QByteArray buffer;
};

TEST(StoreChild, Run)
{
    const QString dir = qEnvironmentVariable("KUV_STORE_CHILD_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "only runs as the other program";
    const QString mode = qEnvironmentVariable("KUV_STORE_CHILD_MODE");
    TDatabase db(dir);
    db.open();
    TTable t(&db, "Items");
    t.open();
    if (mode == "post") {
        t.findKey({1});
        t.edit();
        t.fieldByName("Name").setValue("other");
        t.post();
        t.append();
        t.fieldByName("Code").setValue(42);
        t.post();
    }
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);  // stays connected until told or killed
}

using StoreProcesses = StoreTest;

TEST_F(StoreProcesses, AnotherProgramsPostIsSeenAfterRefresh)
{
    add({{"Code", 1}});
    TTable t(db.get(), "Items");
    t.open();
    OtherProgram other(dir.path(), "post");
    ASSERT_TRUE(other.waitFor("ready"));
    EXPECT_EQ(t.fieldByName("Name").asString(), "");
    t.refresh();
    EXPECT_EQ(t.fieldByName("Name").asString(), "other");
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_TRUE(t.findKey({2}));
    EXPECT_EQ(t.fieldByName("Code").asInteger(), 42);
    EXPECT_TRUE(other.finish());
}

TEST_F(StoreProcesses, ExclusiveOpenIsRefusedWhileAnotherProgramIsConnected)
{
    db->close();
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        OtherProgram other(dir.path(), "hold");
        ASSERT_TRUE(other.waitFor("ready"));
        TDatabase mine(dir.path());
        try {
            mine.open(true);
            FAIL() << "exclusive open while another program is connected";
        } catch (const EDBEngineError &e) {
            EXPECT_EQ(e.errorCode(), DbErr::locked);
        }
        mine.open();  // a shared open is fine
        TTable t(&mine, "Items");
        t.setExclusive(true);
        EXPECT_THROW(t.open(), EDBEngineError);
        mine.close();
        if (killed)
            other.kill9();
        else
            EXPECT_TRUE(other.finish());
        mine.open(true);
        EXPECT_TRUE(mine.isExclusive());
        // While held exclusively, nobody else gets in.
        TDatabase third(dir.path());
        EXPECT_THROW(third.open(), EDBEngineError);
        mine.close();
        third.open();
        third.close();
    }
}

TEST_F(StoreProcesses, AnExclusiveTableHoldsTheDatabaseOnlyWhileOpen)
{
    TDatabase other(dir.path());
    TTable t(db.get(), "Items");
    t.setExclusive(true);
    t.open();
    EXPECT_THROW(other.open(), EDBEngineError);
    t.close();
    other.open();
    EXPECT_TRUE(other.isOpen());
}

} // namespace
