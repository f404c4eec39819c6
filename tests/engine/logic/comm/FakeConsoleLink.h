#pragma once
// A console link without a console: it counts the ends of a hold, the shut-down notices and the
// closes; the console's conversation counts as open while open is set (a close clears it).
#include "ConsoleLink.h"

class TFakeConsoleLink : public TConsoleLink {
public:
    void ResetHold() override { ++holdsEnded; }
    void Shutdown() override { ++shutdowns; }
    bool ConsoleLinkOpen() const override { return open; }
    void CloseConsoleLink() override
    {
        ++closes;
        open = false;
    }

    int holdsEnded = 0;
    int shutdowns = 0;
    int closes = 0;
    bool open = false;
};
