// The locations form's alarm half: new-alarm defaults, the coupled enabling rules, kind 3 and its
// 24-hour check row, the repair step, the change log and the idle logout of an unfinished alarm.
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "FakeClock.h"
#include "FormAccess.h"
#include "HeldWriteLock.h"
#include "InstLok.h"
#include "KuvTables.h"
#include "RadioGroup.h"
#include "ReaderActions.h"
#include "TypedTables.h"
#include "WavFrm.h"
#include "audio/FakeWaveBackend.h"
#include "settings/PlatformConfig.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fixture for the locations form. It builds locations 3, 12, 20 and 9999, service groups 4 and 7,
// one local with output "0a1", a bare alarm at location 3 and two complete alarms at location 12,
// then opens the form for operator 2. Tests that act without choosing a location work on location
// 12 and its alarm 1, which the form shows first. Location 20 has no alarms, and 9999 is the
// system location.
class InstLokAlarmTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        // Each test gets its own fake sound device. It records what is played, supplies the
        // samples a recording returns and says whether output and input exist.
        wave = std::make_shared<TFakeWaveBackend>();
        // The device that was the default is kept so that TearDown can put it back after the form
        // is gone.
        previousWave = SetDefaultWaveBackend(wave);
        // The recorded messages, not a speech engine that the build machine may or may not have.
        PlatformConfig().WriteString(QString::fromLatin1(PlatformConfig::kSpeech), QStringLiteral("Fluency"),
                                     QStringLiteral("0"));
        AddUsualOperators();
        site.Insert<Tbl::Lokatie>(
            {{Tbl::Lokatie::Lokatiecode, 3}, {Tbl::Lokatie::Naam, "Aanvoer"}, {Tbl::Lokatie::InOnderhoud, 0}});
        site.Insert<Tbl::Lokatie>(
            {{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}, {Tbl::Lokatie::InOnderhoud, 0}});
        site.Insert<Tbl::Lokatie>(
            {{Tbl::Lokatie::Lokatiecode, 20}, {Tbl::Lokatie::Naam, "Zuid"}, {Tbl::Lokatie::InOnderhoud, 0}});
        // The system location is given no InOnderhoud value. The coupled-controls test shows that
        // no new alarm can be made there.
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 9999}, {Tbl::Lokatie::Naam, "Systeem"}});
        site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 4}, {Tbl::Servgrp::Naam, "Noord"}});
        site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 7}, {Tbl::Servgrp::Naam, "Alpha"}});
        site.Insert<Tbl::Local>({{Tbl::Local::LocalID, 1}, {Tbl::Local::Name, "Kast"}});
        site.Insert<Tbl::Outputs>(
            {{Tbl::Outputs::LocalID, 1}, {Tbl::Outputs::Address, "0a1"}, {Tbl::Outputs::Description, "Sirene"}});
        // Unlike the AddAlarm rows, this alarm sets only its code and description. Location 3
        // mostly serves as somewhere else to go, so that choosing 12 again reloads that location's
        // alarms.
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 3}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Deur"}});
        AddAlarm(12, 1, "Pomp");
        AddAlarm(12, 2, "Niveau");
        // The rows above are inserted before the form is built, so FormShow lists them without a
        // refresh.
        Open();
        // Operator 2, one of the usual operators, is the one the form's log entries are written
        // for.
        dm->Operator().number = 2;
        form = std::make_unique<TfrmInstLokaties>(*dm);
        form->FormShow();
    }
    void TearDown() override
    {
        // The form is destroyed first, while the fake device it was built with is still the
        // default; only then is the previous device restored.
        form.reset();
        SetDefaultWaveBackend(previousWave);
    }
    // A complete alarm row: kind 2, operator message 2, call-out 2 with two people from group 4,
    // local 1, all local-alarm options off and a five-minute disable duration. Several tests
    // compare against these values; for example, call-out 2 shows as radio index 1.
    void AddAlarm(int location, int code, const char *description)
    {
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, location},
                                 {Tbl::Alarm::Alarmcode, code},
                                 {Tbl::Alarm::Omschrijving, description},
                                 {Tbl::Alarm::AlarmType, 2},
                                 {Tbl::Alarm::Operatormelding, 2},
                                 {Tbl::Alarm::LokaalAlarm, 1},
                                 {Tbl::Alarm::Oproep, 2},
                                 {Tbl::Alarm::ServicegroepNummer, 4},
                                 {Tbl::Alarm::AantalMensen, 2},
                                 {Tbl::Alarm::status_tonen, 1},
                                 {Tbl::Alarm::mail_id, -1},
                                 {Tbl::Alarm::LocalID, 1},
                                 {Tbl::Alarm::UseLocalAlarm, 0},
                                 {Tbl::Alarm::UseCallDelay, 0},
                                 {Tbl::Alarm::CallDelay, 5},
                                 {Tbl::Alarm::DisableDuration, 5},
                                 {Tbl::Alarm::DisableActive, 0}});
    }
    // Selects a location by its code the way the operator would. If the code is not in the
    // chooser, the ASSERT fails the test and returns from this helper before anything is selected.
    void Choose(int code)
    {
        dm->Database().checkForChanges(); // the test's own rows show, as after a turn of the event loop
        // The chooser keeps each location's code as item data, so findData(12) gives that
        // location's row whatever its name sorts to.
        const int index = form->lucLokatie->findData(code);
        ASSERT_GE(index, 0) << code;
        // Selection and close-up together make one full pick. The chooser-open test shows that
        // changes are not logged until close-up, so leaving it out would silence the logging in
        // later steps.
        form->lucLokatieSelect(index);
        form->lucLokatieCloseUp();
    }
    // The stored row of an alarm; a null code finds the location's row without a code.
    QVariantMap AlarmRow(int location, const QVariant &code)
    {
        // Reads through the site's own connection, independent of the form's tables.
        // checkForChanges makes the form's latest writes visible here first.
        site.Db().checkForChanges();
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.open();
        QVariantMap row;
        // A row matches only if its location is equal and its code is null exactly when the asked
        // code is null. For example, AlarmRow(12, QVariant()) finds a new alarm stored before it
        // has a code, and AlarmRow(12, 7) never matches that row. When several rows match, the
        // last one wins; when none match, the map stays empty, which tests use as "no such row".
        for (t.first(); !t.eof(); t.next()) {
            if (t.value(Tbl::Alarm::Lokatiecode).toInt() != location ||
                t.fieldByName(Tbl::Alarm::Alarmcode).isNull() != code.isNull() ||
                (!code.isNull() && t.value(Tbl::Alarm::Alarmcode).toInt() != code.toInt()))
                continue;
            // Every field by its definition, whatever the schema holds.
            for (const QString &f : t.fieldNames())
                row[f] = t.Untyped().value(f);
        }
        return row;
    }
    bool Stat24(int location, int code)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Stat24u> t(&site.Db());
        t.open();
        return t.locate({Tbl::Stat24u::Lokatiecode, Tbl::Stat24u::AlarmCode}, {location, code}) &&
            t.value(Tbl::Stat24u::Ok24uur).toBool();
    }
    // The operator events written so far: event and memo.
    QList<QPair<QString, QString>> Events()
    {
        // Rows come back in table order. Tests take the count before an action and compare last()
        // afterwards, so only the newest entry matters.
        site.Db().checkForChanges();
        TTableOf<Tbl::Logboek> t(&site.Db());
        t.open();
        QList<QPair<QString, QString>> events;
        for (t.first(); !t.eof(); t.next())
            events << qMakePair(t.value(Tbl::Logboek::Gebeurtenis).toString(), t.value(Tbl::Logboek::Memo).toString());
        return events;
    }
    QString ConsoleLog()
    {
        QFile f(dm->ConsoleLogFile());
        // An unreadable or missing log gives an empty string, so a contains() check fails instead
        // of stopping the test.
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // The form's texts in the operator's language, so expectations hold whichever language is
    // configured; numbers are compared as the form would show them.
    QString T(int n) { return dm->Taal().TaalTekst(n); }

    std::shared_ptr<TFakeWaveBackend> wave;
    std::shared_ptr<TWaveBackend> previousWave;
    std::unique_ptr<TfrmInstLokaties> form;
};

TEST_F(InstLokAlarmTest, ANewAlarmGetsItsDefaultsAndCallsNobody)
{
    const qsizetype events = Events().size();
    // Starting a new alarm must neither store a row nor log an event until its code and
    // description have both been entered.
    form->btANieuwClick();
    // Nothing is stored before the alarm has its code and its description; its code is open for
    // typing, and nothing else of it can be set yet.
    EXPECT_TRUE(AlarmRow(12, QVariant()).isEmpty());
    EXPECT_EQ(Events().size(), events);
    EXPECT_TRUE(form->dbeAlarmcode->text().isEmpty());
    EXPECT_FALSE(form->dbeAlarmcode->isReadOnly());
    EXPECT_FALSE(form->lucServiceGroep->isEnabled());
    EXPECT_FALSE(form->dbeAantalMensen->isEnabled());
    EXPECT_FALSE(form->dbchkbxRustmelding->isEnabled());
    EXPECT_FALSE(form->rgOproep->isEnabled());

    // A code alone, even after leaving the field, still stores nothing.
    form->dbeAlarmcode->setText(QStringLiteral("7"));
    form->dbeAlarmcodeExit();
    EXPECT_TRUE(AlarmRow(12, 7).isEmpty());
    form->dbeAlarmOmschrijving->setText(QStringLiteral("Deur/Raam"));
    form->dbeAlarmOmschrijvingExit();
    const QVariantMap row = AlarmRow(12, 7);
    ASSERT_FALSE(row.isEmpty());
    // The stored defaults differ from the AddAlarm rows where it matters: call-out 1 and one
    // person rather than 2 and 2. Together with call-out "none" being index 0, this shows a new
    // alarm calls nobody.
    const std::pair<TTableField<Tbl::Alarm>, int> expected[] = {
        {Tbl::Alarm::AlarmType, 2},    {Tbl::Alarm::Operatormelding, 2}, {Tbl::Alarm::LokaalAlarm, 1},
        {Tbl::Alarm::Oproep, 1},       {Tbl::Alarm::AantalMensen, 1},    {Tbl::Alarm::ServicegroepNummer, 4},
        {Tbl::Alarm::status_tonen, 1}, {Tbl::Alarm::status_rust, 0},     {Tbl::Alarm::status_verwijder, 0},
        {Tbl::Alarm::rustmelding, 0},  {Tbl::Alarm::AnnuleerBijRust, 0},
    };
    for (const auto &[field, value] : expected)
        EXPECT_EQ(row.value(field.Name()).toInt(), value) << field.Name().toStdString();
    // The slash typed in "Deur/Raam" is stored as a dash.
    EXPECT_EQ(row.value(Tbl::Alarm::Omschrijving.Name()).toString(), QStringLiteral("Deur-Raam"));
    // The repair step has filled what the engine reads.
    EXPECT_EQ(row.value(Tbl::Alarm::mail_id.Name()).toInt(), -1);
    EXPECT_EQ(row.value(Tbl::Alarm::DisableDuration.Name()).toInt(), 5);
    EXPECT_EQ(row.value(Tbl::Alarm::DisableActive.Name()).toInt(), 0);
    // Creating the alarm writes exactly one logbook entry, with event text 740 and memo 741.
    ASSERT_EQ(Events().size(), events + 1);
    EXPECT_EQ(Events().last(), qMakePair(T(740), T(741)));
    // The stored alarm is the shown one, and call-out "none" shows no group.
    EXPECT_EQ(form->dbeAlarmcode->text(), QStringLiteral("7"));
    // Once the alarm is stored its code can no longer be typed over.
    EXPECT_TRUE(form->dbeAlarmcode->isReadOnly());
    EXPECT_TRUE(form->rgOproep->isEnabled());
    EXPECT_FALSE(form->lucServiceGroep->isEnabled());
}

// A long description wraps in its list and its code's row grows with it, so that no description is
// cut on a small screen and each code stays beside its description, also when the lists scroll.
TEST_F(InstLokAlarmTest, ALongDescriptionWrapsAndItsCodeStaysBesideIt)
{
    // The fixture's form is dropped so that the new one is built after 38 more alarms are added,
    // giving 40 rows at location 12 in code order.
    form.reset();
    AddAlarm(12, 3, "Hoog water in de kelder onder het gebouw");
    for (int code = 4; code <= 40; ++code)
        AddAlarm(12, code, "Deur");
    form = std::make_unique<TfrmInstLokaties>(*dm);
    form->FormShow();
    // A fixed, smallish window size makes the long description wider than its list; the assertion
    // below checks that, since otherwise the wrap checks would prove nothing.
    form->resize(1000, 650);
    form->show();
    QCoreApplication::processEvents();
    QListWidget *codes = form->llbAlarmCode;
    QListWidget *descriptions = form->llbAlarmOmschrijving;
    ASSERT_EQ(descriptions->count(), 40);
    // Item 2 is code 3, because the rows are listed as codes 1, 2, 3, …
    ASSERT_EQ(descriptions->item(2)->text(), QStringLiteral("Hoog water in de kelder onder het gebouw"));
    const QFontMetrics metrics(descriptions->font());
    ASSERT_LT(descriptions->viewport()->width(), metrics.horizontalAdvance(descriptions->item(2)->text()))
        << "the list is narrower than the description at this size";
    // For every row, the code's row must start at the same height as its description's row. Each
    // description row must also be at least as tall as its text wrapped to the viewport width less
    // 8 pixels.
    for (int row = 0; row < descriptions->count(); ++row) {
        EXPECT_EQ(codes->visualItemRect(codes->item(row)).top(),
                  descriptions->visualItemRect(descriptions->item(row)).top())
            << "row " << row;
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, descriptions->viewport()->width() - 8, 10000),
                                                   Qt::TextWordWrap, descriptions->item(row)->text());
        EXPECT_GE(descriptions->visualItemRect(descriptions->item(row)).height(), wrapped.height()) << "row " << row;
    }
    // The long description must actually take more than one line, compared with the one-line
    // "Niveau" row above it.
    EXPECT_GT(descriptions->visualItemRect(descriptions->item(2)).height(),
              descriptions->visualItemRect(descriptions->item(1)).height());
    // Scrolling only the descriptions must scroll the codes too: their bar moves off zero, and the
    // last rows still line up.
    descriptions->verticalScrollBar()->setValue(descriptions->verticalScrollBar()->maximum());
    EXPECT_GT(codes->verticalScrollBar()->value(), 0);
    EXPECT_EQ(codes->visualItemRect(codes->item(39)).top(), descriptions->visualItemRect(descriptions->item(39)).top());
}

TEST_F(InstLokAlarmTest, KindThreeKeepsItsTwentyFourHourRowAndOnlyThen)
{
    form->rgAlarmType->Click(2);
    EXPECT_TRUE(Stat24(12, 1));
    form->rgAlarmType->Click(0);
    EXPECT_FALSE(Stat24(12, 1));
    form->rgAlarmType->Click(2);
    // Rows of alarms that are gone or of another kind go at the next deactivation.
    site.Insert<Tbl::Stat24u>(
        {{Tbl::Stat24u::Lokatiecode, 12}, {Tbl::Stat24u::AlarmCode, 2}, {Tbl::Stat24u::Ok24uur, true}});
    site.Insert<Tbl::Stat24u>(
        {{Tbl::Stat24u::Lokatiecode, 12}, {Tbl::Stat24u::AlarmCode, 77}, {Tbl::Stat24u::Ok24uur, true}});
    form->FormDeactivate();
    EXPECT_TRUE(Stat24(12, 1));
    EXPECT_FALSE(Stat24(12, 2));
    EXPECT_FALSE(Stat24(12, 77));
    EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::AlarmType.Name()).toInt(), 3);
}

TEST_F(InstLokAlarmTest, TheCoupledControlsFollowTheirRules)
{
    // Each case is an action and the enabled state expected for the listed widgets afterwards.
    struct Case {
        const char *what;
        std::function<void()> act;
        QList<QPair<QWidget *, bool>> enabled;
    };
    // The status box starts checked, so the first "status" click below turns it off and the second
    // turns it on again.
    form->dbchckbxToonStatus->setChecked(true);
    const Case cases[] = {
        {"call-out none",
         [&] { form->rgOproep->Click(0); },
         {{form->lucServiceGroep, false}, {form->dbeAantalMensen, false}, {form->dbchkbxRustmelding, false}}},
        {"call-out by group",
         [&] { form->rgOproep->Click(3); },
         {{form->lucServiceGroep, true}, {form->dbeAantalMensen, true}, {form->dbchkbxRustmelding, true}}},
        {"operator message first", [&] { form->rgOperatorMelding->Click(0); }, {{form->rgLokaalAlarm, false}}},
        {"operator message second", [&] { form->rgOperatorMelding->Click(1); }, {{form->rgLokaalAlarm, true}}},
        {"status off",
         [&] { form->dbchckbxToonStatus->click(); },
         {{form->dbchckbxVerwachtRust, false}, {form->dbchckbxVerwijderNaRust, false}}},
        {"status on",
         [&] { form->dbchckbxToonStatus->click(); },
         {{form->dbchckbxVerwachtRust, true}, {form->dbchckbxVerwijderNaRust, true}}},
        {"local alarm on",
         [&] { form->dbchkbxLocalAlarm->click(); },
         {{form->lucLocal, true},
          {form->lucOutput, true},
          {form->dbchkbxCallDelay, true},
          {form->dbeCallDelay, false}}},
        {"call delay on", [&] { form->dbchkbxCallDelay->click(); }, {{form->dbeCallDelay, true}}},
        {"local alarm off",
         [&] { form->dbchkbxLocalAlarm->click(); },
         {{form->lucLocal, false},
          {form->lucOutput, false},
          {form->dbchkbxCallDelay, false},
          {form->dbeCallDelay, false}}},
        {"a location without alarms",
         [&] { Choose(20); },
         {{form->dbeAlarmcode, false},
          {form->llbAlarmCode, false},
          {form->rgOproep, false},
          {form->btAVerwijder, false},
          {form->dblucMail, false},
          {form->btANieuw, true}}},
        {"the system location", [&] { Choose(9999); }, {{form->btANieuw, false}}},
    };
    for (const Case &c : cases) {
        c.act();
        for (const auto &[widget, on] : c.enabled)
            EXPECT_EQ(widget->isEnabled(), on) << c.what << ": " << widget->objectName().toStdString();
    }
    // Checked after the system location is chosen: cancel-at-rest is hidden there and shown again
    // once location 12 is back.
    EXPECT_TRUE(form->dbchkbxAnuleerBijRust->isHidden());
    Choose(12);
    // Operator message "none" moved the stored local alarm to its first value.
    EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::LokaalAlarm.Name()).toInt(), 1);
    // Local alarm was switched on and then off, so 0 is stored; the call delay switched on in
    // between is still stored as 1.
    EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::UseLocalAlarm.Name()).toInt(), 0);
    EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::UseCallDelay.Name()).toInt(), 1);
    EXPECT_FALSE(form->dbchkbxAnuleerBijRust->isHidden());
}

// A screen reader toggles a box or chooses a radio button without a click: each is stored and its
// rule applied as after a click.
TEST_F(InstLokAlarmTest, EachChoiceToggledByAScreenReaderIsStoredAndRuled)
{
    Choose(12);
    using A = Tbl::Alarm;
    // Each case is a control looked up by its object name, the field it stores, the value expected
    // there and the enabled state that follows.
    struct Case {
        const char *control;
        TTableField<A> field;
        int stored;
        QList<QPair<QWidget *, bool>> enabled;
    };
    // The radio buttons are named group plus index, and the stored value is index plus one. For
    // example, rgOproep3 stores call-out 4 and rgOperatorMelding0 stores 1. The order matters,
    // because each control must already be enabled by an earlier case: rgOproep3 before
    // dbchkbxRustmelding, status on before the two rest boxes, and local alarm on before the call
    // delay.
    const Case cases[] = {
        {"rgOproep0",
         A::Oproep,
         1,
         {{form->lucServiceGroep, false}, {form->dbeAantalMensen, false}, {form->dbchkbxRustmelding, false}}},
        {"rgOproep3",
         A::Oproep,
         4,
         {{form->lucServiceGroep, true}, {form->dbeAantalMensen, true}, {form->dbchkbxRustmelding, true}}},
        {"rgAlarmType2", A::AlarmType, 3, {}},
        {"rgOperatorMelding0", A::Operatormelding, 1, {{form->rgLokaalAlarm, false}}},
        {"rgOperatorMelding1", A::Operatormelding, 2, {{form->rgLokaalAlarm, true}}},
        {"rgLokaalAlarm2", A::LokaalAlarm, 3, {}},
        {"dbchkbxRustmelding", A::rustmelding, 1, {}},
        {"dbchckbxToonStatus",
         A::status_tonen,
         0,
         {{form->dbchckbxVerwachtRust, false}, {form->dbchckbxVerwijderNaRust, false}}},
        {"dbchckbxToonStatus",
         A::status_tonen,
         1,
         {{form->dbchckbxVerwachtRust, true}, {form->dbchckbxVerwijderNaRust, true}}},
        {"dbchckbxVerwachtRust", A::status_rust, 1, {}},
        {"dbchckbxVerwijderNaRust", A::status_verwijder, 1, {}},
        {"dbchkbxAnuleerBijRust", A::AnnuleerBijRust, 1, {}},
        {"dbchkbxLocalAlarm",
         A::UseLocalAlarm,
         1,
         {{form->lucLocal, true},
          {form->lucOutput, true},
          {form->dbchkbxCallDelay, true},
          {form->dbeCallDelay, false}}},
        {"dbchkbxCallDelay", A::UseCallDelay, 1, {{form->dbeCallDelay, true}}},
        {"dbchkbxLocalAlarm",
         A::UseLocalAlarm,
         0,
         {{form->lucLocal, false}, {form->lucOutput, false}, {form->dbchkbxCallDelay, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        // Radio buttons and check boxes are both QAbstractButtons, so one lookup finds either.
        auto *control = form->findChild<QAbstractButton *>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isEnabled());
        // Toggle returns false when the reader action could not be carried out, and the case stops
        // there.
        ASSERT_TRUE(ReaderActions::Toggle(control));
        EXPECT_EQ(AlarmRow(12, 1).value(c.field.Name()).toInt(), c.stored);
        for (const auto &[widget, on] : c.enabled)
            EXPECT_EQ(widget->isEnabled(), on) << widget->objectName().toStdString();
    }
    // The kind 3 chosen through rgAlarmType2 made its 24-hour row exactly as a click does.
    EXPECT_TRUE(Stat24(12, 1)); // kind 3 took its 24-hour row
    // Showing another alarm and back stores nothing of its own.
    const QVariantMap before = AlarmRow(12, 2);
    Choose(3);
    Choose(12);
    EXPECT_EQ(AlarmRow(12, 2), before);
}

TEST_F(InstLokAlarmTest, TheNumberOfPeopleIsKeptWithinItsBounds)
{
    // Typed text and stored value: 150 is clamped to 99, text that is not a number and a negative
    // number both become 1, and 12 is kept.
    const std::pair<const char *, int> cases[] = {{"150", 99}, {"x", 1}, {"-3", 1}, {"12", 12}};
    for (const auto &[typed, stored] : cases) {
        form->dbeAantalMensen->setText(QString::fromLatin1(typed));
        form->dbeAantalMensenChange();
        // updateTabel runs before each read, so the stored value is checked after the form's own
        // update step.
        form->updateTabel();
        EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::AantalMensen.Name()).toInt(), stored) << typed;
    }
}

TEST_F(InstLokAlarmTest, TheRepairStepFillsWhatTheEngineReads)
{
    // An alarm at location 20 with zero group, zero people and zero disable duration, and every
    // other field left unset.
    site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 20},
                             {Tbl::Alarm::Alarmcode, 3},
                             {Tbl::Alarm::Omschrijving, "Hek"},
                             {Tbl::Alarm::ServicegroepNummer, 0},
                             {Tbl::Alarm::AantalMensen, 0},
                             {Tbl::Alarm::DisableDuration, 0}});
    {
        // Location 20's InOnderhoud is made null as well, so the step is also checked on the
        // location row.
        TTableOf<Tbl::Lokatie> t(&site.Db());
        t.open();
        ASSERT_TRUE(t.locate(Tbl::Lokatie::Lokatiecode, {20}));
        t.edit();
        t.fieldByName(Tbl::Lokatie::InOnderhoud).clear();
        t.post();
    }
    // The form's data module and its location table are refreshed, so choosing 20 loads the
    // altered rows.
    dm->Database().checkForChanges();
    dm->tblLokatie->refresh();
    Choose(20);
    form->updateTabel();
    const QVariantMap row = AlarmRow(20, 3);
    // The filled values: mail -1, the only local 1 with its only output "0a1", the local-alarm
    // options off, delay and duration 5, group 4 and one person. Both sides are compared as text,
    // so numbers and strings stored in either form compare alike.
    const std::pair<TTableField<Tbl::Alarm>, QVariant> expected[] = {
        {Tbl::Alarm::mail_id, -1},        {Tbl::Alarm::LocalID, 1},       {Tbl::Alarm::OutputAddress, "0a1"},
        {Tbl::Alarm::UseLocalAlarm, 0},   {Tbl::Alarm::UseCallDelay, 0},  {Tbl::Alarm::CallDelay, 5},
        {Tbl::Alarm::DisableDuration, 5}, {Tbl::Alarm::DisableActive, 0}, {Tbl::Alarm::ServicegroepNummer, 4},
        {Tbl::Alarm::AantalMensen, 1},
    };
    for (const auto &[field, value] : expected)
        EXPECT_EQ(row.value(field.Name()).toString(), value.toString()) << field.Name().toStdString();
    site.Db().checkForChanges();
    TTableOf<Tbl::Lokatie> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.locate(Tbl::Lokatie::Lokatiecode, {20}));
    // The same step also gave location 20 an InOnderhoud value.
    EXPECT_FALSE(t.fieldByName(Tbl::Lokatie::InOnderhoud).isNull());
}

TEST_F(InstLokAlarmTest, TheRepairStepLogsAPartThatFailsAndGoesOnWithTheRest)
{
    site.Insert<Tbl::Alarm>(
        {{Tbl::Alarm::Lokatiecode, 20}, {Tbl::Alarm::Alarmcode, 3}, {Tbl::Alarm::Omschrijving, "Hek"}});
    Choose(20);
    // The outputs are gone from under the form: the local-output part cannot be mended.
    site.Db().dropTable(Tbl::Outputs::Table);
    dm->Database().checkForChanges();
    form->updateTabel();
    const QVariantMap row = AlarmRow(20, 3);
    // The parts that do not need the outputs are still filled, while LocalID stays null. The log
    // names the part that failed.
    EXPECT_EQ(row.value(Tbl::Alarm::mail_id.Name()).toInt(), -1);
    EXPECT_EQ(row.value(Tbl::Alarm::ServicegroepNummer.Name()).toInt(), 4);
    EXPECT_EQ(row.value(Tbl::Alarm::AantalMensen.Name()).toInt(), 1);
    EXPECT_TRUE(row.value(Tbl::Alarm::LocalID.Name()).isNull());
    EXPECT_TRUE(ConsoleLog().contains(QStringLiteral("updateTabel (local output and disabling)")));
}

TEST_F(InstLokAlarmTest, ChangesOfTheCallOutSettingsAreLoggedWithTheirMemos)
{
    // The memo's alarm part: location, code and description in brackets followed by text 746, as
    // each memo below expects.
    const QString alarm = QStringLiteral(" (12-1 Pomp) ") + T(746) + u' ';
    struct Case {
        const char *what;
        std::function<void()> act;
        int event;
        QString memo;
    };
    // Each case changes one call-out setting of alarm 1 and expects exactly one new entry with its
    // event text and memo. The cases run in order on the same alarm, so each one is a real change
    // from the value before it.
    const Case cases[] = {
        {"call-out", [&] { form->rgOproep->Click(2); }, 744, T(745) + alarm + u'"' + T(75) + u'"'},
        {"service group", [&] { form->lucServiceGroepCloseUp(form->lucServiceGroep->findData(7)); }, 747,
         T(748) + alarm + QStringLiteral("7-Alpha")},
        {"people",
         [&] {
             form->dbeAantalMensen->setText(QStringLiteral("3"));
             form->dbeAantalMensenChange();
             form->dbeAantalMensenExit();
         },
         749, T(750) + alarm + u'3'},
        {"kind", [&] { form->rgAlarmType->Click(0); }, 751, T(752) + alarm + u'"' + T(66) + u'"'},
        {"local alarm", [&] { form->rgLokaalAlarm->Click(2); }, 500, T(753) + alarm + u'"' + T(83) + u'"'},
    };
    for (const Case &c : cases) {
        const qsizetype before = Events().size();
        c.act();
        const auto events = Events();
        ASSERT_EQ(events.size(), before + 1) << c.what;
        EXPECT_EQ(events.last(), qMakePair(T(c.event), c.memo)) << c.what;
    }
    // The same value again is no change.
    const qsizetype before = Events().size();
    // Call-out index 2 is already the stored value from the first case, so clicking it again
    // writes no entry.
    form->rgOproep->Click(2);
    EXPECT_EQ(Events().size(), before);

    // The confirmation of the delete is answered with OK in advance, so the delete goes ahead,
    // logs event 743 with the code and description, and removes the row.
    dialogs.AnswerButton(TDlgButton::OK);
    form->btAVerwijderClick();
    EXPECT_EQ(Events().last(), qMakePair(T(743), T(742) + QStringLiteral(" 1 Pomp")));
    EXPECT_TRUE(AlarmRow(12, 1).isEmpty());
}

// The number of people is stored as it is typed, but the logbook hears of it once, when the
// operator leaves the field: typing 150 is one change to 99, not "15" and then "99".
TEST_F(InstLokAlarmTest, TypingANumberOfPeopleIsOneLoggedChange)
{
    const QString alarm = QStringLiteral(" (12-1 Pomp) ") + T(746) + u' ';
    // Real key presses need an active window, so the focus changes below deliver the field's enter
    // and leave events.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(form->dbeAantalMensen->isEnabled());
    form->dbeAantalMensen->setFocus(Qt::TabFocusReason);
    // Selecting the text first makes the typed digits replace the stored 2 instead of adding to
    // it.
    form->dbeAantalMensen->selectAll();
    const qsizetype before = Events().size();
    // Typed one key at a time, "150" becomes 99 at its third digit. The clamped value is both
    // stored and shown, and the log is left untouched while typing.
    QTest::keyClicks(form->dbeAantalMensen, QStringLiteral("150"));
    EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::AantalMensen.Name()).toInt(), 99);
    EXPECT_EQ(form->dbeAantalMensen->text(), QStringLiteral("99"));
    EXPECT_EQ(Events().size(), before) << "nothing is logged while the number is being typed";
    // Moving focus away is what logs the change, once, with the final 99.
    form->lucServiceGroep->setFocus(Qt::TabFocusReason);
    auto events = Events();
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.last(), qMakePair(T(749), T(750) + alarm + QStringLiteral("99")));

    // Each spin is a whole change of its own.
    form->AantalMensenSpin(-1);
    form->AantalMensenSpin(-1);
    events = Events();
    ASSERT_EQ(events.size(), before + 3);
    EXPECT_EQ(events.at(events.size() - 2).second, T(750) + alarm + QStringLiteral("98"));
    EXPECT_EQ(events.last().second, T(750) + alarm + QStringLiteral("97"));
    EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::AantalMensen.Name()).toInt(), 97);

    // Leaving the field without a change logs nothing more.
    form->dbeAantalMensen->setFocus(Qt::TabFocusReason);
    form->lucServiceGroep->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Events().size(), before + 3);
    // The form is hidden before the fixture destroys it, as the menu would close it.
    form->hide(); // closed as the menu closes it, before it goes
}

TEST_F(InstLokAlarmTest, NothingIsLoggedWhileTheLocationChooserIsOpen)
{
    const qsizetype before = Events().size();
    // While the location chooser is open, changes are stored but not logged: call-out index 4
    // stores 5 and writes no entry.
    form->lucLokatieDropDown();
    form->rgOproep->Click(4);
    EXPECT_EQ(Events().size(), before);
    EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::Oproep.Name()).toInt(), 5);
    // After close-up, logging resumes, and call-out index 5 writes one entry.
    form->lucLokatieCloseUp();
    form->rgOproep->Click(5);
    EXPECT_EQ(Events().size(), before + 1);
}

TEST_F(InstLokAlarmTest, ANewAlarmHoldsOffTheIdleLogoutUntilItPassedItsChecks)
{
    form->btANieuwClick();
    // An unfinished new alarm holds off the idle logout until it is stored.
    EXPECT_FALSE(form->CloseForIdleLogout());
    const struct {
        const char *code;
        int text;
    } refused[] = {{"", 199}, {"0", 199}, {"2", 198}};
    for (const auto &r : refused) {
        dialogs.ClearAsked();
        form->dbeAlarmcode->setText(QString::fromLatin1(r.code));
        form->dbeAlarmcodeExit();
        ASSERT_FALSE(dialogs.Asked().isEmpty()) << r.code;
        EXPECT_EQ(dialogs.Asked().last().text, T(r.text)) << r.code;
        EXPECT_TRUE(AlarmRow(12, QVariant()).isEmpty()) << r.code;
        EXPECT_FALSE(form->CloseForIdleLogout()) << r.code;
    }
    form->dbeAlarmcode->setText(QStringLiteral("5"));
    form->dbeAlarmcodeExit();
    // An accepted code alone is still unfinished.
    EXPECT_FALSE(form->CloseForIdleLogout()); // no description yet
    dialogs.ClearAsked();
    form->dbeAlarmOmschrijving->setText(QString());
    // An empty description is refused with text 531 and keeps the logout held.
    form->dbeAlarmOmschrijvingExit();
    EXPECT_EQ(dialogs.Asked().last().text, T(531));
    EXPECT_FALSE(form->CloseForIdleLogout());
    form->dbeAlarmOmschrijving->setText(QStringLiteral("Hek"));
    form->dbeAlarmOmschrijvingExit();
    // Code 5 with description "Hek" is complete, and only now does the logout get through.
    EXPECT_TRUE(form->CloseForIdleLogout());
}

TEST_F(InstLokAlarmTest, ADroppedNewAlarmLetsTheIdleLogoutThroughAndLeavesNoRow)
{
    form->btANieuwClick();
    EXPECT_FALSE(form->CloseForIdleLogout());
    form->dbeAlarmcode->setText(QStringLiteral("5"));
    form->dbeAlarmcodeExit();
    dialogs.ClearAsked();
    // Deleting a new alarm that has only its code asks nothing, because no row exists. It leaves
    // the list with its two alarms and releases the idle logout.
    form->btAVerwijderClick();
    EXPECT_TRUE(dialogs.Asked().isEmpty()) << "nothing stored, nothing to ask";
    EXPECT_TRUE(AlarmRow(12, QVariant()).isEmpty());
    EXPECT_TRUE(AlarmRow(12, 5).isEmpty());
    EXPECT_EQ(form->llbAlarmOmschrijving->count(), 2);
    EXPECT_TRUE(form->CloseForIdleLogout());
}

TEST_F(InstLokAlarmTest, TwoAlarmsWithOneDescriptionChooseTheFirst)
{
    // Alarm 9 shares the description "Pomp" with alarm 1. Choosing 3 and then 12 reloads the list,
    // so it shows codes 1, 2 and 9.
    AddAlarm(12, 9, "Pomp");
    Choose(3);
    Choose(12);
    ASSERT_EQ(form->llbAlarmOmschrijving->count(), 3);
    // Clicking the third row, alarm 9's "Pomp", shows code 1, the first alarm with that
    // description.
    form->llbAlarmOmschrijvingClick(2);
    EXPECT_EQ(form->dbeAlarmcode->text(), QStringLiteral("1"));
}

TEST_F(InstLokAlarmTest, TheLocationsMessageIsRecordedAndPlayedOnTheSoundDevice)
{
    ASSERT_FALSE(form->sbtnPlayLok->isHidden());
    ASSERT_FALSE(form->sbtnRecLok->isHidden());
    EXPECT_FALSE(form->sbtnPlayLok->property("coloured").toBool());
    // The fake device hands these samples to any recording, so the recorder has sound to write.
    wave->SetRecordSamples(QByteArray(1100, char(0x90)));
    // The record button opens the recorder window; its stop button ends the recording.
    bool recorderOpened = false;
    // Only the recorder window is handled: it is shown and stopped at once. Any other dialog is
    // rejected.
    dialogs.AnswerDialog([&](QDialog *d) {
        auto *recorder = qobject_cast<TfrmWAV *>(d);
        if (!recorder)
            return int(QDialog::Rejected);
        recorderOpened = true;
        recorder->show();
        recorder->sbtnStopAl->click();
        return int(QDialog::Accepted);
    });
    form->sbtnRecLok->click();
    EXPECT_TRUE(recorderOpened);
    EXPECT_TRUE(QFile::exists(form->LocationWavFile()));
    // The location's message file is named after the shown location's code.
    EXPECT_TRUE(form->LocationWavFile().endsWith(QStringLiteral("/LOK12.WAV")));
    // After recording, the play button is coloured to show that a message exists.
    EXPECT_TRUE(form->sbtnPlayLok->property("coloured").toBool());
    form->sbtnPlayLokClick();
    ASSERT_EQ(wave->Plays().size(), 1);
    EXPECT_FALSE(wave->Plays().first().samples.isEmpty());

    // A file that is no sound fails cleanly and is logged.
    QFile bad(form->LocationWavFile());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("no sound");
    bad.close();
    form->sbtnPlayLokClick();
    EXPECT_EQ(wave->Plays().size(), 1);
    EXPECT_TRUE(ConsoleLog().contains(QStringLiteral("Play ")));
}

TEST_F(InstLokAlarmTest, WithoutASoundDeviceTheMessageButtonsAreHidden)
{
    // Both forms are built without FormShow, so whether the buttons are hidden is decided when the
    // form is built, from what the device reports.
    wave->SetOutputPresent(false);
    TfrmInstLokaties silent(*dm);
    for (QToolButton *b : {silent.sbtnPlayLok, silent.sbtnRecLok, silent.sbtnPlayAl, silent.sbtnRecAl})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    wave->SetOutputPresent(true);
    wave->SetInputPresent(false);
    // With output but no input, messages can be played but not recorded.
    TfrmInstLokaties mute(*dm);
    EXPECT_FALSE(mute.sbtnPlayLok->isHidden());
    EXPECT_TRUE(mute.sbtnRecLok->isHidden());
    EXPECT_TRUE(mute.sbtnRecAl->isHidden());
}

TEST_F(InstLokAlarmTest, ThePanelDisablesTheShownAlarmStopsItsCallOutAndEndsOnTime)
{
    // A fake clock fixes the time, so the five-minute disabling can be stepped through to the
    // second.
    FakeClock clock;
    clock.setLocal(QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC));
    // Active call-outs in state 3 for alarms 1 and 2. Only the shown alarm's call-out may be
    // stopped.
    site.Insert<Tbl::Statopr>({{Tbl::Statopr::Lokatiecode, 12},
                               {Tbl::Statopr::Alarmcode, 1},
                               {Tbl::Statopr::AlarmVolgNummer, 42},
                               {Tbl::Statopr::OproepState, 3}});
    site.Insert<Tbl::Statopr>({{Tbl::Statopr::Lokatiecode, 12},
                               {Tbl::Statopr::Alarmcode, 2},
                               {Tbl::Statopr::AlarmVolgNummer, 43},
                               {Tbl::Statopr::OproepState, 3}});
    dm->Database().checkForChanges();
    ASSERT_EQ(form->dbeAlarmcode->text(), QStringLiteral("1"));
    EXPECT_TRUE(form->btnUitschakelen->isVisibleTo(form.get()));
    EXPECT_FALSE(form->btnHerstellen->isVisibleTo(form.get()));
    // Disabling sets DisableActive and swaps the disable button for the restore button.
    form->btnUitschakelenClick();
    EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::DisableActive.Name()).toInt(), 1);
    EXPECT_FALSE(form->btnUitschakelen->isVisibleTo(form.get()));
    EXPECT_TRUE(form->btnHerstellen->isVisibleTo(form.get()));
    site.Db().checkForChanges();
    TTableOf<Tbl::Statopr> statopr(&site.Db());
    statopr.open();
    QList<int> states;
    for (statopr.first(); !statopr.eof(); statopr.next())
        states << statopr.value(Tbl::Statopr::OproepState).toInt();
    // The shown alarm 1's call-out is set to 255, and alarm 2's stays at 3.
    EXPECT_EQ(states, (QList<int>{255, 3}));
    // The disable duration is 5 minutes, so after 299 seconds the alarm is still disabled, and one
    // more second ends it at the next timer tick.
    clock.advanceSeconds(5 * 60 - 1);
    form->tmrDisableTimer();
    EXPECT_TRUE(form->btnHerstellen->isVisibleTo(form.get()));
    clock.advanceSeconds(1);
    form->tmrDisableTimer();
    EXPECT_EQ(AlarmRow(12, 1).value(Tbl::Alarm::DisableActive.Name()).toInt(), 0);
    EXPECT_TRUE(form->btnUitschakelen->isVisibleTo(form.get()));
}

TEST_F(InstLokAlarmTest, TheKeyboardReachesEveryInputAndAReaderNamesEachOnce)
{
    // Checks that every input is reachable by keyboard and that the screen reader names each one
    // once; the code and the name of a location must be named differently.
    FormAccess::ExpectKeyboardAndNames(form.get());
    // The code and the name of a location are two fields, and a reader says which is which.
    EXPECT_NE(FormAccess::NameOf(form->dbeLokatiecode), FormAccess::NameOf(form->dbeLokatie));
}

// ---- another program changes what the form shows ------------------------------------------------

// What another program sees of the tables the form writes: every location, alarm and call row, and
// the number of operator events.
class InstLokOtherProgramTest : public InstLokAlarmTest {
protected:
    void SetUp() override
    {
        // On top of the fixture's data, active call-outs for alarms 1 and 2 with sequence numbers
        // 41 and 42, so a stray change to either shows in Stored.
        InstLokAlarmTest::SetUp();
        for (const int alarm : {1, 2})
            site.Insert<Tbl::Statopr>({{Tbl::Statopr::Lokatiecode, 12},
                                       {Tbl::Statopr::Alarmcode, alarm},
                                       {Tbl::Statopr::AlarmVolgNummer, 40 + alarm},
                                       {Tbl::Statopr::OproepState, 3}});
        Choose(12);
    }
    // Each row becomes its field values joined by '|', in table order, so two snapshots differ if
    // any value in the table changed.
    template <class Table>
    void AddRows(QStringList &rows)
    {
        TTableOf<Table> t(&site.Db());
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            QStringList values;
            for (const QString &f : t.fieldNames())
                values << t.Untyped().value(f).toString();
            rows << values.join(u'|');
        }
    }
    QStringList Stored()
    {
        site.Db().checkForChanges();
        QStringList rows;
        AddRows<Tbl::Lokatie>(rows);
        AddRows<Tbl::Alarm>(rows);
        AddRows<Tbl::Statopr>(rows);
        AddRows<Tbl::Stat24u>(rows);
        rows << QString::number(Events().size());
        return rows;
    }
    // The SQL runs on the site's own connection, not through the form's data module, as another
    // program's write would.
    void OtherProgram(const QString &sql)
    {
        QSqlQuery q(site.Db().connection());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        // The console sees it at its next turn of the event loop.
        dm->Database().checkForChanges();
    }
};

TEST_F(InstLokOtherProgramTest, AStepOnARowAnotherProgramDeletedChangedOrHoldsTouchesNothingAndIsTold)
{
    // Every action is tried against each of three disturbances, 18 cases in all, on location 12 or
    // on its shown alarm 1.
    enum class Disturbance { Deleted, Changed, Locked };
    struct Action {
        const char *what;
        bool onLocation; // else on the shown alarm
        std::function<void()> act;
        // What the operator typed and still sees while the database is held.
        QLineEdit *typedInto;
    };
    const Action actions[] = {
        {"location name and Tab", true,
         [&] {
             form->dbeLokatie->setText(QStringLiteral("Nieuw"));
             emit form->dbeLokatie->editingFinished();
         },
         form->dbeLokatie},
        {"alarm description", false,
         [&] {
             form->dbeAlarmOmschrijving->setText(QStringLiteral("Nieuw"));
             emit form->dbeAlarmOmschrijving->editingFinished();
         },
         form->dbeAlarmOmschrijving},
        {"delete of the alarm", false,
         [&] {
             dialogs.AnswerButton(TDlgButton::OK);
             form->btAVerwijder->click();
         },
         nullptr},
        {"delete of the location", true,
         [&] {
             dialogs.AnswerButton(TDlgButton::OK);
             form->btVerwijder->click();
         },
         nullptr},
        {"disable panel", false, [&] { form->btnUitschakelen->click(); }, nullptr},
        {"disable panel's minutes", false, [&] { form->dbeDisableMinutes->setValue(9); }, nullptr},
    };
    const std::pair<Disturbance, const char *> disturbances[] = {
        {Disturbance::Deleted, "deleted"}, {Disturbance::Changed, "changed"}, {Disturbance::Locked, "locked"}};
    // With no busy timeout, a write against the held database fails at once instead of waiting.
    dm->Database().setBusyTimeout(0);
    for (const auto &[disturbance, how] : disturbances) {
        for (const Action &action : actions) {
            SCOPED_TRACE(std::string(action.what) + ", " + how);
            // Every case starts from the same tables and the same shown rows.
            OtherProgram(QStringLiteral("delete from Lokatie where Lokatiecode = 12"));
            OtherProgram(QStringLiteral("delete from Alarm where Lokatiecode = 12"));
            site.Insert<Tbl::Lokatie>(
                {{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}, {Tbl::Lokatie::InOnderhoud, 0}});
            AddAlarm(12, 1, "Pomp");
            AddAlarm(12, 2, "Niveau");
            Choose(3);
            Choose(12);
            ASSERT_EQ(form->dbeAlarmOmschrijving->text(), QStringLiteral("Pomp"));
            const QString table = action.onLocation ? QStringLiteral("Lokatie") : QStringLiteral("Alarm");
            const QString row = action.onLocation ? QStringLiteral("Lokatiecode = 12")
                                                  : QStringLiteral("Lokatiecode = 12 and Alarmcode = 1");
            const QString field = action.onLocation ? QStringLiteral("Naam") : QStringLiteral("Omschrijving");
            std::unique_ptr<HeldWriteLock> lock;
            switch (disturbance) {
            case Disturbance::Deleted: OtherProgram(QStringLiteral("delete from %1 where %2").arg(table, row)); break;
            case Disturbance::Changed:
                OtherProgram(QStringLiteral("update %1 set %2 = 'Anders' where %3").arg(table, field, row));
                break;
            case Disturbance::Locked: break;
            }
            // The snapshot is taken after the other program's change but before the lock, so only
            // what the action writes can make it differ.
            const QStringList before = Stored();
            if (disturbance == Disturbance::Locked) {
                lock = std::make_unique<HeldWriteLock>(site.DataDir());
                ASSERT_TRUE(lock->Held());
            }
            dialogs.ClearAsked();
            EXPECT_NO_THROW(action.act());
            // The lock is let go before the snapshot, so the snapshot can read the tables.
            lock.reset();
            EXPECT_EQ(Stored(), before) << "nothing was written, the neighbours least of all";
            ASSERT_FALSE(dialogs.Asked().isEmpty()) << "the operator is told";
            const TDlgRequest told = dialogs.Asked().last();
            EXPECT_EQ(told.icon, TDlgIcon::Error);
            switch (disturbance) {
            case Disturbance::Deleted:
                // A deleted row: the form drops it. For a location, the chooser no longer has 12
                // and the name is empty. For an alarm, only alarm 2 remains in the list and the
                // disable panel is off.
                EXPECT_EQ(told.text, T(TextNr::kRowGone));
                // What was shown is gone from the form, and no neighbour took its place.
                if (action.onLocation) {
                    EXPECT_EQ(form->lucLokatie->findData(12), -1);
                    EXPECT_TRUE(form->dbeLokatie->text().isEmpty());
                } else {
                    EXPECT_TRUE(form->dbeAlarmOmschrijving->text().isEmpty());
                    EXPECT_FALSE(form->grbxDisableAlarm->isEnabled());
                    EXPECT_EQ(form->llbAlarmOmschrijving->count(), 1);
                }
                break;
            case Disturbance::Changed:
                // A changed row: the form now shows the other program's value instead of the typed
                // one.
                EXPECT_EQ(told.text, T(TextNr::kRowChanged));
                // The form shows the row as it is now.
                EXPECT_EQ((action.onLocation ? form->dbeLokatie : form->dbeAlarmOmschrijving)->text(),
                          QStringLiteral("Anders"));
                break;
            case Disturbance::Locked:
                // A held database gives an error that is neither "gone" nor "changed", and the
                // typed text stays in its field.
                EXPECT_NE(told.text, T(TextNr::kRowGone));
                EXPECT_NE(told.text, T(TextNr::kRowChanged));
                // Nothing the operator typed is lost without a word: it is still there to try again.
                if (action.typedInto) {
                    EXPECT_EQ(action.typedInto->text(), QStringLiteral("Nieuw"));
                }
                break;
            }
        }
    }
}

// The panel's timer reads the shown alarm by its key: it ends that alarm's disabling on time, leaves
// a neighbour whose disabling also ran out to the engine, tells the operator of a held database and
// tries again at the next tick, and says so when the shown alarm is gone, never taking another.
TEST_F(InstLokOtherProgramTest, ThePanelsTimerEndsOnlyTheShownAlarmsDisabling)
{
    FakeClock clock;
    clock.setLocal(QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC));
    ASSERT_EQ(form->dbeAlarmOmschrijving->text(), QStringLiteral("Pomp"));
    // Alarm 1 is disabled from the panel. The other program disables alarm 2 with an end time that
    // has already passed.
    form->btnUitschakelen->click();
    ASSERT_TRUE(form->btnHerstellen->isVisibleTo(form.get()));
    OtherProgram(QStringLiteral("update Alarm set DisableActive = 1, DisableUntil = '2026-05-04 09:00:00' "
                                "where Lokatiecode = 12 and Alarmcode = 2"));
    const auto active = [&](int code) { return AlarmRow(12, code).value(Tbl::Alarm::DisableActive.Name()).toInt(); };

    // Five minutes on, alarm 1's disabling is due. With the lock held, the tick tells the operator
    // once with an error and changes nothing.
    clock.advanceSeconds(5 * 60);
    dm->Database().setBusyTimeout(0);
    {
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        dialogs.ClearAsked();
        EXPECT_NO_THROW(form->tmrDisableTimer());
        ASSERT_EQ(dialogs.Asked().size(), 1);
        EXPECT_EQ(dialogs.Asked().last().icon, TDlgIcon::Error);
    }
    EXPECT_EQ(active(1), 1);
    // The next tick, with the database free, ends alarm 1's disabling. Alarm 2 is left disabled
    // although its time ran out, because only the shown alarm is the panel's.
    form->tmrDisableTimer();
    EXPECT_EQ(active(1), 0);
    EXPECT_TRUE(form->btnUitschakelen->isVisibleTo(form.get()));
    EXPECT_EQ(active(2), 1) << "the neighbour is not the panel's";

    form->btnUitschakelen->click();
    // The shown alarm is disabled again and then deleted by the other program. The tick tells "row
    // gone", leaves alarm 2 unchanged, clears the form and turns the panel off.
    OtherProgram(QStringLiteral("delete from Alarm where Lokatiecode = 12 and Alarmcode = 1"));
    const QVariantMap neighbour = AlarmRow(12, 2);
    dialogs.ClearAsked();
    EXPECT_NO_THROW(form->tmrDisableTimer());
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().last().text, T(TextNr::kRowGone));
    EXPECT_EQ(AlarmRow(12, 2), neighbour);
    EXPECT_TRUE(form->dbeAlarmOmschrijving->text().isEmpty());
    EXPECT_FALSE(form->grbxDisableAlarm->isEnabled());
    dialogs.ClearAsked();
    // After that, later ticks say nothing.
    form->tmrDisableTimer();
    EXPECT_TRUE(dialogs.Asked().isEmpty()) << "told once";
}

// A choice made while another program holds the database is told and not shown as made: the form
// shows what is stored, so that the operator can choose again.
TEST_F(InstLokOtherProgramTest, AChoiceThatCouldNotBeStoredShowsTheStoredValueAgain)
{
    dm->Database().setBusyTimeout(0);
    const QVariantMap before = AlarmRow(12, 1);
    // The stored values from AddAlarm: call-out 2 is index 1, local alarm is off, and kind 2 is
    // index 1.
    ASSERT_EQ(form->rgOproep->ItemIndex(), 1);
    ASSERT_FALSE(form->dbchkbxLocalAlarm->isChecked());
    {
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        dialogs.ClearAsked();
        // Three choices under the held lock give three error messages, one each, and none of them
        // is stored or shown as made.
        EXPECT_NO_THROW(form->rgOproep->Click(4));
        EXPECT_NO_THROW(ReaderActions::Toggle(form->dbchkbxLocalAlarm));
        EXPECT_NO_THROW(form->rgAlarmType->Click(2));
        EXPECT_EQ(dialogs.Asked().size(), 3);
    }
    EXPECT_EQ(form->rgOproep->ItemIndex(), 1);
    EXPECT_FALSE(form->dbchkbxLocalAlarm->isChecked());
    EXPECT_EQ(form->rgAlarmType->ItemIndex(), 1);
    EXPECT_EQ(AlarmRow(12, 1), before);
    // Kind 3 was not stored, so no 24-hour row was made either.
    EXPECT_FALSE(Stat24(12, 1));
}

// Two consoles on one database: one deletes a location, the other then edits its name; the second
// is told, keeps running and lists what is there now. Two edits of one name: the second is told,
// not silently written over the first.
TEST_F(InstLokOtherProgramTest, TwoConsolesOnOneLocationNeverOverwriteOrFollowEachOtherUnseen)
{
    // A second data module and form on the same database act as the other console. Its form also
    // opens on location 12.
    auto dmB = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
    dmB->Operator().number = 2;
    TfrmInstLokaties formB(*dmB);
    formB.FormShow();
    ASSERT_EQ(formB.dbeLokatiecode->text(), QStringLiteral("0012"));

    // B renames the location first. A, still showing the old name, then renames it too; A is told
    // the row changed, shows B's name, and the stored name stays B's.
    formB.dbeLokatie->setText(QStringLiteral("Gemaal B"));
    formB.dbeLokatieExit();
    dm->Database().checkForChanges();
    dialogs.ClearAsked();
    form->dbeLokatie->setText(QStringLiteral("Gemaal A"));
    form->dbeLokatieExit();
    ASSERT_FALSE(dialogs.Asked().isEmpty());
    EXPECT_EQ(dialogs.Asked().last().text, T(TextNr::kRowChanged));
    EXPECT_EQ(form->dbeLokatie->text(), QStringLiteral("Gemaal B"));
    site.Db().checkForChanges();
    EXPECT_EQ(TKeyedRow<Tbl::Lokatie>::Find(site.Db(), {12})->Text(Tbl::Lokatie::Naam), QStringLiteral("Gemaal B"));

    // B deletes the location. A's next rename is told "row gone" without an exception; A's chooser
    // loses 12 but keeps 3, and location 3's name is untouched.
    dialogs.AnswerButton(TDlgButton::OK);
    formB.btVerwijderClick();
    dm->Database().checkForChanges();
    dialogs.ClearAsked();
    form->dbeLokatie->setText(QStringLiteral("Gemaal A"));
    EXPECT_NO_THROW(form->dbeLokatieExit());
    ASSERT_FALSE(dialogs.Asked().isEmpty());
    EXPECT_EQ(dialogs.Asked().last().text, T(TextNr::kRowGone));
    EXPECT_EQ(form->lucLokatie->findData(12), -1);
    EXPECT_GE(form->lucLokatie->findData(3), 0);
    site.Db().checkForChanges();
    EXPECT_FALSE(TKeyedRow<Tbl::Lokatie>::Find(site.Db(), {12}));
    EXPECT_EQ(TKeyedRow<Tbl::Lokatie>::Find(site.Db(), {3})->Text(Tbl::Lokatie::Naam), QStringLiteral("Aanvoer"));
}

// Escape on a new location or alarm that is not whole leaves nothing of it; the form opened again
// shows no empty line.
TEST_F(InstLokOtherProgramTest, ANewLocationOrAlarmAbandonedByEscapeLeavesNoRow)
{
    const QStringList before = Stored();
    form->show();
    // A new location with only its code, left by Escape, closes the form and stores nothing.
    form->btNieuwClick();
    form->dbeLokatiecode->setText(QStringLiteral("0050"));
    form->dbeLokatiecodeExit();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Stored(), before);

    form = std::make_unique<TfrmInstLokaties>(*dm);
    form->FormShow();
    form->show();
    // A new alarm with only its code, left by Escape, stores nothing, not even a row without a
    // code.
    form->btANieuwClick();
    form->dbeAlarmcode->setText(QStringLiteral("7"));
    form->dbeAlarmcodeExit();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(AlarmRow(12, QVariant()).isEmpty());

    // A fresh form lists just the two alarms of location 12, and neither row is an empty line.
    form = std::make_unique<TfrmInstLokaties>(*dm);
    form->FormShow();
    EXPECT_EQ(form->llbAlarmOmschrijving->count(), 2);
    for (int row = 0; row < form->llbAlarmOmschrijving->count(); ++row)
        EXPECT_FALSE(form->llbAlarmOmschrijving->item(row)->text().isEmpty());
}

} // namespace
