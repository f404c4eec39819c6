#pragma once
// What the console's forms ask of the main window: the operator's login and name, the idle logout's
// limit, the speech switch, the hold of every opener while the engine takes up changed channels, and
// the captions again after a change of language. The main window (TfrmMenu) gives it; a form knows
// only this, so that it needs no main window of its own and a test gives it a double.

#include <QString>

class TMenuServices {
public:
    virtual ~TMenuServices() = default;

    // The operator: a login puts his number, then his name, whose rights the menu then follows.
    virtual void NieuweOperator(const QString &name) = 0;
    virtual void SetOperatorNumber(int number) = 0;
    virtual QString OperatorName() const = 0;
    // The login, shown modal unless it already shows.
    virtual void ShowLogin() = 0;

    // The idle logout. A limit of 0 keeps it off whatever the switch says.
    virtual void EnableIdleLogout() = 0;
    virtual void DisableIdleLogout() = 0;
    virtual void SetIdleLimit(unsigned seconds) = 0;

    // Whether the console speaks (the options form keeps it).
    virtual bool SpeechOn() const = 0;
    virtual void SetSpeechOn(bool on) = 0;
    // While the engine takes up changed channel settings, no form opens.
    virtual void SetEngineHandOver(bool running) = 0;
    // The captions again, in the console's language as it is now.
    virtual void Recaption() = 0;

protected:
    TMenuServices() = default;
    TMenuServices(const TMenuServices &) = default;
    TMenuServices &operator=(const TMenuServices &) = default;
};
