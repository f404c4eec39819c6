#pragma once
// What the hub needs of the console's DDE link: a hold ends when the machines start; at the hub's
// end the console is told, the hub waits until it closed the conversation, and the hub's close
// timer closes it when it did not. TKuvmeldDdeLink is the engine's; a test gives its own.

class TConsoleLink {
public:
    virtual ~TConsoleLink() = default;

    // The hub's start of its machines ends any hold.
    virtual void ResetHold() = 0;
    // The engine's end: the console is told to go.
    virtual void Shutdown() = 0;
    virtual bool ConsoleLinkOpen() const = 0;
    virtual void CloseConsoleLink() = 0;
};
