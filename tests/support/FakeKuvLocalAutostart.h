#pragma once
// The field interface's autostart flag, as the test sets it.
#include "AlarmTimers.h"

class TFakeKuvLocalAutostart : public TKuvLocalAutostart {
public:
    bool AutostartKuvLocal() const override { return on; }

    bool on = true;
};
