#pragma once
// The local alarm station: a window that stays on top, lists the waiting local alarms, sounds a
// two-tone beeper and lets a logged-in operator with the right acknowledge them one by one. It
// holds the engine's operator session, which the login dialog fills and the main window reads.
// Its table work is in StatLokRows, its beeper in TStatLokBeeper.

#include "LocalAlarmFlag.h"
#include "OperatorSession.h"
#include "StatLokRows.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class TKuvData;
class TLogbookQueue;
class TStatLokBeeper;
class TfrmOperator;

class TfrmStatLok : public QWidget {
    Q_OBJECT
public:
    // data: the engine's data module; login: the engine's login dialog; alarmFlag: the engine's
    // local alarm flag, which the beeper sets and the channel machines read for their horn;
    // logbook: where acknowledgements are queued. All looked at only; they outlive the station.
    TfrmStatLok(TKuvData *data, TfrmOperator *login, TLocalAlarmFlag &alarmFlag, TLogbookQueue &logbook,
                QWidget *parent = nullptr);
    ~TfrmStatLok() override;

    // The session.
    const TOperatorSession &Session() const { return m_session; }
    int OperatorNumber() const { return m_session.number; }
    QString OperatorName() const { return m_session.name; }
    int Rights() const { return m_session.rights; }
    bool WaitingForLogin() const { return m_session.waitingForLogin; }
    // The alarm flag (1 while the beeper sounds); the channel machines drive their horn from it.
    int AlarmFlag() const;
    int RowsSeen() const { return m_rowsSeen; }
    TStatLokBeeper *Beeper() const { return m_beeper; }

    // Called by the login dialog after a good login.
    void OperatorLoggedIn(int operatorNumber);
    // Called by the call-out engine when it raises the station's alarm.
    void StartBeeper();
    void StopBeeper();
    void LoadStationTexts();
    // The main window's ControlTimer share: a hidden station with rows comes up.
    void ControlTick();

    // Handlers, public so that tests drive them.
    void FormShow();
    void FormActivate();
    void FormClose();
    void refreshTimerTimer();
    void btnBevestigClick();
    void btnToetClick();
    void btnOperatorClick();
    void sbExitClick();
    void DBMemoEnter();
    void DBMemoExit();
    void StartupTimerTimer();

    QToolButton *btnOperator = nullptr;
    QToolButton *btnBevestig = nullptr;
    QPushButton *btnBevestigDummy = nullptr;
    QToolButton *btnToet = nullptr;
    QToolButton *sbExit = nullptr;
    QTableWidget *DBGrid = nullptr;
    QPlainTextEdit *DBMemo = nullptr;
    QLabel *Label1 = nullptr;
    QTimer *refreshTimer = nullptr;
    QTimer *startupTimer = nullptr; // null once it has run

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildWindow();
    void showRows();
    void showButtonsByRights();
    void setStaysOnTop(bool on);
    void showCurrentMemo();
    // Stores the memo field into its row when the operator changed it.
    void saveMemo();
    int currentAlarm() const;

    TKuvData *m_data;
    TfrmOperator *m_login;
    TLogbookQueue &m_logbook;
    TStatLokBeeper *m_beeper = nullptr;
    TOperatorSession m_session;
    QList<TStatLokRow> m_rows;
    int m_rowsSeen = 0;
    bool m_rowsFilled = false; // the grid has been filled at least once
    int m_memoAlarm = 0; // the alarm whose memo the memo field shows
};
