#pragma once
// Keeps a test's changes to the program-wide date and time formats (and the logs') inside the test.

#include "KuvLogLine.h"
#include "sysutils/SysUtils.h"

class FormatSettingsGuard {
public:
    FormatSettingsGuard() : saved_(FormatSettings()), savedLog_(FixedLogFormatSettings()) { }
    ~FormatSettingsGuard()
    {
        SetFormatSettings(saved_);
        SetFixedLogFormatSettings(savedLog_);
    }
    FormatSettingsGuard(const FormatSettingsGuard &) = delete;
    FormatSettingsGuard &operator=(const FormatSettingsGuard &) = delete;

private:
    TFormatSettings saved_;
    std::optional<TFormatSettings> savedLog_;
};
