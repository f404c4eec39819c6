#pragma once
// What the benchmarks share: the engine program started on a site of their own, and the views of
// a data module in the benchmark's own process that a logbook writes to.
#include <QProcess>
#include <QString>

class TKuvData;
struct TLogbookViews;

// Starts build/bin/kuvmeld on the database in data, with its configuration and runtime folder
// ("kuv.ini", "rt") under root and no display; its standard error goes to ours.
void StartBenchEngine(QProcess &engine, const QString &root, const QString &data);

// The views of the data module that the engine's logbook writes to and looks names up in.
TLogbookViews LogbookViewsOf(TKuvData &views);
