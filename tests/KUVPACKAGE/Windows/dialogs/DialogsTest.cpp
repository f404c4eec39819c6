/*
 * Checks the dialog layer. While a ScriptedDialogs helper lives, each message box, ShowMessage,
 * Exec, file chooser and OpenUrl call is recorded as a TDlgRequest and answered from the helper's
 * queue. Without one the tests run headless: questions take their default button, modal dialogs
 * are rejected, choosers return an empty name and OpenUrl returns false, and each call writes one
 * log line. The helper's scope decides which path a call takes, so several tests close a block to
 * drop the script before they check the headless path.
 */
#include "dialogs/Dialogs.h"
#include "application/ApplicationTitle.h"

#include "ScriptedDialogs.h"

#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fails the test instead of hanging it should a dialog ever be run for real.
void GuardAgainstBlocking(QDialog *dialog)
{
    // The timer is parented to the dialog, so it dies with it. A dialog still open after 3000 ms
    // is rejected so that its event loop returns and the failure is reported.
    QTimer::singleShot(3000, dialog, [dialog] {
        ADD_FAILURE() << "a modal dialog was shown";
        dialog->reject();
    });
}

// Routes every line the dialog layer logs into lines for as long as this object lives. The
// destructor clears the hook so that a later call does not write into a destroyed capture.
class LogCapture {
public:
    LogCapture()
    {
        // The lambda captures this, so the hook must be cleared before the capture goes out of
        // scope.
        Dialogs::Instance().SetLogHook([this](const QString &l) { lines.append(l); });
    }
    ~LogCapture() { Dialogs::Instance().SetLogHook(nullptr); }
    QStringList lines;
};

TEST(Dialogs, ScriptedAnswersAreGivenInOrderAndEveryQuestionIsRecorded)
{
    ScriptedDialogs script;
    // Answers are used in queue order: the first question gets Cancel and the second gets Yes.
    script.AnswerButton(TDlgButton::Cancel);
    script.AnswerButton(TDlgButton::Yes);

    EXPECT_EQ(MessageDlg(QStringLiteral("Stop?"), QStringLiteral("KUV"), TDlgButtons::OKCancel), TDlgButton::Cancel);
    EXPECT_EQ(MessageDlg(QStringLiteral("Start?"), QStringLiteral("KUV"), TDlgButtons::YesNo, TDlgButton::No,
                         TDlgIcon::Question),
              TDlgButton::Yes);
    EXPECT_EQ(MessageDlg(QStringLiteral("Again?"), QStringLiteral("T"), TDlgButtons::YesNo, TDlgButton::No),
              TDlgButton::No)
        << "an empty queue answers with the default";

    // All three questions are recorded, including the one answered by default, and the second
    // keeps every argument it was asked with.
    ASSERT_EQ(script.Asked().size(), 3);
    const TDlgRequest &second = script.Asked().at(1);
    EXPECT_EQ(second.kind, TDlgKind::Message);
    EXPECT_EQ(second.title, QStringLiteral("KUV"));
    EXPECT_EQ(second.text, QStringLiteral("Start?"));
    EXPECT_EQ(second.buttons, TDlgButtons::YesNo);
    EXPECT_EQ(second.defaultButton, TDlgButton::No);
    EXPECT_EQ(second.icon, TDlgIcon::Question);
    // Both queued answers were used up by the first two questions.
    EXPECT_EQ(script.PendingAnswers(), 0);
}

// One headless case: the buttons offered, the default asked for, and the button expected back.
struct DefaultCase {
    TDlgButtons buttons;
    TDlgButton requested;
    TDlgButton expected;
};

// gtest calls PrintTo to name a failing parameter. The set is printed as its int and the buttons
// as their text.
void PrintTo(const DefaultCase &c, std::ostream *os)
{
    *os << "set " << int(c.buttons) << " default " << ButtonText(c.requested).toStdString() << " answers "
        << ButtonText(c.expected).toStdString();
}

class HeadlessDefaults : public ::testing::TestWithParam<DefaultCase> { };

TEST_P(HeadlessDefaults, WithoutADisplayTheDefaultButtonAnswersAndTheQuestionIsLogged)
{
    // No ScriptedDialogs exists here, so the call must take the headless path; the assertion stops
    // the case if a display is present.
    ASSERT_TRUE(Dialogs::Headless());
    LogCapture log;
    EXPECT_EQ(
        MessageDlg(QStringLiteral("Question text"), QStringLiteral("Title"), GetParam().buttons, GetParam().requested),
        GetParam().expected);
    // Exactly one log line per question, and it holds the text, the title and the button given as
    // the answer.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("Question text")));
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("Title")));
    EXPECT_TRUE(log.lines[0].contains(ButtonText(GetParam().expected)));
}

// With no default asked, the first button of the set answers: OKCancel with None gives OK, and
// AbortRetryIgnore with None gives Abort. A default in the set, such as Cancel for YesNoCancel, is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadlessDefaults,
    ::testing::Values(DefaultCase{TDlgButtons::OK, TDlgButton::None, TDlgButton::OK},
                      DefaultCase{TDlgButtons::OKCancel, TDlgButton::None, TDlgButton::OK},
                      DefaultCase{TDlgButtons::OKCancel, TDlgButton::Cancel, TDlgButton::Cancel},
                      DefaultCase{TDlgButtons::YesNo, TDlgButton::No, TDlgButton::No},
                      DefaultCase{TDlgButtons::YesNo, TDlgButton::OK, TDlgButton::Yes}, // not in the set: the first
                      DefaultCase{TDlgButtons::YesNoCancel, TDlgButton::Cancel, TDlgButton::Cancel},
                      DefaultCase{TDlgButtons::AbortRetryIgnore, TDlgButton::None, TDlgButton::Abort}));

TEST(Dialogs, ShowMessageCarriesTheApplicationTitle)
{
    // The application title is global, so it is saved and put back right after the call, before
    // any assertion can end the test early.
    const QString before = ApplicationTitle();
    SetApplicationTitle(QStringLiteral("Kuv Meld"));
    ScriptedDialogs script;
    // ShowMessage is given no title; the recorded request must carry the application title and
    // offer only OK.
    ShowMessage(QStringLiteral("KuvMeld must be closed before rebuilding the database"));
    SetApplicationTitle(before);
    ASSERT_EQ(script.Asked().size(), 1);
    EXPECT_EQ(script.Asked()[0].title, QStringLiteral("Kuv Meld"));
    EXPECT_EQ(script.Asked()[0].buttons, TDlgButtons::OK);
}

TEST(Dialogs, AScriptedModalDialogIsAnsweredByItsHandler)
{
    ScriptedDialogs script;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Login"));
    // The dialog owns the line edit. The handler reaches it through findChild, which relies on it
    // being the dialog's only QLineEdit.
    auto *name = new QLineEdit(&dialog);
    script.AnswerDialog([](QDialog *d) {
        d->findChild<QLineEdit *>()->setText(QStringLiteral("operator"));
        return int(QDialog::Accepted);
    });
    // If Exec showed the dialog instead of handing it to the handler, the guard rejects it and
    // fails the test.
    GuardAgainstBlocking(&dialog);
    // Exec returns the handler's value, and the checks below show that the value also becomes the
    // dialog's result.
    EXPECT_EQ(Dialogs::Instance().Exec(&dialog), int(QDialog::Accepted));
    EXPECT_EQ(name->text(), QStringLiteral("operator"));
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    ASSERT_EQ(script.Asked().size(), 1);
    EXPECT_EQ(script.Asked()[0].kind, TDlgKind::Modal);
    EXPECT_EQ(script.Asked()[0].title, QStringLiteral("Login"));
}

TEST(Dialogs, AModalDialogWithoutADisplayIsCancelledAndLogged)
{
    LogCapture log;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Reset alarms"));
    GuardAgainstBlocking(&dialog);
    // With no script, Exec returns Rejected without showing anything and logs one line that names
    // the title.
    EXPECT_EQ(Dialogs::Instance().Exec(&dialog), int(QDialog::Rejected));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("Reset alarms")));
}

TEST(Dialogs, FileChoosersTakeScriptedNamesOrAreCancelled)
{
    {
        ScriptedDialogs script;
        script.AnswerFile(QStringLiteral("/tmp/export.csv"));
        EXPECT_EQ(Dialogs::Instance().SaveFileName(nullptr, QStringLiteral("Export"), QStringLiteral("/tmp"),
                                                   QStringLiteral("*.csv")),
                  QStringLiteral("/tmp/export.csv"));
        // Only one name was queued, so this second chooser finds the queue empty and returns an
        // empty name, but it is still recorded.
        EXPECT_TRUE(
            Dialogs::Instance().OpenFileName(nullptr, QStringLiteral("Import"), QString(), QString()).isEmpty());
        ASSERT_EQ(script.Asked().size(), 2);
        EXPECT_EQ(script.Asked()[0].kind, TDlgKind::SaveFile);
        EXPECT_EQ(script.Asked()[0].filter, QStringLiteral("*.csv"));
        EXPECT_EQ(script.Asked()[1].kind, TDlgKind::OpenFile);
    }
    // The script's block has closed, so the same chooser is now headless: it is cancelled and
    // logged.
    LogCapture log;
    EXPECT_TRUE(Dialogs::Instance().OpenFileName(nullptr, QStringLiteral("Import"), QString(), QString()).isEmpty());
    EXPECT_EQ(log.lines.size(), 1);
}

// The save chooser tells which filter went with the name; without one the offered filter stays.
TEST(Dialogs, SaveChooserTellsTheChosenFilter)
{
    ScriptedDialogs script;
    // The first answer names a filter; the second does not.
    script.AnswerFile(QStringLiteral("/tmp/list"), QStringLiteral("CSV (*.csv)"));
    script.AnswerFile(QStringLiteral("/tmp/list2"));
    const QString filters = QStringLiteral("Report (*.QRP);;CSV (*.csv)");
    QString chosen = QStringLiteral("Report (*.QRP)");
    EXPECT_EQ(Dialogs::Instance().SaveFileName(nullptr, QStringLiteral("Save"), QString(), filters, &chosen),
              QStringLiteral("/tmp/list"));
    EXPECT_EQ(chosen, QStringLiteral("CSV (*.csv)"));
    // chosen is reset so that the next check shows the chooser left it untouched, rather than
    // showing it still held the CSV filter from before.
    chosen = QStringLiteral("Report (*.QRP)");
    EXPECT_EQ(Dialogs::Instance().SaveFileName(nullptr, QStringLiteral("Save"), QString(), filters, &chosen),
              QStringLiteral("/tmp/list2"));
    EXPECT_EQ(chosen, QStringLiteral("Report (*.QRP)"));
    // The queue is empty, so the third call returns an empty name; it is still recorded, which
    // makes three requests.
    EXPECT_TRUE(
        Dialogs::Instance().SaveFileName(nullptr, QStringLiteral("Save"), QString(), filters, &chosen).isEmpty());
    EXPECT_EQ(script.Asked().size(), 3);
}

TEST(Dialogs, OpeningADocumentIsRecordedOrRefusedWithoutADisplay)
{
    const QUrl help = QUrl::fromLocalFile(QStringLiteral("/opt/kuv/Kuv5.pdf"));
    {
        ScriptedDialogs script;
        // With a script, the URL is only recorded as its string, and OpenUrl reports success.
        EXPECT_TRUE(Dialogs::Instance().OpenUrl(help));
        ASSERT_EQ(script.Asked().size(), 1);
        EXPECT_EQ(script.Asked()[0].kind, TDlgKind::OpenUrl);
        EXPECT_EQ(script.Asked()[0].text, help.toString());
    }
    LogCapture log;
    // Without a script or a display, OpenUrl fails and logs one line.
    EXPECT_FALSE(Dialogs::Instance().OpenUrl(help));
    EXPECT_EQ(log.lines.size(), 1);
}

TEST(Dialogs, AScriptIsRemovedWithItsHelper)
{
    {
        ScriptedDialogs script;
        // Constructing the helper installs it as the current script, and leaving the block removes
        // it.
        EXPECT_EQ(Dialogs::Instance().Script(), &script);
    }
    EXPECT_EQ(Dialogs::Instance().Script(), nullptr);
}

} // namespace
