// The printer map of the platform configuration: ports mapped to files and devices written
// directly, and to raw queues of a CUPS scheduler that the test starts with its own configuration.
#include "printer/PrintSpooler.h"
#include "CupsScheduler.h"
#include "TempKuvEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One document is used throughout; it holds CR LF, a form feed and a byte above 0x7F, so a
// byte-for-byte comparison shows the transport changed nothing.
const QByteArray kDocument("17-01-2026 12:00:01 0012 Kantoor r\xe9gel\r\n     S: Jan   \r\n\x0c");

TEST(PrinterMapTest, ThePrinterListIsBuiltFromThePortsInPortOrder)
{
    TempKuvEnvironment env(QStringLiteral("[Printers]\r\nlpt3:=/tmp/third.prn\r\nLPT1:=alarmqueue\r\nlpt4:=never\r\n"));
    TPrinterMap printers;
    // The list follows port order, LPT1 before lpt3, and lpt4's entry does not appear; Entries
    // keeps the port name as written, in lower case and with its colon.
    EXPECT_EQ(printers.PrinterList(), (QStringList{QStringLiteral("alarmqueue"), QStringLiteral("/tmp/third.prn")}));
    ASSERT_EQ(printers.Entries().size(), 2);
    EXPECT_EQ(printers.Entries()[1].port, QStringLiteral("lpt3:"));
}

TEST(PrinterMapTest, APathIsWrittenDirectlyDocumentAfterDocument)
{
    TempKuvEnvironment env;
    const QString out = env.Root() + QStringLiteral("/lp0");
    QFile::remove(out);
    // The map is built before the [Printers] section is appended, so OpenPrinter must read the
    // configuration when it is called, not only at construction.
    TPrinterMap printers(QString(), env.ConfigFile());
    QFile cfg(env.ConfigFile());
    ASSERT_TRUE(cfg.open(QIODevice::Append));
    cfg.write("[Printers]\r\nlpt2:=" + out.toUtf8() + "\r\n");
    cfg.close();

    // The printer is opened and written twice; each open must append rather than truncate, since
    // the file must end up holding both documents.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<TRawPrinter> p = printers.OpenPrinter(out);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->PortName(), QStringLiteral("lpt2:"));
        EXPECT_EQ(p->WaitingJobs(1000), 0);
        EXPECT_EQ(p->WriteRawDocument(QStringLiteral("KuvMeld"), kDocument), kDocument.size());
    }
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kDocument + kDocument);
}

TEST(PrinterMapTest, APrinterThatIsNotMappedOrCannotBeWrittenDoesNotOpen)
{
    TempKuvEnvironment env(QStringLiteral("[Printers]\r\nlpt1:=/nonexistent-folder/lp\r\n"));
    TPrinterMap printers;
    // A mapped path whose folder is missing fails to open, and a writable path that no port maps
    // is refused as well.
    EXPECT_FALSE(printers.OpenPrinter(QStringLiteral("/nonexistent-folder/lp")));
    EXPECT_FALSE(printers.OpenPrinter(QStringLiteral("/tmp/other")));
}

class CupsPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CupsScheduler::Available())
            GTEST_SKIP() << "cupsd is not installed";
        cups.AddQueue(QStringLiteral("kuvraw"));
        // The second queue is added with false; the job-counting test relies on documents sent to
        // it staying in the scheduler's queue.
        cups.AddQueue(QStringLiteral("held"), false);
        ASSERT_TRUE(cups.Start()) << cups.Error().toStdString();
        // The configuration maps lpt3 to a queue the scheduler was never given.
        env = std::make_unique<TempKuvEnvironment>(
            QStringLiteral("[Printers]\r\nlpt1:=kuvraw\r\nlpt2:=held\r\nlpt3:=missing\r\n"));
    }

    CupsScheduler cups;
    std::unique_ptr<TempKuvEnvironment> env;
};

TEST_F(CupsPrinterTest, ARawDocumentReachesThePrinterByteForByte)
{
    TPrinterMap printers(cups.Server());
    std::unique_ptr<TRawPrinter> p = printers.OpenPrinter(QStringLiteral("kuvraw"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->PortName(), QStringLiteral("lpt1:"));
    EXPECT_EQ(p->WriteRawDocument(QStringLiteral("KuvMeld"), kDocument), kDocument.size());
    EXPECT_EQ(cups.WaitForOutput(QStringLiteral("kuvraw"), kDocument.size()), kDocument);
}

TEST_F(CupsPrinterTest, WaitingJobsAreCountedByTheScheduler)
{
    TPrinterMap printers(cups.Server());
    std::unique_ptr<TRawPrinter> p = printers.OpenPrinter(QStringLiteral("held"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->WaitingJobs(1000), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(p->WriteRawDocument(QStringLiteral("KuvMeld"), kDocument), kDocument.size());
    EXPECT_EQ(p->WaitingJobs(1000), 3);
    // The argument caps the count: three jobs are waiting, and with a limit of 2 the answer is 2.
    EXPECT_EQ(p->WaitingJobs(2), 2);
}

TEST_F(CupsPrinterTest, AQueueTheSchedulerDoesNotKnowOrAStoppedSchedulerDoesNotOpen)
{
    TPrinterMap printers(cups.Server());
    EXPECT_FALSE(printers.OpenPrinter(QStringLiteral("missing")));
    cups.Stop();
    // Once the scheduler has stopped, even a queue it knows is refused, so each open asks the
    // scheduler afresh.
    EXPECT_FALSE(printers.OpenPrinter(QStringLiteral("kuvraw")));
}

} // namespace
