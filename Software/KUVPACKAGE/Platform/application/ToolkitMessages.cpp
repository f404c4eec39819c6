#include "ToolkitMessages.h"

#include <QLatin1StringView>

#include <cstdio>
#include <cstdlib>

namespace {

// Every other line is written as the toolkit's default handler writes it (its message pattern
// honoured), so that nothing but the noise changes.
void FilterMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (IsHeadlessToolkitNoise(type, message))
        return;
    const QString line = qFormatLogMessage(type, context, message);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

bool IsHeadlessToolkitNoise(QtMsgType type, const QString &message)
{
    if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
        return false;
    // The sound layer's lines when no sound server answers ("PulseAudioService: pa_context_connect()
    // failed" and its like); the platform plugin's refusal of a window's size hints.
    return message.startsWith(QLatin1StringView("PulseAudioService: ")) ||
        message == QLatin1StringView("This plugin does not support propagateSizeHints()");
}

void InstallToolkitMessageFilter() { qInstallMessageHandler(&FilterMessage); }
