// The gateway's error texts for its log, in one place so every port reports an error alike.
#pragma once
#include <QString>

// The system's text for an error number (an errno value); the C library's own wording, which
// also covers a number it does not know ("Unknown error 4711").
QString FormatLastError(quint32 code);
