/*
 * Runs the login dialog in two ways. The station shows it without a modal loop and counts it as
 * open until it is closed, while ShowModal runs it through Dialogs and ends the loop on a good
 * login. Each show or activation restarts the idle clock and the one-minute timer, whose handler
 * falls back to the anonymous login after kIdleMinutes. btOKClick checks the typed or anonymous
 * name against the operator table and passes the operator's number to onLoggedIn; a refusal shows
 * a message box and leaves the dialog up.
 */
#include "operator.h"

#include "BuiltinRows.h"
#include "KuvClock.h"
#include "OperatorLogin.h"
#include "Taal.h"
#include "TextNumbers.h"
#include "dialogs/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

namespace KuvMeld {

namespace {
constexpr int kMinuteMs = 60000;
constexpr int kIdleMinutes = 5;
const char *const kAnonymous = BuiltinRows::AnonymousOperator;
} // namespace

TfrmOperator::TfrmOperator(TTableOf<Tbl::Operator> *operators, QWidget *parent)
    : QDialog(parent), m_operators(operators)
{
    // Customize plus only the title hint keeps a title bar but leaves out the window's buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(this);
    Operator = new QLabel(this);
    Wachtwoord = new QLabel(this);
    edOperator = new QLineEdit(this);
    edOperator->setToolTip(QStringLiteral("Voer de naam van de operator in"));
    edWachtwoord = new QLineEdit(this);
    edWachtwoord->setToolTip(QStringLiteral("Voer het wachtwoord in"));
    edWachtwoord->setEchoMode(QLineEdit::Password);
    cbxAnoniem = new QCheckBox(this);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setDefault(true);
    btOK->setAutoDefault(true);
    grid->addWidget(Operator, 0, 0);
    grid->addWidget(edOperator, 0, 1);
    grid->addWidget(Wachtwoord, 1, 0);
    grid->addWidget(edWachtwoord, 1, 1);
    grid->addWidget(cbxAnoniem, 2, 1);
    grid->addWidget(btOK, 3, 1);
    tmrMinuut = new QTimer(this);
    tmrMinuut->setInterval(kMinuteMs);
    // Both edits are filtered so that eventFilter turns Enter into a move to the next control
    // before the default OK button can take it.
    for (QLineEdit *e : {edOperator, edWachtwoord})
        e->installEventFilter(this);
    connect(btOK, &QPushButton::clicked, this, &TfrmOperator::btOKClick);
    connect(cbxAnoniem, &QCheckBox::toggled, this, &TfrmOperator::cbxAnoniemClick);
    connect(tmrMinuut, &QTimer::timeout, this, &TfrmOperator::tmrMinuutTimer);
}

void TfrmOperator::ShowFromStation()
{
    m_open = true;
    setWindowOpacity(1.0);
    show();
    raise();
    activateWindow();
}

int TfrmOperator::ShowModal()
{
    m_open = true;
    // m_modal lets btOKClick end the loop with Accepted; FormShow clears the fields and restarts
    // the idle clock before the loop starts.
    m_modal = true;
    FormShow();
    const int result = Dialogs::Instance().Exec(this);
    // However the loop ends, the dialog counts as closed and the idle timer stops.
    m_modal = false;
    m_open = false;
    tmrMinuut->stop();
    return result;
}

void TfrmOperator::HideFromView()
{
    // m_open stays set, so the station still treats the dialog as open.
    hide();
    tmrMinuut->stop();
}

void TfrmOperator::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

bool TfrmOperator::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TfrmOperator::closeEvent(QCloseEvent *event)
{
    m_open = false;
    tmrMinuut->stop();
    QDialog::closeEvent(event);
}

void TfrmOperator::keyPressEvent(QKeyEvent *event)
{
    // No close button and no Escape: the way out without an account is the anonymous login.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

bool TfrmOperator::eventFilter(QObject *watched, QEvent *event)
{
    // NextTab: Enter in an edit moves to the next control.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmOperator::restartIdle()
{
    m_idleSince = UtcNow();
    tmrMinuut->start();
}

int TfrmOperator::IdleMinutes() const
{
    // Before the first restartIdle the time is invalid and no minutes are counted.
    if (!m_idleSince.isValid())
        return 0;
    // Whole minutes, rounded down: 299999 ms gives 4 and 300000 ms gives 5.
    return int(m_idleSince.msecsTo(UtcNow()) / kMinuteMs);
}

void TfrmOperator::focusFirst()
{
    // In anonymous mode the name edit is disabled and cannot take the focus, so the checkbox gets
    // it.
    if (edOperator->isEnabled())
        edOperator->setFocus();
    else
        cbxAnoniem->setFocus();
}

void TfrmOperator::FormShow()
{
    // Every show starts from empty fields and a fresh idle clock, and the texts are read again.
    restartIdle();
    edOperator->clear();
    edWachtwoord->clear();
    focusFirst();
    Operator->setText(TaalTekst(TextNr::kOperator));
    Wachtwoord->setText(TaalTekst(TextNr::kPassword));
    setWindowTitle(TaalTekst(TextNr::kLogIn));
    cbxAnoniem->setText(TaalTekst(TextNr::kAnonymousLogin));
}

void TfrmOperator::FormActivate()
{
    restartIdle();
    focusFirst();
}

void TfrmOperator::cbxAnoniemClick()
{
    const bool anonymous = cbxAnoniem->isChecked();
    for (QLineEdit *e : {edOperator, edWachtwoord}) {
        e->setEnabled(!anonymous);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, anonymous ? QColor(192, 192, 192) : palette().color(QPalette::Window));
        e->setPalette(p);
    }
}

void TfrmOperator::refuse(int text) { MessageDlg(TaalTekst(text), TaalTekst(TextNr::kLogIn), TDlgButtons::OK); }

void TfrmOperator::btOKClick()
{
    QString name = edOperator->text();
    QString password = edWachtwoord->text();
    // With the box ticked the typed name is ignored and the anonymous operator is checked with the
    // empty password.
    if (cbxAnoniem->isChecked()) {
        name = QString::fromLatin1(kAnonymous);
        password.clear();
    }
    const TLoginResult r = CheckOperatorLogin(*m_operators, name, password);
    password.fill(QLatin1Char(' '));
    // A refusal returns with the timer still running, so an unfinished login still falls back
    // after the idle minutes.
    if (r.outcome == TLoginOutcome::EmptyName) {
        refuse(TextNr::kEnterOperatorName);
        return;
    }
    if (r.outcome == TLoginOutcome::Refused) {
        refuse(TextNr::kOperatorRefused);
        return;
    }
    // The typed password is not kept once it has served.
    edWachtwoord->clear();
    tmrMinuut->stop();
    if (onLoggedIn)
        onLoggedIn(r.operatorNumber);
    // Only the modal run ends here; shown by the station, the dialog stays visible until the
    // station's OperatorLoggedIn hides it.
    if (m_modal)
        done(QDialog::Accepted);
}

void TfrmOperator::AnnulerenClick()
{
    // Anonymous means the empty password: a password left typed by the operator before must not
    // make the fall-back fail and leave him logged in.
    edWachtwoord->clear();
    edOperator->setText(QString::fromLatin1(kAnonymous));
    btOKClick();
}

void TfrmOperator::tmrMinuutTimer()
{
    // Ticks come about 60000 ms apart, so the fifth reaches five minutes, or the sixth if it fires
    // a little early.
    if (IdleMinutes() < kIdleMinutes)
        return;
    AnnulerenClick();
    restartIdle();
}

} // namespace KuvMeld
