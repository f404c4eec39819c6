// Builds a large site, then prints how long its rebuild takes, how that splits over the rebuild's
// steps, and how long an engine start on that site takes until its machines run.
// Targets: rebuild under 60 s, start under 2 s.
#include "KuvEngine.h"
#include "LargeSite.h"
#include "MeldWindows.h"
#include "dmMakeTables.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void print(const char *what, qint64 ms) { std::printf("%-48s %8.2f s\n", what, ms / 1000.0); }

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath("site/data");
    QDir().mkpath(data);
    qputenv("KUV_ALIAS_KUV", data.toLocal8Bit());
    qputenv("KUV_CONFIG", QDir(root.path()).filePath("kuv.ini").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", QDir(root.path()).filePath("rt").toLocal8Bit());
    QDir().mkpath(QDir(root.path()).filePath("rt"));
    QFile::setPermissions(QDir(root.path()).filePath("rt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QElapsedTimer t;
    t.start();
    BuildLargeSite(data);
    print("building the large site", t.elapsed());

    TMakeTables rebuild;
    rebuild.SetDataDirectory(data);
    rebuild.ShowMessages = false;
    rebuild.LogLine = [](const QString &) {};
    QString step;
    QElapsedTimer stepTimer;
    QList<QPair<QString, qint64>> steps;
    rebuild.ProgressChanged = [&] {
        if (rebuild.StepLine() == step)
            return;
        if (!step.trimmed().isEmpty())
            steps << qMakePair(step, stepTimer.elapsed());
        step = rebuild.StepLine();
        stepTimer.restart();
    };
    stepTimer.start();
    t.restart();
    const bool ok = rebuild.RebuildDatabase();
    const qint64 total = t.elapsed();
    steps << qMakePair(step, stepTimer.elapsed());
    std::printf("rebuild %s\n", ok ? "completed" : "FAILED");
    // The slowest steps; a step per table for the others.
    std::sort(steps.begin(), steps.end(), [](auto &a, auto &b) { return a.second > b.second; });
    for (int i = 0; i < steps.size() && i < 8; ++i)
        print(("  " + steps[i].first.left(44)).toLocal8Bit().constData(), steps[i].second);
    print("rebuild, in all (target < 60 s)", total);

    // Backups of many earlier rebuilds (hard links to this one's, so the disk holds them), pruned
    // to the newest ten.
    const QString made = rebuild.BackupDirectory();
    for (int i = 0; i < 40; ++i) {
        const QString dir = QDir(data).filePath(QStringLiteral("backup_2000%1-000000").arg(1000 + i));
        QDir().mkpath(dir);
        for (const QString &f : QDir(made).entryList(QDir::Files))
            ::link(QFile::encodeName(made + f).constData(), QFile::encodeName(dir + "/" + f).constData());
    }
    rebuild.KeepBackups = [] { return 10; };
    t.restart();
    rebuild.PruneBackups();
    print("pruning 41 backups to 10 (target < 1 s)", t.elapsed());

    t.restart();
    {
        TMeldWindows windows;
        TKuvEngine engine(windows);
        engine.terminateProcess = [](int) {};
        const bool started = engine.Start({"kuvmeld"});
        print("engine start until its machines run (target < 2 s)", t.elapsed());
        if (!started)
            std::printf("engine start FAILED\n");
    }
    return ok ? 0 : 1;
}
