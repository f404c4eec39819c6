#pragma once
// KuvLocal's command line: argument 1 the steady counter (default 3), argument 2 the analog
// sample interval in units of 2 s (default 15); "DEMO" (any case) as argument 1 or 2 chooses the
// demo database. An argument that is not a number (such as "DEMO") keeps the default.

#include <QStringList>

struct TKuvLocalArguments {
    static constexpr int kDefaultSteadyCounter = 3;
    static constexpr int kDefaultSampleInterval = 15;

    int SteadyCounter = kDefaultSteadyCounter;
    int SampleInterval = kDefaultSampleInterval;
    bool Demo = false;

    // arguments as QCoreApplication::arguments() gives them (the program first).
    static TKuvLocalArguments Parse(const QStringList &arguments);
};
