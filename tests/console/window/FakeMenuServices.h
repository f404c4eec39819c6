#pragma once
// The main window's services as a form sees them, without a main window: it notes what a form told
// it, and its login puts the rights a test chose (or none, for a cancelled login).

#include "KUV_DM.h"
#include "MenuServices.h"

#include <QStringList>

#include <optional>

class FakeMenuServices : public TMenuServices {
public:
    explicit FakeMenuServices(TdmKuv &dm) : m_dm(dm) { }

    void NieuweOperator(const QString &name) override { calls << QStringLiteral("NieuweOperator ") + name; }
    void SetOperatorNumber(int number) override { calls << QStringLiteral("SetOperatorNumber %1").arg(number); }
    QString OperatorName() const override { return m_dm.Operator().name; }
    void ShowLogin() override
    {
        calls << QStringLiteral("ShowLogin");
        if (loginGives)
            m_dm.Operator().rights = *loginGives;
    }
    void EnableIdleLogout() override { calls << QStringLiteral("EnableIdleLogout"); }
    void DisableIdleLogout() override { calls << QStringLiteral("DisableIdleLogout"); }
    void SetIdleLimit(unsigned seconds) override { calls << QStringLiteral("SetIdleLimit %1").arg(seconds); }
    bool SpeechOn() const override { return speechOn; }
    void SetSpeechOn(bool on) override { speechOn = on; }
    void SetEngineHandOver(bool running) override { calls << QStringLiteral("SetEngineHandOver %1").arg(running); }
    void Recaption() override { calls << QStringLiteral("Recaption"); }

    // The rights a login gives; none: the login is cancelled and the rights stay.
    std::optional<quint32> loginGives;
    bool speechOn = true;
    QStringList calls;

private:
    TdmKuv &m_dm;
};
