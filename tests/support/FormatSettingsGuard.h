#pragma once
// Keeps a test's changes to the program-wide date and time formats inside the test.

#include "sysutils/SysUtils.h"

class FormatSettingsGuard {
public:
    FormatSettingsGuard() : saved_(FormatSettings()) { }
    ~FormatSettingsGuard() { SetFormatSettings(saved_); }
    FormatSettingsGuard(const FormatSettingsGuard &) = delete;
    FormatSettingsGuard &operator=(const FormatSettingsGuard &) = delete;

private:
    TFormatSettings saved_;
};
