/*
 * Handles the engine window's operator actions through a login form and a station form that it
 * owns. A call-out's local alarm starts the station's beeper. Resetting alarms and stopping the
 * engine each need an operator right: when the session lacks it the login form is shown once, and
 * the right is checked again afterwards. A reset asks which alarms to reset and then asks for
 * confirmation. The station's refresh timer is stopped during these dialogs and started again
 * afterwards.
 */
#include "EngineOperator.h"

#include "Adata.h"
#include "KuvEngine.h"
#include "KuvTables.h"
#include "ResetAlarm.h"
#include "StartupTrace.h"
#include "StatoprRow.h"
#include "Taal.h"
#include "TextNumbers.h"
#include "dialogs/Dialogs.h"
#include "logging.h"
#include "operator.h"
#include "statlok.h"
#include "tmOproep.h"

#include <QTimer>

namespace {
// The texts of the language table only this unit shows.
constexpr int kEngineOperatorTextStop = 269;
constexpr int kEngineOperatorTextNoStopRight = 271;
constexpr int kEngineOperatorTextAlarmNumber = 415;
constexpr int kEngineOperatorTextWillBeReset = 416;
constexpr int kEngineOperatorTextNoResetRight = 419;
constexpr int kEngineOperatorTextResetAll = 449;
} // namespace

// The station form is given the login form, so the login form is created first.
TEngineOperator::TEngineOperator(TKuvEngine *engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    StartupTrace(QStringLiteral("mainform: create operator form"));
    m_login = std::make_unique<KuvMeld::TfrmOperator>(engine->Data()->tbMeldOperator);
    StartupTrace(QStringLiteral("mainform: create statlok form"));
    m_station = std::make_unique<TfrmStatLok>(engine->Data(), m_login.get(), engine->LocalAlarm(), engine->Logbook());
}

TEngineOperator::~TEngineOperator()
{
    // The station form goes first because it was given the login form.
    m_station.reset();
    m_login.reset();
}

void TEngineOperator::BindCallOut(TOproep &callOut)
{
    callOut.raiseLocalAlarm = [station = m_station.get()] { station->StartBeeper(); };
}

void TEngineOperator::btnShowxClick()
{
    m_station->show();
    m_station->raise();
    m_station->update();
}

// From now on the station list refreshes every five seconds.
void TEngineOperator::SlowStationRefresh() { m_station->refreshTimer->setInterval(5000); }

void TEngineOperator::btnResetxClick(int currentAlarm)
{
    // Stopped and hidden during the dialogs; the timer restarts at the end on every path.
    m_station->refreshTimer->stop();
    m_station->hide();
    if (!m_station->Session().Has(OperatorRights::ResetMeld))
        m_login->ShowModal();
    auto *debug = m_engine->Data()->tbStatOprDebug;
    if (!m_station->Session().Has(OperatorRights::ResetMeld)) {
        MessageDlg(TaalTekst(kEngineOperatorTextNoResetRight), TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK);
    } else if (debug->recordCount() > 0) {
        TfrmResetAlarm dialog;
        const int choice = dialog.ShowModal();
        // Resetting the current alarm needs an alarm number above 0; otherwise this choice does
        // nothing.
        if (choice == TfrmResetAlarm::ResetCurrent && currentAlarm > 0) {
            const QString question = TaalTekst(kEngineOperatorTextAlarmNumber) + QStringLiteral(": ") +
                QString::number(currentAlarm) + QLatin1Char(' ') + TaalTekst(kEngineOperatorTextWillBeReset);
            if (MessageDlg(question, TaalTekst(TextNr::kMessageTitle), TDlgButtons::OKCancel) == TDlgButton::OK)
                m_engine->ResetAlarmCallOut(currentAlarm, m_station->OperatorNumber());
        } else if (choice == TfrmResetAlarm::ResetAll) {
            if (MessageDlg(TaalTekst(kEngineOperatorTextResetAll), TaalTekst(TextNr::kMessageTitle),
                           TDlgButtons::OKCancel) == TDlgButton::OK)
                resetAll();
        }
    }
    m_station->refreshTimer->start();
}

void TEngineOperator::resetAll()
{
    TKuvData *data = m_engine->Data();
    // The message buffer is emptied before any call-out is reset.
    data->tblMeldBuf->emptyTable();
    // Each alarm once, though it has a row per serviceman called.
    auto *debug = data->tbStatOprDebug;
    QList<int> numbers;
    int previous = 0;
    // Only neighbouring repeats are dropped, so the rows must come grouped by alarm: 7, 7, 9, 7
    // collects 7, 9, 7. Because previous starts at 0, an alarm 0 in the first rows is never
    // collected.
    for (debug->first(); !debug->eof(); debug->next()) {
        const int n = TStatoprRow::Read(*debug).alarmVolgNummer;
        if (n != previous)
            numbers << n;
        previous = n;
    }
    for (int n : numbers)
        m_engine->ResetAlarmCallOut(n, m_station->OperatorNumber());
}

bool TEngineOperator::ConfirmStop(bool sessionEnding)
{
    // When the session is ending the stop goes ahead without a right check or a question.
    if (sessionEnding)
        return true;
    if (!m_station->Session().Has(OperatorRights::Afsluiten))
        m_login->ShowModal();
    if (!m_station->Session().Has(OperatorRights::Afsluiten)) {
        MessageDlg(TaalTekst(kEngineOperatorTextNoStopRight), TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK);
        return false;
    }
    if (MessageDlg(TaalTekst(kEngineOperatorTextStop), TaalTekst(TextNr::kMessageTitle), TDlgButtons::OKCancel) ==
        TDlgButton::OK)
        return true;
    // On cancel the login form's AnnulerenClick runs and the stop is refused.
    m_login->AnnulerenClick();
    return false;
}
