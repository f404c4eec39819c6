/*
 * Starts the engine program for benchmarks, with its site given through environment variables, and
 * collects the logbook's views from a data module.
 */
#include "BenchEngine.h"

#include "Adata.h"
#include "logging.h"

#include <QDir>

void StartBenchEngine(QProcess &engine, const QString &root, const QString &data)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KUV_ALIAS_KUV"), data);
    env.insert(QStringLiteral("KUV_CONFIG"), QDir(root).filePath(QStringLiteral("kuv.ini")));
    // Both the configuration and the runtime folder lie under root, so the engine's named objects
    // and sockets stay apart from the user's; the rt folder itself is not created here.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(root).filePath(QStringLiteral("rt")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    engine.setProcessEnvironment(env);
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.start(QStringLiteral(KUV_BUILD_DIR "/bin/kuvmeld"), {});
    // Only waits for the start; whether it succeeded is for the caller to read from the process
    // state.
    engine.waitForStarted();
}

TLogbookViews LogbookViewsOf(TKuvData &views)
{
    // Brace initialisation fills the fields of TLogbookViews in declaration order, so this list
    // must follow that order.
    return {views.tbLogBoek, views.tbalarmlookup, views.tblocatielookup, views.tbServManLookup, views.tbOperatorLookup};
}
