#pragma once
// The engine's timer machines as the hub starts them: it counts the call-out starts and the mail
// settings read.
#include "CommStartUp.h"

class TFakeCommStartUp : public TCommStartUp {
public:
    void CallOutStartUp() override { ++callOutStarts; }
    void LoadMailSettings() override { ++mailLoads; }

    int callOutStarts = 0;
    int mailLoads = 0;
};
