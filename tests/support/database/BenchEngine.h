#pragma once
// What the benchmarks share: the engine program started on a site of their own, and the logbook
// writer bound to the views of a data module in the benchmark's own process.
#include <QProcess>
#include <QString>

class TKuvData;
class TTextFile;

// Starts build/bin/kuvmeld on the database in data, with its configuration and runtime folder
// ("kuv.ini", "rt") under root and no display; its standard error goes to ours.
void StartBenchEngine(QProcess &engine, const QString &root, const QString &data);

// The logbook writer's context: the log file and the views of the data module it writes to and
// looks names up in.
void BindLogbookViews(TKuvData &views, TTextFile &log);
