// The options form in process: what a showing reads and writes, the channel page's link with a
// scripted engine, the speech page's controls, the language note and the reporters' networks.
#include "Opties.h"
#include "BedienTaal.h"
#include "ComOptie.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "HeldWriteLock.h"
#include "KuvBedienLink.h"
#include "OptionCatalogue.h"
#include "ReaderActions.h"
#include "TimerDriver.h"
#include "WavFrm.h"
#include "audio/FakeWaveBackend.h"
#include "clock/HandleMessages.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeServerConv.h"
#include "kernelobjects/TNamedSemaphore.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using OC = OptionCatalogue;
using O = Tbl::Optie;

// The engine's conversation: notes the console's requests and answers "GiveUsedPorts".
class ScriptedEngine {
public:
    // The semaphore "MeldBestaat" is what marks an engine as present; the server answers on the
    // engine's service and topic.
    ScriptedEngine()
        : mark(QStringLiteral("MeldBestaat"), 0, 1),
          server(QStringLiteral("kuvmeld"), QStringLiteral("KuvmeldServConv"))
    {
        // Manual mode: the client sends only when this class calls ExecuteMacro.
        client.SetConnectMode(TDataMode::ddeManual);
        // When the console opens its conversation, the engine opens one back to the console's
        // service, over which the ports answer travels.
        QObject::connect(&server, &TDdeServerConv::Open, &server, [this] {
            client.SetLink(QStringLiteral("kuv"), QStringLiteral("KUVBEDIENServConv"));
            client.OpenLink();
        });
        // Every macro's first item is noted in order; only "GiveUsedPorts" gets an answer,
        // "Ports," followed by the mask.
        QObject::connect(&server, &TDdeServerConv::ExecuteMacro, &server, [this](const QStringList &m) {
            received << m.value(0);
            if (m.value(0) == QLatin1String("GiveUsedPorts"))
                client.ExecuteMacro(QStringLiteral("Ports,%1").arg(mask), false);
        });
    }
    TNamedSemaphore mark;
    TDdeServerConv server;
    TDdeClientConv client;
    QStringList received;
    // Bit n of the mask shows channel button n; for example 515 sets bits 0, 1 and 9.
    int mask = 0;
};

// Hands the predicate to WaitHandlingMessages with 10000 as the bound, for answers that arrive
// over the conversation rather than within the call.
bool Eventually(const std::function<bool()> &done) { return WaitHandlingMessages(10000, done); }

class OptiesTest : public ::testing::Test {
protected:
    // The fake wave backend is installed before Open, so the console sees its sound input and
    // output.
    OptiesTest()
    {
        wave = std::make_shared<TFakeWaveBackend>();
        // The backend in place before is kept and put back in the destructor, so other tests get
        // it again.
        previousWave = SetDefaultWaveBackend(wave);
        forms.AddUsualOperators();
        forms.Open();
        forms.menu->NieuweOperator(QStringLiteral("Beheer"));
        // Taken once: the same form object serves every showing in a test, which Show relies on
        // when it compares the dialog with form.
        form = forms.menu->Opties();
        // The probe answers false for every port number.
        form->Link().SetPortProbe([](int) { return false; });
        // The close's wait for the engine's restart: noted, and the events let through.
        form->Link().SetWait([this](qint64 ms) {
            waited += ms;
            DrainEvents();
        });
    }
    ~OptiesTest() override { SetDefaultWaveBackend(previousWave); }

    // Shows the form through the menu; the handler acts as the operator while it is shown.
    void Show(const std::function<void()> &operatorActs)
    {
        // Only a dialog that is this form runs the operator's actions; any other shown meanwhile
        // is just accepted.
        bool shown = false;
        forms.dialogs.AnswerDialog([&](QDialog *d) {
            shown = d == form;
            if (shown)
                operatorActs();
            return int(QDialog::Accepted);
        });
        forms.menu->OpenOpties();
        // Fails when the menu did not show this form, for example while another showing or a
        // hand-over is under way.
        ASSERT_TRUE(shown);
    }
    // Returns the numeric and the alpha value of one option row, or nullopt when the row is
    // missing; checkForChanges first, as after every write from outside the table object.
    std::optional<QPair<int, QString>> Row(int option, int field)
    {
        forms.site.Db().checkForChanges();
        TTableOf<Tbl::Optie> t(&forms.site.Db());
        t.open();
        if (!t.locate({O::OptieNummer, O::VeldNummer}, {option, field}))
            return std::nullopt;
        return qMakePair(t.fieldByName(O::DataVeldNummeriek).asInteger(), t.fieldByName(O::DataVeldAlpha).asString());
    }
    int RowCount()
    {
        forms.site.Db().checkForChanges();
        TTableOf<Tbl::Optie> t(&forms.site.Db());
        t.open();
        return t.recordCount();
    }

    // The path is built on the site's home directory, so each test site gets a default of its own.
    QString MailerDefault()
    {
        return forms.site.Env().HomeDir() + QStringLiteral("/.local/share/pellix32/scheduler/velmora");
    }

    std::shared_ptr<TFakeWaveBackend> wave;
    std::shared_ptr<TWaveBackend> previousWave;
    ConsoleForms forms;
    TfrmOpties *form = nullptr;
    // The sum of all waits the link asked for, in the units it passed; 0 means the close neither
    // sent nor waited.
    qint64 waited = 0;
};

TEST_F(OptiesTest, AFirstShowingOnAnEmptyTableShowsTheDefaultsAndItsCloseWritesThem)
{
    // The Optie table starts empty, so everything the form shows comes from its defaults.
    ASSERT_EQ(RowCount(), 0);
    EXPECT_TRUE(forms.menu->Action(QStringLiteral("mnOpties"))->isEnabled());
    Show([&] {
        EXPECT_EQ(form->PageControl1->currentIndex(), TfrmOpties::kPageColours);
        EXPECT_EQ(form->edInterval->value(), 0);
        // The mailer's folder on this platform, where the engine fetches mail without a setting.
        EXPECT_EQ(form->edMailFolder->text(), MailerDefault());
        EXPECT_FALSE(form->cbMailReport->isChecked());
        EXPECT_FALSE(form->dtpMailTime->isEnabled());
        EXPECT_TRUE(form->rbRepeatOff->isChecked());
        EXPECT_TRUE(form->rbNederlands->isChecked());
        EXPECT_TRUE(form->cbxSpeech->isChecked()); // no registry value: on
        EXPECT_TRUE(form->PageControl1->isTabVisible(TfrmOpties::kPageSpeech));
    });
    // The twelve option and field pairs the close writes on an empty table, each checked to exist
    // before values are compared.
    const QList<QPair<int, int>> written{{20, 1}, {20, 2}, {20, 3}, {20, 4}, {21, 1}, {22, 1},
                                         {22, 2}, {22, 3}, {22, 4}, {22, 5}, {23, 1}, {18, 1}};
    for (const auto &[option, field] : written)
        EXPECT_TRUE(Row(option, field).has_value()) << option << "/" << field;
    EXPECT_EQ(Row(20, 1)->first, 0);
    EXPECT_EQ(Row(20, 2)->first, 5);
    EXPECT_EQ(Row(22, 1)->second, QStringLiteral("00:00:00"));
    EXPECT_EQ(Row(22, 3)->second, MailerDefault());
    EXPECT_EQ(Row(23, 1)->first, 1);
    EXPECT_EQ(Row(22, 5)->first, -1);
    EXPECT_EQ(Row(18, 1)->first, 0);
    // An empty table and an unvisited channel page leave nothing to send, so the link never waits.
    EXPECT_EQ(waited, 0); // the channel page was not visited: nothing sent, no wait
}

TEST_F(OptiesTest, ReturningFromASubDialogKeepsTheShowingAndTheCloseStillSendsEndHold)
{
    ScriptedEngine engine;
    // With 515, buttons 0, 1 and 9 show and button 2 stays hidden.
    engine.mask = 515;
    Show([&] {
        form->PageControl1->setCurrentIndex(TfrmOpties::kPageMail);
        form->edInterval->setValue(25);
        form->edMailFolder->setText(QStringLiteral("/srv/mailer"));
        form->cbMailReport->click();
        form->PageControl1->setCurrentIndex(TfrmOpties::kPageOther);
        // Reaching the channel page counts as a visit and sends "GiveUsedPorts"; the buttons
        // appear only once the answer has come back.
        EXPECT_TRUE(form->Link().ChannelPageVisited());
        EXPECT_TRUE(Eventually([&] { return !form->btnCom.at(9)->isHidden(); }));
        EXPECT_FALSE(form->btnCom.at(0)->isHidden());
        EXPECT_FALSE(form->btnCom.at(1)->isHidden());
        EXPECT_TRUE(form->btnCom.at(2)->isHidden());
        EXPECT_FALSE(form->CloseForIdleLogout()); // a scan since the showing
        // A colour chosen in the colour dialog, and back.
        form->PageControl1->setCurrentIndex(TfrmOpties::kPageColours);
        forms.dialogs.AnswerDialog([&](QDialog *d) {
            EXPECT_TRUE(form->SubDialogOpen());
            qobject_cast<QColorDialog *>(d)->setCurrentColor(QColor(0x10, 0x20, 0x30));
            return int(QDialog::Accepted);
        });
        // Opens the colour dialog as a sub-dialog; the mail edits made before it must survive its
        // return.
        form->btnVerander1e->click();
        EXPECT_FALSE(form->SubDialogOpen());
        EXPECT_EQ(form->edInterval->value(), 25);
        EXPECT_EQ(form->edMailFolder->text(), QStringLiteral("/srv/mailer"));
        EXPECT_TRUE(form->cbMailReport->isChecked());
        EXPECT_TRUE(form->Link().ChannelPageVisited());
    });
    // The chosen colour 0x10, 0x20, 0x30 is stored with red in the low byte: 0x302010.
    EXPECT_EQ(Row(OC::RosterOdd, 1)->first, 0x302010);
    EXPECT_EQ(Row(OC::Mail, OC::MailInterval)->first, 25);
    EXPECT_EQ(Row(OC::Mail, OC::MailFolder)->second, QStringLiteral("/srv/mailer"));
    EXPECT_EQ(Row(OC::Mail, OC::MailReportOn)->first, 1);
    // The close sends "EndHold" only after "GiveUsedPorts", and nothing else.
    ASSERT_TRUE(Eventually([&] { return engine.received.contains(QStringLiteral("EndHold")); }));
    EXPECT_EQ(engine.received, (QStringList{QStringLiteral("GiveUsedPorts"), QStringLiteral("EndHold")}));
    EXPECT_EQ(waited, 100 + 10000);
    // After the hand-over the progress bar is empty and the channel buttons are hidden again.
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_TRUE(form->btnCom.at(0)->isHidden());
}

// OK after a channel visit: the form stays shown with its progress bar while the engine takes up
// the channels, and nothing opens meanwhile, neither a second showing nor another form.
TEST_F(OptiesTest, OkAfterAChannelVisitKeepsTheFormShownThroughTheHandOverAndNoFormOpens)
{
    ScriptedEngine engine;
    // Only bit 0 is set, so only button 0 appears.
    engine.mask = 1;
    QList<int> progress;
    int visibleDuring = 0, waits = 0, openedDuring = 0;
    bool menuEnabledDuring = false;
    // This hook replaces the fixture's. Each wait records the bar, whether the form is visible and
    // whether any opener in the menu is enabled.
    form->Link().SetWait([&](qint64 ms) {
        waited += ms;
        ++waits;
        DrainEvents();
        progress << form->ProgressBar1->value();
        visibleDuring += form->isVisible() ? 1 : 0;
        for (const char *name : {"mnOpties", "mnLokaties", "mnServicegroepen", "mnLogboek"})
            menuEnabledDuring |= forms.menu->Action(QString::fromLatin1(name))->isEnabled();
        menuEnabledDuring |= forms.menu->Button(QStringLiteral("sbtLogboek"))->isEnabled();
        // At the fifth wait every way of opening something is tried at once, and the dialogs asked
        // before and after are compared.
        if (waits == 5) {
            // Whatever reaches an opener or the form meanwhile opens and sends nothing.
            const qsizetype asked = forms.dialogs.Asked().size();
            forms.menu->OpenOpties();
            forms.menu->OpenLokaties();
            forms.menu->OpenAbout();
            forms.menu->Action(QStringLiteral("mnServicegroepen"))->trigger();
            form->PageControl1->setCurrentIndex(TfrmOpties::kPageColours);
            form->PageControl1->setCurrentIndex(TfrmOpties::kPageOther);
            // A late "Ports,2" must not show button 1, as checked after the close.
            form->Link().KUVBEDIENServConvExecuteMacro({QStringLiteral("Ports,2")});
            form->btnOK->click();
            form->reject();
            openedDuring = int(forms.dialogs.Asked().size() - asked);
        }
    });
    Show([&] {
        // Shown explicitly, so that isVisible during the waits shows the form stayed up through
        // the hand-over.
        form->show();
        form->PageControl1->setCurrentIndex(TfrmOpties::kPageOther);
        ASSERT_TRUE(Eventually([&] { return !form->btnCom.at(0)->isHidden(); }));
        // The whole hand-over, every one of the waits included, runs inside this click.
        form->btnOK->click();
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->HandingOver());
    });
    // Twenty-one waits, all with the form visible; no dialog opened and no menu opener was enabled
    // during any of them.
    EXPECT_EQ(waits, 21);
    EXPECT_EQ(visibleDuring, 21);
    EXPECT_EQ(openedDuring, 0);
    EXPECT_FALSE(menuEnabledDuring);
    // The bar counts the twenty steps of the wait, then is empty again.
    ASSERT_EQ(progress.size(), 21);
    // From the second wait on, the bar stands one below the wait's index: 0 at the second, 19 at
    // the twenty-first.
    for (int i = 1; i < 21; ++i)
        EXPECT_EQ(progress.at(i), i - 1) << i;
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_TRUE(form->btnCom.at(1)->isHidden()); // the "Ports," during the wait showed nothing
    ASSERT_TRUE(Eventually([&] { return engine.received.size() >= 2; }));
    DrainEvents();
    EXPECT_EQ(engine.received, (QStringList{QStringLiteral("GiveUsedPorts"), QStringLiteral("EndHold")}));
    EXPECT_EQ(waited, 100 + 10000);
    // Afterwards the menu opens forms again.
    for (const char *name : {"mnOpties", "mnLokaties", "mnServicegroepen", "mnLogboek"})
        EXPECT_TRUE(forms.menu->Action(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(forms.menu->Button(QStringLiteral("sbtLogboek"))->isEnabled());
    EXPECT_TRUE(form->PageControl1->isEnabled());
    EXPECT_TRUE(form->btnOK->isEnabled());
    // The hook above captures this test's locals by reference, so later waits must go to one that
    // does not touch them.
    form->Link().SetWait([](qint64) { DrainEvents(); }); // the end of the console waits without this test
}

TEST_F(OptiesTest, WithoutTheEngineTheChannelPageSaysSoAndHidesItsControls)
{
    Show([&] {
        form->PageControl1->setCurrentIndex(TfrmOpties::kPageOther);
        // No engine mark is held: the first dialog is the form's own showing, the second the
        // engine message, whose text holds a '\r'.
        ASSERT_EQ(forms.dialogs.Asked().size(), 2); // the form itself, then the message
        EXPECT_TRUE(forms.dialogs.Asked().at(1).text.contains(QLatin1Char('\r')));
        // Printing, port, per-page, UPS and the reporters' group are all hidden when there is no
        // engine to serve them.
        for (QWidget *w : std::initializer_list<QWidget *>{form->cbPrinten, form->cbPoort, form->cbPerPagina,
                                                           form->cbUps, form->gbReporters})
            EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
        for (QPushButton *b : form->btnCom)
            EXPECT_TRUE(b->isHidden());
    });
    EXPECT_EQ(waited, 0);
}

// An engine whose mark is held but whose conversation does not answer: the channel page says so as
// for a stopped engine, and the close neither sends nor waits.
TEST_F(OptiesTest, AnEngineThatDoesNotAnswerIsSaidOnTheChannelPageAsAStoppedOne)
{
    // The first showing runs without a mark, to note the text and title said for a stopped engine.
    QList<TDlgRequest> stopped;
    Show([&] {
        form->PageControl1->setCurrentIndex(TfrmOpties::kPageOther);
        stopped = forms.dialogs.Asked().mid(1);
    });
    ASSERT_EQ(stopped.size(), 1);
    forms.dialogs.ClearAsked();
    // With the mark held but no server listening, the engine seems present but never answers.
    TNamedSemaphore mark(QStringLiteral("MeldBestaat"), 0, 1);
    Show([&] {
        form->PageControl1->setCurrentIndex(TfrmOpties::kPageOther);
        ASSERT_EQ(forms.dialogs.Asked().size(), 2);
        EXPECT_EQ(forms.dialogs.Asked().at(1).text, stopped.at(0).text);
        EXPECT_EQ(forms.dialogs.Asked().at(1).title, stopped.at(0).title);
        for (QWidget *w : std::initializer_list<QWidget *>{form->cbPrinten, form->cbUps, form->gbReporters})
            EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
        for (QPushButton *b : form->btnCom)
            EXPECT_TRUE(b->isHidden());
    });
    // The conversation never opened, so the close sends nothing and waits for nothing.
    EXPECT_FALSE(form->Link().Linked());
    EXPECT_EQ(waited, 0);
}

TEST_F(OptiesTest, APortsAnswerOnlyAddsChannelButtons)
{
    Show([&] {
        // The macros are handed to the link directly, without any engine: one answer shows button
        // 0, and a later "Ports,0" does not hide it again.
        form->Link().KUVBEDIENServConvExecuteMacro({QStringLiteral("Ports,1")});
        EXPECT_FALSE(form->btnCom.at(0)->isHidden());
        form->Link().KUVBEDIENServConvExecuteMacro({QStringLiteral("Ports,0")});
        EXPECT_FALSE(form->btnCom.at(0)->isHidden());
        // A mask that is not a number shows no further button; buttons 2 to 10 are btnCom indices
        // 1 to 9.
        form->Link().KUVBEDIENServConvExecuteMacro({QStringLiteral("Ports,x")});
        for (int n = 2; n <= 10; ++n)
            EXPECT_TRUE(form->btnCom.at(std::size_t(n - 1))->isHidden()) << n;
        // "HoldTimeOut" moves to the next page.
        form->PageControl1->setCurrentIndex(TfrmOpties::kPageLanguage);
        form->Link().KUVBEDIENServConvExecuteMacro({QStringLiteral("HoldTimeOut")});
        EXPECT_EQ(form->PageControl1->currentIndex(), TfrmOpties::kPageSpeech);
    });
}

TEST_F(OptiesTest, TheSpeechModuleDecidesBetweenRecordButtonsAndEdits)
{
    // Set before the showing, so the form starts with the speech API module, which is radio button
    // 2.
    forms.site.SetOption(OC::Speech, OC::SpeechEngine, TfrmOpties::kModuleSapi);
    Show([&] {
        EXPECT_TRUE(form->rbModule.at(2)->isChecked());
        for (int i = 0; i < TfrmOpties::kMessages; ++i) {
            EXPECT_TRUE(form->btnRecord.at(std::size_t(i))->isHidden()) << i;
            EXPECT_FALSE(form->edMessage.at(std::size_t(i))->isHidden()) << i;
        }
        EXPECT_FALSE(form->gbSapi->isHidden());
        EXPECT_TRUE(form->gbFluency->isHidden());
        // A module choice is written at once, which Row shows while the form is still up.
        form->rbModule.at(0)->click();
        EXPECT_EQ(Row(OC::Speech, OC::SpeechEngine)->first, 0);
        for (int i = 0; i < TfrmOpties::kMessages; ++i) {
            // The wave module shows record buttons instead of edits; the EN_MPPLAY glyph appears
            // while no recording exists (compare CL_MPPLAY once a file exists).
            EXPECT_FALSE(form->btnRecord.at(std::size_t(i))->isHidden()) << i; // the fake has a wave input
            EXPECT_TRUE(form->edMessage.at(std::size_t(i))->isHidden()) << i;
            EXPECT_EQ(form->btnPlay.at(std::size_t(i))->property("glyph").toString(), QStringLiteral("EN_MPPLAY"));
        }
        EXPECT_TRUE(form->gbSapi->isHidden());
        // Speech off hides the system messages and the module choice; after the close it is stored
        // as 0 and the menu's speech is off.
        form->cbxSpeech->click(); // off
        EXPECT_TRUE(form->gbSystemMessages->isHidden());
        EXPECT_TRUE(form->rgSpeechModule->isHidden());
    });
    EXPECT_EQ(Row(OC::SpeechOn, 1)->first, 0);
    EXPECT_FALSE(forms.menu->SpeechOn());
}

TEST_F(OptiesTest, WithoutASoundOutputTheSpeechPageIsNotShown)
{
    // With no output present in the fake, the speech tab is hidden as the form is shown.
    wave->SetOutputPresent(false);
    Show([&] { EXPECT_FALSE(form->PageControl1->isTabVisible(TfrmOpties::kPageSpeech)); });
}

TEST_F(OptiesTest, ALanguageChangeLeavesItsNoteAndIsStoredAtTheClose)
{
    // The note is a file in the site's data folder, written only when the language really changes.
    const QString note = QDir(forms.site.DataDir()).filePath(QStringLiteral("OptieCha.nge"));
    Show([&] {
        form->rbNederlands->click(); // the language in use: no note
        EXPECT_FALSE(QFile::exists(note));
        form->rbEngels->click();
        EXPECT_TRUE(QFile::exists(note));
        // The switch also takes effect in the data module's language at once, before the close.
        EXPECT_TRUE(forms.dm->Taal().English());
    });
    EXPECT_EQ(Row(OC::Speech, OC::SpeechLanguage)->first, 1);
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The note's content is checked byte for byte, with a CR LF line end.
    EXPECT_EQ(f.readAll(), QByteArray("Language Change\r\n"));
}

// A screen reader toggles a box or chooses a radio button without a click; each rule of the form
// follows as it does for the mouse. One showing per control, from the same stored start.
TEST_F(OptiesTest, EachControlToggledByAScreenReaderDoesWhatAClickDoes)
{
    const QString note = QDir(forms.site.DataDir()).filePath(QStringLiteral("OptieCha.nge"));
    // The wave module is set before, so choosing the speech API module is a real change.
    forms.site.SetOption(OC::Speech, OC::SpeechEngine, TfrmOpties::kModuleWav);
    struct Case {
        const char *name;
        std::function<QAbstractButton *()> control;
        std::function<void()> shows; // checked while the form is still shown
        std::function<void()> stored; // checked after the close
    };
    // In each case the reader toggles one control. The first callback checks the form while it is
    // still shown, the second checks what the close stored.
    const Case cases[] = {
        {"the daily report", [&] { return form->cbMailReport; },
         [&] {
             EXPECT_TRUE(form->dtpMailTime->isEnabled());
             EXPECT_TRUE(form->cbProfile->isEnabled());
             // And off again the same way.
             ASSERT_TRUE(ReaderActions::Toggle(form->cbMailReport));
             EXPECT_FALSE(form->dtpMailTime->isEnabled());
             EXPECT_FALSE(form->cbProfile->isEnabled());
         },
         [] {}},
        {"English", [&] { return form->rbEngels; },
         [&] {
             EXPECT_TRUE(forms.dm->Taal().English());
             EXPECT_TRUE(QFile::exists(note));
         },
         [&] { EXPECT_EQ(Row(OC::Speech, OC::SpeechLanguage)->first, 1); }},
        {"the UPS", [&] { return form->cbUps; }, [] {}, [&] { EXPECT_EQ(Row(OC::Speech, OC::SpeechUps)->first, 1); }},
        {"printing", [&] { return form->cbPrinten; }, [&] { EXPECT_TRUE(form->cbPoort->isEnabled()); },
         [&] { EXPECT_EQ(Row(OC::Printer, OC::PrinterOn)->first, 1); }},
        {"the speech API", [&] { return form->rbModule.at(TfrmOpties::kModuleSapi); },
         [&] {
             EXPECT_FALSE(form->gbSapi->isHidden());
             EXPECT_FALSE(form->edMessage.at(0)->isHidden());
             EXPECT_EQ(Row(OC::Speech, OC::SpeechEngine)->first, TfrmOpties::kModuleSapi);
         },
         [] {}},
        {"speech off", [&] { return form->cbxSpeech; },
         [&] {
             EXPECT_TRUE(form->gbSystemMessages->isHidden());
             EXPECT_TRUE(form->rgSpeechModule->isHidden());
         },
         [&] { EXPECT_FALSE(forms.menu->SpeechOn()); }},
    };
    // Each case has a showing of its own, on the same form object, from the start stored before
    // the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Show([&] {
            QAbstractButton *control = c.control();
            const bool was = control->isChecked();
            // Toggle must report that it acted, and the control's state must really have flipped;
            // only then are the case's checks run.
            ASSERT_TRUE(ReaderActions::Toggle(control));
            ASSERT_NE(control->isChecked(), was);
            c.shows();
        });
        c.stored();
    }
}

TEST_F(OptiesTest, GsmChosenForAReporterIsStoredAsTwo)
{
    using R = Tbl::REPORTER;
    // Both reporters start with Prefered 1 and Backup 2, so each combo opens on a stored value.
    for (int id : {1, 2})
        forms.site.Insert<R>(
            {{R::ReporterID, id}, {R::ReporterNaam, QStringLiteral("r%1").arg(id)}, {R::Prefered, 1}, {R::Backup, 2}});
    Show([&] {
        // A Backup of 2 shows as "GSM", so GSM is stored as 2 and PSTN, chosen below, as 1.
        EXPECT_EQ(form->cbBack.at(0)->currentText(), QStringLiteral("GSM"));
        form->cbPref.at(1)->setCurrentIndex(form->cbPref.at(1)->findText(QStringLiteral("GSM")));
        form->cbBack.at(1)->setCurrentIndex(form->cbBack.at(1)->findText(QStringLiteral("PSTN")));
    });
    forms.site.Db().checkForChanges();
    TTableOf<R> t(&forms.site.Db());
    t.open();
    // Reporter 2 gets the new choices; reporter 1, left alone, keeps its Backup of 2.
    ASSERT_TRUE(t.locate(R::ReporterID, {2}));
    EXPECT_EQ(t.fieldByName(R::Prefered).asInteger(), 2);
    EXPECT_EQ(t.fieldByName(R::Backup).asInteger(), 1);
    ASSERT_TRUE(t.locate(R::ReporterID, {1}));
    EXPECT_EQ(t.fieldByName(R::Backup).asInteger(), 2);
}

// An option the operator changes, at once (the UPS switch) or at the close (the mail interval with a
// reporter's network), on a row that another program deleted or changed since the form read it, or
// while another program holds the database: nothing of it is stored, the close's other writes
// neither, the operator is told, no exception leaves the click, and the form stays open showing what
// is there now (or, while the database was held, the operator's own choice, to try again).
TEST_F(OptiesTest, AnOptionChangeOnARowAnotherProgramChangedOrHoldsStoresNothingAndIsTold)
{
    using R = Tbl::REPORTER;
    enum class Other { Deleted, Changed, Locked };
    const Other others[] = {Other::Deleted, Other::Changed, Other::Locked};
    // With no busy timeout, a write against a held database fails at once instead of waiting for
    // the lock.
    forms.dm->Database().setBusyTimeout(0);
    for (const Other other : others) {
        SCOPED_TRACE(other == Other::Deleted ? "deleted" : other == Other::Changed ? "changed" : "held");
        // Every round starts the same: UPS 0, mail interval 5, and one reporter whose Prefered and
        // Backup are both 1.
        QSqlQuery(forms.site.Db().connection()).exec(QStringLiteral("delete from Optie"));
        QSqlQuery(forms.site.Db().connection()).exec(QStringLiteral("delete from REPORTER"));
        forms.site.SetOption(OC::Speech, OC::SpeechUps, 0);
        forms.site.SetOption(OC::Mail, OC::MailInterval, 5);
        forms.site.Insert<R>(
            {{R::ReporterID, 1}, {R::ReporterNaam, QStringLiteral("r1")}, {R::Prefered, 1}, {R::Backup, 1}});
        forms.dialogs.ClearAsked();
        // Set only for the Locked case, inside otherDoes, and released right after the click it
        // must block.
        std::unique_ptr<HeldWriteLock> lock;
        // What another program does to the row of the option (option, field) while the form shows it.
        const auto otherDoes = [&](int option, int field, int value) {
            QSqlQuery sql(forms.site.Db().connection());
            switch (other) {
            case Other::Deleted:
                ASSERT_TRUE(sql.exec(QStringLiteral("delete from Optie where OptieNummer = %1 and VeldNummer = %2")
                                         .arg(option)
                                         .arg(field)));
                break;
            case Other::Changed:
                ASSERT_TRUE(sql.exec(
                    QStringLiteral("update Optie set DataVeldNummeriek = %3 where OptieNummer = %1 and VeldNummer = %2")
                        .arg(option)
                        .arg(field)
                        .arg(value)));
                break;
            case Other::Locked:
                lock = std::make_unique<HeldWriteLock>(forms.site.DataDir());
                ASSERT_TRUE(lock->Held());
                break;
            }
        };
        // Leaves out the showing's own entry. When more or fewer than one message follows, it
        // returns a count, so the check against a single text fails visibly.
        const auto told = [&]() -> QString {
            const QList<TDlgRequest> asked = forms.dialogs.Asked().mid(1);
            return asked.size() == 1 ? asked[0].text : QStringLiteral("%1 messages").arg(asked.size());
        };
        const QString gone = forms.dm->Taal().TaalTekst(TextNr::kRowGone);
        const QString changed = forms.dm->Taal().TaalTekst(TextNr::kRowChanged);
        // A held database gives a message of its own, which must be neither of the two row
        // messages nor a count.
        const auto expectTold = [&](const QString &text) {
            if (other == Other::Deleted)
                EXPECT_EQ(text, gone);
            else if (other == Other::Changed)
                EXPECT_EQ(text, changed);
            else
                EXPECT_TRUE(text != gone && text != changed && !text.endsWith(QStringLiteral("messages")))
                    << text.toStdString();
        };
        int rowsBefore = 0;
        Show([&] {
            // At once: the UPS switch.
            ASSERT_FALSE(form->cbUps->isChecked());
            // The other program acts between the form's read and the operator's click, so the
            // form's write finds the row no longer as read.
            otherDoes(OC::Speech, OC::SpeechUps, 1);
            form->cbUps->click();
            lock.reset();
            expectTold(told());
            const auto ups = Row(OC::Speech, OC::SpeechUps);
            // A deleted row stays deleted, a changed one keeps the other program's 1, and a held
            // one still has its 0.
            EXPECT_EQ(ups.has_value(), other != Other::Deleted);
            if (ups) {
                EXPECT_EQ(ups->first, other == Other::Changed ? 1 : 0) << "the other program's value stays";
            }
            // After a failed write the box shows what is stored: checked only when the other
            // program wrote 1.
            EXPECT_EQ(form->cbUps->isChecked(), other == Other::Changed) << "the form shows what is stored";

            // At the close: the interval, and a reporter's network, all or nothing.
            forms.dialogs.ClearAsked();
            forms.dialogs.Record({}); // stands for the showing, as told() leaves it out
            form->edInterval->setValue(15);
            // GSM for reporter 1, which must not be stored when the interval's write fails.
            form->cbPref.at(0)->setCurrentIndex(form->cbPref.at(0)->findText(QStringLiteral("GSM")));
            otherDoes(OC::Mail, OC::MailInterval, 30);
            // Counted after otherDoes, so a deleted row is already missing from the count the
            // close must leave unchanged.
            rowsBefore = RowCount();
            form->btnOK->click();
            lock.reset();
            expectTold(told());
            // A refused close leaves the result not Accepted, and the form keeps running in the
            // same showing.
            EXPECT_NE(form->result(), int(QDialog::Accepted)) << "the form stays open";
            EXPECT_EQ(RowCount(), rowsBefore) << "nothing of the close was stored";
            const auto interval = Row(OC::Mail, OC::MailInterval);
            EXPECT_EQ(interval.has_value(), other != Other::Deleted);
            if (interval) {
                EXPECT_EQ(interval->first, other == Other::Changed ? 30 : 5);
            }
            forms.site.Db().checkForChanges();
            TTableOf<R> reporters(&forms.site.Db());
            reporters.open();
            ASSERT_TRUE(reporters.findKey({1}));
            EXPECT_EQ(reporters.fieldByName(R::Prefered).asInteger(), 1) << "the reporter was not stored either";
            // The edit shows 0 for a deleted row, the other program's 30 for a changed one, and
            // the operator's own 15 while the database was held.
            EXPECT_EQ(form->edInterval->value(), other == Other::Deleted ? 0 : other == Other::Changed ? 30 : 15);
            // The next OK stores what the form shows.
            form->edInterval->setValue(20);
            form->cbPref.at(0)->setCurrentIndex(form->cbPref.at(0)->findText(QStringLiteral("GSM")));
            form->btnOK->click();
            EXPECT_EQ(form->result(), int(QDialog::Accepted));
        });
        EXPECT_EQ(Row(OC::Mail, OC::MailInterval)->first, 20);
        forms.site.Db().checkForChanges();
        TTableOf<R> reporters(&forms.site.Db());
        reporters.open();
        ASSERT_TRUE(reporters.findKey({1}));
        EXPECT_EQ(reporters.fieldByName(R::Prefered).asInteger(), 2);
        // Reset so that the next round, on the same form object, does not start with this round's
        // Accepted result.
        form->setResult(QDialog::Rejected);
    }
}

// The daily report's profile: -1 is none, as an alarm's mail_id; a 0 from earlier consoles and a
// profile since deleted show as none too, and none is stored as -1.
TEST_F(OptiesTest, TheReportProfilesEmptyEntryIsStoredAsMinusOne)
{
    forms.site.Insert<Tbl::mail>({{Tbl::mail::Naam, QStringLiteral("Dagrapport")}});
    forms.site.Insert<Tbl::mail>({{Tbl::mail::Naam, QStringLiteral("Storingen")}});
    TTableOf<Tbl::mail> mail(&forms.site.Db());
    mail.open();
    // The second profile's ID is taken from the last row, so the cases need not assume how IDs are
    // assigned.
    mail.last();
    const int second = mail.value(Tbl::mail::ID).toInt();
    ASSERT_GT(second, 0);
    struct Case {
        std::optional<int> stored; // nullopt: no row
        QString shown;
        QString chosen; // the entry the operator picks; null: left as shown
        int written;
    };
    // Columns: the stored value, the entry shown, the entry picked, and the value written. A
    // missing row, -1, 0 and an ID with no profile all show the empty entry and are written as -1.
    const Case cases[] = {
        {std::nullopt, QString(), QString(), -1},
        {-1, QString(), QString(), -1},
        {0, QString(), QString(), -1},
        {second + 50, QString(), QString(), -1},
        {second, QStringLiteral("Storingen"), QString(), second},
        {second, QStringLiteral("Storingen"), QStringLiteral(""), -1},
        {-1, QString(), QStringLiteral("Storingen"), second},
    };
    for (const Case &c : cases) {
        // value_or(-99) only labels the no-row case in the trace.
        SCOPED_TRACE(QStringLiteral("%1 -> '%2'").arg(c.stored.value_or(-99)).arg(c.chosen).toStdString());
        {
            // The profile row is removed in a scope of its own, so each case starts from nothing
            // or from exactly its stored value.
            forms.site.Db().checkForChanges();
            TTableOf<Tbl::Optie> t(&forms.site.Db());
            t.open();
            if (t.locate({O::OptieNummer, O::VeldNummer}, {OC::Mail, OC::MailProfile}))
                t.deleteRecord();
        }
        if (c.stored)
            forms.site.Insert<Tbl::Optie>(
                {{O::OptieNummer, OC::Mail}, {O::VeldNummer, OC::MailProfile}, {O::DataVeldNummeriek, *c.stored}});
        Show([&] {
            // Three entries: the empty one and the two profiles.
            EXPECT_EQ(form->cbProfile->count(), 3);
            EXPECT_EQ(form->cbProfile->currentText(), c.shown);
            if (!c.chosen.isNull())
                form->cbProfile->setCurrentIndex(form->cbProfile->findText(c.chosen));
        });
        // Every case leaves a row after the close, even when none existed before.
        ASSERT_TRUE(Row(OC::Mail, OC::MailProfile).has_value());
        EXPECT_EQ(Row(OC::Mail, OC::MailProfile)->first, c.written);
    }
}

TEST_F(OptiesTest, PrintingIsWrittenAsItChangesAndTheIdleLogoutMayCloseAnUnscannedForm)
{
    Show([&] {
        // The port combo is enabled only while printing is on.
        EXPECT_FALSE(form->cbPoort->isEnabled());
        form->cbPrinten->click();
        form->cbPoort->setCurrentIndex(1);
        // Printing is written at each change, before any close; port index 1 is stored as the
        // alpha "lpt2:".
        EXPECT_EQ(Row(OC::Printer, OC::PrinterOn)->first, 1);
        EXPECT_EQ(Row(OC::Printer, OC::PrinterOn)->second, QStringLiteral("lpt2:"));
        EXPECT_EQ(Row(OC::Printer, OC::PrinterPerPage)->first, 0);
        // The channel page was never scanned, so an idle logout may close this showing; compare
        // the scanned showing above.
        EXPECT_TRUE(form->CloseForIdleLogout());
    });
}

} // namespace

namespace {

TEST_F(OptiesTest, AChannelButtonOpensThatChannelsSettingsAndAHoldTimeOutClosesThem)
{
    Show([&] {
        // Starts on the language page, so the page move caused by "HoldTimeOut" can be seen.
        form->PageControl1->setCurrentIndex(TfrmOpties::kPageLanguage);
        int channel = 0;
        int result = -1;
        forms.dialogs.AnswerDialog([&](QDialog *d) {
            auto *settings = qobject_cast<TfrmComInstel *>(d);
            EXPECT_NE(settings, nullptr);
            channel = settings ? settings->Channel() : 0;
            EXPECT_TRUE(form->SubDialogOpen());
            EXPECT_FALSE(form->CloseForIdleLogout());
            // The engine gave up holding its channels meanwhile.
            form->Link().KUVBEDIENServConvExecuteMacro({QStringLiteral("HoldTimeOut")});
            result = d->result();
            return d->result();
        });
        // Index 2 is channel 3, as the settings dialog reports.
        form->btnCom.at(2)->click();
        EXPECT_EQ(channel, 3);
        EXPECT_EQ(result, int(QDialog::Rejected));
        EXPECT_EQ(form->PageControl1->currentIndex(), TfrmOpties::kPageSpeech);
        // Once the dialog is gone the form is back on its own, now on the speech page.
        EXPECT_FALSE(form->SubDialogOpen());
    });
}

TEST_F(OptiesTest, ThePlayButtonsPlayARecordingThatExistsAndTheSpeechApiButtonsOpenItsForms)
{
    ASSERT_TRUE(QDir().mkpath(forms.dm->WavFolder()));
    // An empty file is enough: its existence alone turns message index 1's play glyph to
    // CL_MPPLAY.
    QFile recorded(QDir(forms.dm->WavFolder()).filePath(QStringLiteral("sys_2.wav")));
    ASSERT_TRUE(recorded.open(QIODevice::WriteOnly));
    recorded.close();
    Show([&] {
        EXPECT_EQ(form->btnPlay.at(1)->property("glyph").toString(), QStringLiteral("CL_MPPLAY"));
        EXPECT_EQ(form->btnPlay.at(0)->property("glyph").toString(), QStringLiteral("EN_MPPLAY"));
        const int asked = int(forms.dialogs.Asked().size());
        // Play with no recording opens nothing, so the number of dialogs asked stays the same.
        form->btnPlay.at(0)->click(); // no recording: nothing opens
        EXPECT_EQ(forms.dialogs.Asked().size(), asked);
        QStringList opened;
        const auto note = [&](QDialog *d) {
            if (auto *wav = qobject_cast<TfrmWAV *>(d))
                opened << QStringLiteral("%1 %2").arg(wav->Mode()).arg(QFileInfo(wav->FileName()).fileName());
            else
                opened << QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Accepted);
        };
        // Four answers for the four forms expected below; choosing the module itself opens none.
        for (int i = 0; i < 4; ++i)
            forms.dialogs.AnswerDialog(note);
        form->btnPlay.at(1)->click();
        form->btnRecord.at(4)->click();
        form->rbModule.at(2)->click();
        form->btnSapiTTS->click();
        form->btnSapiTTSLex->click();
        // Play opens the wave form in mode 0 on sys_2.wav, record in mode 1 on SYS_5.WAV; message
        // index i maps to number i+1.
        EXPECT_EQ(opened,
                  (QStringList{QStringLiteral("0 sys_2.wav"), QStringLiteral("1 SYS_5.WAV"), QStringLiteral("TfrmSAPI"),
                               QStringLiteral("TfrmWords")}));
    });
}

} // namespace

namespace {

// What the e-mail page holds is stored only when it can be: too large an interval, no mailer folder
// and a daily report without a profile are refused at OK with the page shown; an interval below 0
// is stored as 0, and said. After the operator mends it, OK closes and stores.
TEST_F(OptiesTest, TheMailPageStoresOnlyWhatCanBeStoredAndSaysWhatItRefusesOrChanges)
{
    // A single profile, so entry 1 of the profile combo is "Dagrapport" and entry 0 is empty.
    forms.site.Insert<Tbl::mail>({{Tbl::mail::Naam, QStringLiteral("Dagrapport")}});
    struct Case {
        const char *what;
        int interval;
        QString folder;
        bool report;
        bool profile;
        QString said; // a word of the message; empty: nothing said
        bool refused;
        std::function<void(TfrmOpties *)> mend;
        int storedInterval;
        QString storedFolder;
    };
    const auto noMend = [](TfrmOpties *) {};
    // Each case lists a word its message must contain (empty when nothing is said), whether OK is
    // refused, a repair for a refused case, and what is stored in the end.
    const Case cases[] = {
        {"usable", 25, "/srv/mailer", false, false, "", false, noMend, 25, "/srv/mailer"},
        {"report with profile", 0, "/srv/mailer", true, true, "", false, noMend, 0, "/srv/mailer"},
        {"below 0", -3, "/srv/mailer", false, false, "-3", false, noMend, 0, "/srv/mailer"},
        {"too large", 1234567, "/srv/mailer", false, false, "99999", true,
         [](TfrmOpties *f) { f->edInterval->setValue(99999); }, 99999, "/srv/mailer"},
        {"no folder", 5, "", false, false, "map", true,
         [](TfrmOpties *f) { f->edMailFolder->setText(QStringLiteral("/srv/m2")); }, 5, "/srv/m2"},
        {"blank folder", 5, "   ", false, false, "map", true,
         [](TfrmOpties *f) { f->edMailFolder->setText(QStringLiteral("/srv/m3")); }, 5, "/srv/m3"},
        {"report without profile", 5, "/srv/mailer", true, false, "profiel", true,
         [](TfrmOpties *f) { f->cbProfile->setCurrentIndex(1); }, 5, "/srv/mailer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        forms.dialogs.ClearAsked();
        Show([&] {
            form->edInterval->setValue(c.interval);
            EXPECT_EQ(form->edInterval->value(), c.interval); // held as given, not changed unseen
            form->edMailFolder->setText(c.folder);
            form->cbMailReport->setChecked(c.report);
            form->cbMailReportClick();
            form->cbProfile->setCurrentIndex(c.profile ? 1 : 0);
            // OK is pressed from another page, so a refusal can be seen to bring the mail page
            // back.
            form->PageControl1->setCurrentIndex(TfrmOpties::kPageColours);
            form->btnOK->click();
            // The showing's own entry is skipped; a case either says nothing or exactly one
            // message holding its word.
            const QList<TDlgRequest> asked = forms.dialogs.Asked().mid(1);
            if (c.said.isEmpty()) {
                EXPECT_TRUE(asked.isEmpty());
            } else {
                ASSERT_EQ(asked.size(), 1);
                EXPECT_TRUE(asked.at(0).text.contains(c.said)) << asked.at(0).text.toStdString();
            }
            EXPECT_EQ(form->result(), c.refused ? int(QDialog::Rejected) : int(QDialog::Accepted));
            // An accepted case is done; a refused one goes on to repair.
            if (!c.refused)
                return;
            EXPECT_EQ(form->PageControl1->currentIndex(), TfrmOpties::kPageMail);
            c.mend(form);
            form->btnOK->click();
            // The repaired OK says nothing more: just the showing and the one earlier message.
            EXPECT_EQ(forms.dialogs.Asked().size(), 2);
            EXPECT_EQ(form->result(), int(QDialog::Accepted));
        });
        EXPECT_EQ(Row(OC::Mail, OC::MailInterval)->first, c.storedInterval);
        EXPECT_EQ(Row(OC::Mail, OC::MailFolder)->second, c.storedFolder);
        // Reset for the next case, as the form object is shared.
        form->setResult(QDialog::Rejected);
    }
}

// On a new site the message folder does not exist: recording a system message from the speech
// page makes it and the message is there to play.
TEST_F(OptiesTest, RecordingASystemMessageOnANewSiteMakesTheMessageFolder)
{
    // The site is new: the message folder must not exist before the recording.
    ASSERT_FALSE(QFileInfo::exists(forms.dm->WavFolder()));
    // Gives the fake input samples to record, so Recorded() can hold after the stop.
    wave->SetRecordSamples(QByteArray(1100, char(0x90)));
    Show([&] {
        // Any dialog other than the recorder is rejected. The recorder is stopped at once and
        // accepted only when it recorded something.
        forms.dialogs.AnswerDialog([](QDialog *d) {
            auto *recorder = qobject_cast<TfrmWAV *>(d);
            if (!recorder)
                return int(QDialog::Rejected);
            recorder->show();
            recorder->sbtnStopAl->click();
            return int(recorder->Recorded() ? QDialog::Accepted : QDialog::Rejected);
        });
        form->btnRecord.at(2)->click();
        // The recording exists right after the record button, so the play glyph changes while the
        // form is still shown.
        EXPECT_EQ(form->btnPlay.at(2)->property("glyph").toString(), QStringLiteral("CL_MPPLAY"));
    });
    // The message file is found after the close, so the recording was written into the folder the
    // recorder made.
    EXPECT_FALSE(form->MessageFile(2).isEmpty());
    EXPECT_EQ(forms.dialogs.Asked().size(), 2); // the form and the recorder; no failure said
}

} // namespace
