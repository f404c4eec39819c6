/*
 * Builds the start options from the command line: arguments 1 and 2 give two counts with defaults,
 * and DEMO in either one sets demo mode.
 */
#include "KuvLocalArguments.h"

#include "ConvInt.h"

namespace {

int NumberOr(const QString &text, int def)
{
    if (text.isEmpty())
        return def;
    const int n = ConvertToInt(text);
    // A negative value also falls back to the default.
    return n < 0 ? def : n;
}

bool IsDemo(const QString &text) { return text.compare(QLatin1String("DEMO"), Qt::CaseInsensitive) == 0; }

} // namespace

TKuvLocalArguments TKuvLocalArguments::Parse(const QStringList &arguments)
{
    TKuvLocalArguments a;
    a.SteadyCounter = NumberOr(arguments.value(1), kDefaultSteadyCounter);
    a.SampleInterval = NumberOr(arguments.value(2), kDefaultSampleInterval);
    a.Demo = IsDemo(arguments.value(1)) || IsDemo(arguments.value(2));
    return a;
}
