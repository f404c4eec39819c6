#pragma once
// The engine's operator side: the login dialog, the local alarm station that holds the session,
// and what the engine window does with them (reset of alarms, showing the station, the operator's
// consent to a stop). Made once after the engine has started; it owns both windows.

#include <QObject>

#include <memory>

class TKuvEngine;
class TfrmOperator;
class TfrmStatLok;
class TOproep;

class TEngineOperator : public QObject {
    Q_OBJECT
public:
    explicit TEngineOperator(TKuvEngine *engine, QObject *parent = nullptr);
    ~TEngineOperator() override;

    TfrmOperator *Login() const { return m_login.get(); }
    TfrmStatLok *Station() const { return m_station.get(); }

    // The call-out engine raises the station's alarm.
    void BindCallOut(TOproep &callOut);

    // The engine window's reset (sbReset). currentAlarm: the alarm sequence number of the current
    // row of the alarm status grid (0 when there is none).
    void btnResetxClick(int currentAlarm);
    // sbShow and the menu's local status: shows and repaints the station.
    void btnShowxClick();
    // The operator's part of a stop: true when the stop is confirmed. Without the right to stop,
    // the login dialog is shown first; cancelling falls back to the anonymous operator.
    bool ConfirmStop(bool sessionEnding);
    // The icon was clicked: the station's refresh slows to 5000 ms.
    void SlowStationRefresh();

private:
    void resetAll();

    TKuvEngine *m_engine; // looked at only; it outlives this
    std::unique_ptr<TfrmOperator> m_login;
    std::unique_ptr<TfrmStatLok> m_station;
};
