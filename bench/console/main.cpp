// The console on the large site: how long from the start until the login would show (the data
// module, the start-up repair and the main window, in process), and how much CPU the real program
// takes while its main window stands idle for a minute.
#include "CheckDatabaseIntegrity.h"
#include "KUV_DM.h"
#include "KuvProgram.h"
#include "LargeSite.h"
#include "ProcessCpu.h"
#include "TempKuvEnvironment.h"
#include "menufrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kIdleSeconds = 60;

qint64 StartToLoginMs()
{
    QElapsedTimer timer;
    timer.start();
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return -1;
    CheckDatabaseIntegrity(dm);
    TfrmMenu menu(dm);
    return timer.elapsed();
}

double IdleCpuPercent(TempKuvEnvironment &env)
{
    KuvProgram console(env, QStringLiteral("kuv"));
    console.Start({});
    // Let the start-up pass before the idle minute is measured.
    QThread::sleep(5);
    const double before = ProcessCpuSeconds(console.Pid());
    QThread::sleep(kIdleSeconds);
    const double after = ProcessCpuSeconds(console.Pid());
    console.Signal(SIGTERM);
    console.WaitForExit();
    return before < 0 || after < 0 ? -1 : 100.0 * (after - before) / kIdleSeconds;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempKuvEnvironment env;
    BuildLargeSite(env.DataDir());
    std::printf("console start to login ms: %lld\n", static_cast<long long>(StartToLoginMs()));
    std::fflush(stdout);
    std::printf("console CPU idle %%: %.2f\n", IdleCpuPercent(env));
    return 0;
}
