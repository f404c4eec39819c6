#pragma once
// What the hub starts in the engine's timer machines when it starts its own: the call-out machine's
// start once "Oproepen" has its module line, and the e-mail machine's settings, read again at every
// start. TKuvEngine is the engine's; a test gives its own.

class TCommStartUp {
public:
    virtual ~TCommStartUp() = default;

    virtual void CallOutStartUp() = 0;
    virtual void LoadMailSettings() = 0;
};
