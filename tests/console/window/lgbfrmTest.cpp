// The logbook viewer, its export, the logbook's maintenance, the settings export and the about and
// system information screens, in process.
#include "lgbfrm.h"
#include "About.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "Export.h"
#include "FakeClock.h"
#include "FormAccess.h"
#include "FrmSysInf.h"
#include "HeldWriteLock.h"
#include "PictureTexts.h"
#include "QtPrinters.h"
#include "ReaderActions.h"
#include "SettingsExp.h"
#include "ondrhoud.h"
#include "report/QRPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace OperatorRights;

// Fixture: locations 12 and 14 with three alarms, and logbook entries written straight to the site
// database at 10:00. The location filter cases show alarm numbers 1 and 2 as location 12 and 3 as
// location 14.
class LogboekTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 14}, {Tbl::Lokatie::Naam, "Aanvoer"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Pomp"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 2}, {Tbl::Alarm::Omschrijving, "Niveau"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 14}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Filter"}});
    }
    void Add(const QDate &day, int number, int alarm, const QString &event, int kind = 9, const QString &oiText = {})
    {
        site.Insert<Tbl::Logboek>({{Tbl::Logboek::Datum, day},
                                   {Tbl::Logboek::Tijd, QTime(10, 0)},
                                   {Tbl::Logboek::AlarmVolgnummer, number},
                                   {Tbl::Logboek::AlarmSysNr, alarm},
                                   {Tbl::Logboek::SysActieNummer, kind},
                                   {Tbl::Logboek::Gebeurtenis, event},
                                   {Tbl::Logboek::OIText, oiText}});
    }
    void Fixture()
    {
        // Insertion order is the order the viewer shows: yesterday's 500, then today's 1500, 2000
        // and 800.
        Add(today.addDays(-1), 500, 1, "gisteren");
        Add(today, 1500, 1, "pomp vandaag", 9, "Pomp 1 draait niet");
        Add(today, 2000, 2, "niveau vandaag");
        Add(today, 800, 3, "filter vandaag");
    }
    // The viewer as the menu opens it, for the operator of this name.
    void OpenViewer(const QString &operatorName = QStringLiteral("Beheer"))
    {
        // Each call builds a new data module and menu, logs the operator in through the menu, and
        // shows the viewer at a fixed size.
        Open();
        menu->NieuweOperator(operatorName);
        form = std::make_unique<TfrmLogboek>(*dm, menu.get());
        form->resize(900, 700);
        form->FormShow();
    }
    QStringList Shown()
    {
        QStringList events;
        // Column 5 holds the event text, so this lists the rows' events in the order shown.
        for (int i = 0; i < form->RowCount(); ++i)
            events << form->CellText(i, 5);
        return events;
    }
    // Toggles the box by focus and Space, the way a keyboard user would, instead of calling
    // setChecked.
    void Click(QCheckBox *box)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    }

    // 9:00 on the test day, so entries dated today count as today for the date filter.
    FakeClock clock{QDateTime(QDate(2024, 6, 10), QTime(9, 0), Qt::UTC)};
    const QDate today{2024, 6, 10};
    std::unique_ptr<TfrmLogboek> form;
};

TEST_F(LogboekTest, TheDateFilterShowsTodayAndUncheckingShowsAllWithTheNewestCurrent)
{
    Fixture();
    OpenViewer();
    // At opening there is no filter: all four entries show, the newest (last) row is current and
    // the date inputs are disabled.
    EXPECT_EQ(Shown(), (QStringList{"gisteren", "pomp vandaag", "niveau vandaag", "filter vandaag"}));
    EXPECT_EQ(form->CurrentRow(), 3);
    EXPECT_FALSE(form->dtmpVan->isEnabled());
    Click(form->cbFiltered1);
    EXPECT_TRUE(form->dtmpVan->isEnabled());
    // Ticking the date filter enables the inputs with today's date, which shows the three entries
    // of today.
    EXPECT_EQ(form->dtmpVan->date(), today);
    EXPECT_EQ(Shown(), (QStringList{"pomp vandaag", "niveau vandaag", "filter vandaag"}));
    form->dtmpVan->setDate(today.addDays(-1));
    form->dtmpTot->setDate(today.addDays(-1));
    EXPECT_EQ(Shown(), QStringList{"gisteren"});
    // Unticking shows all four again, and the last row becomes current once more.
    Click(form->cbFiltered1);
    EXPECT_EQ(Shown().size(), 4);
    EXPECT_EQ(form->CurrentRow(), 3);
    EXPECT_EQ(form->CurrentEntry()->gebeurtenis, QStringLiteral("filter vandaag"));
}

// Taking any filter off shows every entry again, each once and in the logbook's order, with the
// newest current; the grid's pages read under the filter are not what it shows afterwards.
TEST_F(LogboekTest, TakingAFilterOffShowsEveryEntryInOrder)
{
    // Enough entries for several pages, of two days, numbers and locations.
    QStringList all;
    // Enough entries for more than three pages. Days, numbers and alarms cycle so that each filter
    // keeps some entries but not all: entry 0 is today, 1500, alarm 1; entry 1 is yesterday, 500,
    // alarm 2.
    for (int i = 0; i < 3 * TLogbookPages::kPageRows + 17; ++i) {
        const QString event = QStringLiteral("e%1").arg(i);
        Add(today.addDays(i % 3 == 0 ? 0 : -1), i % 2 == 0 ? 1500 : 500, 1 + i % 3, event);
        all << event;
    }
    OpenViewer();
    ASSERT_EQ(Shown(), all);
    for (QCheckBox *box : {form->cbFiltered1, form->cbFiltered2, form->cbFiltered3}) {
        SCOPED_TRACE(box->objectName().toStdString());
        Click(box);
        ASSERT_GT(form->RowCount(), 0);
        ASSERT_LT(form->RowCount(), all.size());
        // Stand in the filtered rows so that their pages are the ones read last.
        form->SetCurrentRow(0);
        (void)form->CellText(form->RowCount() - 1, 5);
        Click(box);
        EXPECT_EQ(Shown(), all);
        // The newest entry, the last one added, is current again.
        EXPECT_EQ(form->CurrentRow(), all.size() - 1);
        ASSERT_NE(form->CurrentEntry(), nullptr);
        EXPECT_EQ(form->CurrentEntry()->gebeurtenis, all.last());
    }
}

TEST_F(LogboekTest, NumberLocationAndAlarmFilters)
{
    Fixture();
    OpenViewer();
    Click(form->cbFiltered2);
    // The number filter starts from 1000, so 1500 and 2000 show and 500 and 800 do not.
    EXPECT_EQ(form->meVan->value(), 1000);
    EXPECT_EQ(Shown(), (QStringList{"pomp vandaag", "niveau vandaag"}));
    Click(form->cbFiltered2);

    // The alarm filter stays disabled until a location is filtered.
    EXPECT_FALSE(form->cbFiltered4->isEnabled());
    Click(form->cbFiltered3);
    // Locations by name: "Aanvoer" first.
    EXPECT_EQ(form->DBLookupComboBox1->currentText(), QStringLiteral("Aanvoer"));
    EXPECT_EQ(Shown(), QStringList{"filter vandaag"});
    form->DBLookupComboBox1->setCurrentIndex(1);
    // The close-up handler applies the new index; index 1 is "Gemaal", location 12.
    form->dblcLokCodeCloseUp();
    EXPECT_EQ(Shown(), (QStringList{"gisteren", "pomp vandaag", "niveau vandaag"}));
    ASSERT_TRUE(form->cbFiltered4->isEnabled());
    Click(form->cbFiltered4);
    // Alarms of the location by description: "Niveau" first.
    EXPECT_EQ(form->edAlarm->currentText(), QStringLiteral("Niveau"));
    EXPECT_EQ(Shown(), QStringList{"niveau vandaag"});
    // Alarms of location 12 are sorted by description, so index 1 is "Pomp".
    form->edAlarm->setCurrentIndex(1);
    form->edAlarmCloseUp();
    EXPECT_EQ(Shown(), (QStringList{"gisteren", "pomp vandaag"}));
    // Unticking the location also unticks and disables the alarm filter, and all four entries
    // return.
    Click(form->cbFiltered3);
    EXPECT_FALSE(form->cbFiltered4->isChecked());
    EXPECT_FALSE(form->cbFiltered4->isEnabled());
    EXPECT_EQ(Shown().size(), 4);
}

TEST_F(LogboekTest, HidingTheTextsShowsLocationAndAlarm)
{
    Fixture();
    OpenViewer();
    // Row 1 has interface text, which column 3 shows until the texts are hidden; then it shows
    // "Location.Alarm".
    EXPECT_EQ(form->CellText(1, 3), QStringLiteral("Pomp 1 draait niet"));
    Click(form->cbVerbergTeksten);
    EXPECT_EQ(form->CellText(1, 3), QStringLiteral("Gemaal.Pomp"));
    form->accept();
    // Closing gives the next viewer its texts again.
    EXPECT_TRUE(dm->ShowInterfaceTexts);
}

// A screen reader ticks a filter's box without a click or a key: the filter follows all the same,
// on and off again.
TEST_F(LogboekTest, EachFilterFollowsAScreenReadersToggle)
{
    Fixture();
    OpenViewer();
    struct Case {
        const char *what;
        QCheckBox *box;
        QList<QWidget *> enabled;
        QStringList shown;
    };
    const QStringList all{"gisteren", "pomp vandaag", "niveau vandaag", "filter vandaag"};
    // The cases run in order, each off case undoing the on case before it. The enabled lists are
    // empty for off cases, which check only the rows shown.
    const Case cases[] = {
        {"date on",
         form->cbFiltered1,
         {form->dtmpVan, form->dtmpTot},
         {"pomp vandaag", "niveau vandaag", "filter vandaag"}},
        {"date off", form->cbFiltered1, {}, all},
        {"number on", form->cbFiltered2, {form->meVan, form->meTot}, {"pomp vandaag", "niveau vandaag"}},
        {"number off", form->cbFiltered2, {}, all},
        {"location on", form->cbFiltered3, {form->DBLookupComboBox1, form->cbFiltered4}, {"filter vandaag"}},
        {"location off", form->cbFiltered3, {}, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ReaderActions::Toggle(c.box));
        for (QWidget *w : c.enabled)
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_EQ(Shown(), c.shown);
    }
    ASSERT_TRUE(ReaderActions::Toggle(form->cbVerbergTeksten));
    EXPECT_EQ(form->CellText(1, 3), QStringLiteral("Gemaal.Pomp"));
    ASSERT_TRUE(ReaderActions::Toggle(form->cbVerbergTeksten));
    EXPECT_EQ(form->CellText(1, 3), QStringLiteral("Pomp 1 draait niet"));
}

TEST_F(LogboekTest, AMemoIsCutTo400AndAnOperatorEventTakesNone)
{
    Fixture();
    // A kind 99 entry added last becomes current at opening, and its memo is read only.
    Add(today, 0, 0, "operator", 99);
    OpenViewer();
    ASSERT_EQ(form->CurrentEntry()->gebeurtenis, QStringLiteral("operator"));
    EXPECT_TRUE(form->dbmMemo->isReadOnly());
    form->SetCurrentRow(1);
    ASSERT_FALSE(form->dbmMemo->isReadOnly());
    // 450 characters are cut to 400 as they are entered.
    form->dbmMemo->setPlainText(QString(450, QLatin1Char('m')));
    EXPECT_EQ(form->dbmMemo->toPlainText().size(), 400);
    // Leaving the entry writes its memo to the database.
    form->SetCurrentRow(0); // leaving the entry writes its memo
    site.Db().checkForChanges();
    TTableOf<Tbl::Logboek> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.locate(Tbl::Logboek::Gebeurtenis, {QStringLiteral("pomp vandaag")}));
    EXPECT_EQ(t.value(Tbl::Logboek::Memo).toString(), QString(400, QLatin1Char('m')));
}

TEST_F(LogboekTest, ALogbookOfMoreThan20000RowsWarnsOncePerOpening)
{
    {
        // kWarnAbove + 1 entries go in through an appender within one transaction.
        TTableAppenderOf<Tbl::Logboek> a(&site.Db());
        a.open();
        site.Db().beginTransaction();
        for (int i = 0; i < TfrmLogboek::kWarnAbove + 1; ++i) {
            a.append();
            a.setValue(Tbl::Logboek::Datum, today);
            a.setValue(Tbl::Logboek::Gebeurtenis, QString::number(i));
            a.post();
        }
        site.Db().commit();
    }
    OpenViewer();
    int warnings = 0;
    for (const TDlgRequest &q : dialogs.Asked())
        warnings += q.kind == TDlgKind::Message && q.text.contains(dm->Taal().TaalTekst(533)) ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    // The current row is the last one, with row index kWarnAbove counting from 0.
    EXPECT_EQ(form->CurrentRow(), TfrmLogboek::kWarnAbove);
    // The grid holds the rows in view, not the table.
    EXPECT_LT(form->DBGrid1->model()->rowCount(), 100);
    QTest::keyClick(form->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(form->CurrentRow(), 0);
    EXPECT_EQ(form->CellText(0, 5), QStringLiteral("0"));
    QTest::keyClick(form->DBGrid1, Qt::Key_Down);
    EXPECT_EQ(form->CurrentEntry()->gebeurtenis, QStringLiteral("1"));
    QTest::keyClick(form->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(form->CurrentEntry()->gebeurtenis, QString::number(TfrmLogboek::kWarnAbove));

    dialogs.ClearAsked();
    // The logbook is still above the limit, so the new viewer warns again, once.
    Add(today, 1, 1, "klein"); // a second opening warns again
    form.reset();
    form = std::make_unique<TfrmLogboek>(*dm, menu.get());
    form->FormShow();
    EXPECT_EQ(dialogs.Asked().size(), 1);
}

TEST_F(LogboekTest, UnfilteredTheLastRowFollowsNewEntriesFilteredNothingMoves)
{
    Fixture();
    OpenViewer();
    // With no filter and the current row at the end, a tick shows the new entry and makes it
    // current.
    Add(today, 1, 1, "nieuw 1");
    form->tmrRefreshTimer();
    EXPECT_EQ(form->RowCount(), 5);
    EXPECT_EQ(form->CurrentEntry()->gebeurtenis, QStringLiteral("nieuw 1"));

    // Not on the last row: the cursor stays.
    form->SetCurrentRow(1);
    Add(today, 2, 1, "nieuw 2");
    form->tmrRefreshTimer();
    EXPECT_EQ(form->RowCount(), 6);
    EXPECT_EQ(form->CurrentEntry()->gebeurtenis, QStringLiteral("pomp vandaag"));

    // Filtered: neither the count nor the cursor follows.
    Click(form->cbFiltered1);
    const int shown = form->RowCount();
    const int current = form->CurrentRow();
    Add(today, 3, 1, "nieuw 3");
    form->tmrRefreshTimer();
    EXPECT_EQ(form->RowCount(), shown);
    EXPECT_EQ(form->CurrentRow(), current);
}

TEST_F(LogboekTest, TheExportFollowsTheRightAndWritesTheFilteredRows)
{
    Fixture();
    AddOperator(QStringLiteral("Kijker"), QStringLiteral("k"), kLogboek);
    OpenViewer(QStringLiteral("Kijker"));
    // An operator with only the logbook right gets a disabled export, and calling the handler
    // anyway asks nothing.
    EXPECT_FALSE(form->btnExport->isEnabled());
    form->btnExportClick();
    EXPECT_TRUE(dialogs.Asked().isEmpty());

    menu->NieuweOperator(QStringLiteral("Beheer"));
    form = std::make_unique<TfrmLogboek>(*dm, menu.get());
    form->FormShow();
    ASSERT_TRUE(form->btnExport->isEnabled());
    Click(form->cbFiltered2);
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("export"));
    // The export dialog's answer unticks every column and ticks only the number and the event. The
    // filtered rows are those with number 1000 or more.
    dialogs.AnswerDialog([](QDialog *d) {
        auto *e = qobject_cast<TfrmExport *>(d);
        for (QCheckBox *box : e->boxes)
            box->setChecked(false);
        e->findChild<QCheckBox *>(QStringLiteral("rbVolgnummer"))->setChecked(true);
        e->findChild<QCheckBox *>(QStringLiteral("rbGebeurtennis"))->setChecked(true);
        e->btnExporteerClick();
        return e->result();
    });
    dialogs.AnswerFile(file);
    form->btnExportClick();
    // The chosen name gets ".csv" added. Fields end in ';', text is quoted and lines end in CRLF.
    QFile written(file + QStringLiteral(".csv"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(),
              QByteArray("Volgnummer;Gebeurtenistekst;\r\n1500;\"pomp vandaag\";\r\n"
                         "2000;\"niveau vandaag\";\r\n"));
}

TEST_F(LogboekTest, MaintenanceArchivesUpToTheDateAndAsksFirst)
{
    Fixture();
    Open();
    QTemporaryDir dir;
    {
        TfrmOnderhoud form(*dm);
        // The archive date starts at today.
        EXPECT_EQ(form.dtmpLogBoek->date(), today);
        // Cancelled: the question is the only dialog, and its queued answer is used up.
        dialogs.AnswerButton(TDlgButton::Cancel);
        form.btnVerwijderClick();
        EXPECT_EQ(dialogs.PendingAnswers(), 0);
    }
    TfrmOnderhoud form(*dm);
    form.dtmpLogBoek->setDate(today.addDays(-1));
    dialogs.ClearAsked();
    dialogs.AnswerButton(TDlgButton::OK);
    // The second request is the save-file dialog, proposing today's date digits as the name
    // although yesterday is the date archived.
    dialogs.AnswerFile(QDir(dir.path()).filePath(QStringLiteral("20240610")));
    form.btnVerwijderClick();
    const QList<TDlgRequest> asked = dialogs.Asked();
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked.at(1).kind, TDlgKind::SaveFile);
    EXPECT_EQ(asked.at(1).text, QStringLiteral("20240610"));
    QFile archive(QDir(dir.path()).filePath(QStringLiteral("20240610.CSV")));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    // The file gets ".CSV" added and holds two CRLF-ended lines for the one entry up to yesterday;
    // today's three entries stay.
    EXPECT_EQ(archive.readAll().count("\r\n"), 2);
    site.Db().checkForChanges();
    TTableOf<Tbl::Logboek> t(&site.Db());
    t.open();
    EXPECT_EQ(t.recordCount(), 3);
}

// An archive whose file cannot be written says so in the console's language, naming the file and
// why, and deletes nothing.
TEST_F(LogboekTest, AnArchiveThatCannotWriteItsFileSaysWhichAndDeletesNothing)
{
    Fixture();
    Open();
    QTemporaryDir dir;
    // The folder is never created, so the archive file cannot be written.
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("weg"));
    TfrmOnderhoud form(*dm);
    form.dtmpLogBoek->setDate(today.addDays(-1));
    dialogs.AnswerButton(TDlgButton::OK);
    dialogs.AnswerFile(QDir(folder).filePath(QStringLiteral("20240610")));
    form.btnVerwijderClick();
    const QList<TDlgRequest> asked = dialogs.Asked();
    // After the question and the file dialog, the third request is the language's export-failed
    // text for the full file name, which includes the folder.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.at(2).text.toStdString(),
              dm->Taal().ExportFailed(QDir(folder).filePath(QStringLiteral("20240610.CSV"))).toStdString());
    EXPECT_TRUE(asked.at(2).text.contains(folder)) << asked.at(2).text.toStdString();
    site.Db().checkForChanges();
    TTableOf<Tbl::Logboek> t(&site.Db());
    t.open();
    // All four entries remain.
    EXPECT_EQ(t.recordCount(), 4);
}

// A date typed into the picker over its whole text is the date archived, however the button is
// reached, and the question names that date and the entries it takes before anything happens.
TEST_F(LogboekTest, ATypedDateIsTheArchivedDateAndTheQuestionNamesItAndItsCount)
{
    Fixture();
    Open();
    QTemporaryDir dir;
    struct Case {
        const char *how;
        std::function<void(TfrmOnderhoud &)> press;
    } cases[] = {
        {"Return", [](TfrmOnderhoud &f) { QTest::keyClick(f.dtmpLogBoek, Qt::Key_Return); }},
        {"the button's click", [](TfrmOnderhoud &f) { f.btnVerwijder->click(); }},
        {"a mouse click", [](TfrmOnderhoud &f) { QTest::mouseClick(f.btnVerwijder, Qt::LeftButton); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        TfrmOnderhoud form(*dm);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.dtmpLogBoek->setFocus(Qt::TabFocusReason);
        // Ctrl+A selects the whole date so the typed text replaces it.
        QTest::keyClick(form.dtmpLogBoek, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form.dtmpLogBoek, QStringLiteral("09-06-2024"));
        dialogs.ClearAsked();
        // Cancelled: the question alone is seen, nothing is archived.
        dialogs.AnswerButton(TDlgButton::Cancel);
        c.press(form);
        const QList<TDlgRequest> asked = dialogs.Asked();
        // Cancelled: a single request, the question starting with text 231 that names the typed
        // date and its one entry. The picker holds yesterday.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.at(0).text.startsWith(dm->Taal().TaalTekst(231))) << asked.at(0).text.toStdString();
        EXPECT_TRUE(asked.at(0).text.contains(QStringLiteral("09-06-2024: 1 logboekregels")))
            << asked.at(0).text.toStdString();
        EXPECT_EQ(form.dtmpLogBoek->date(), today.addDays(-1));
    }
    // Answered: yesterday's entry goes, today's three stay.
    TfrmOnderhoud form(*dm);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.dtmpLogBoek->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.dtmpLogBoek, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form.dtmpLogBoek, QStringLiteral("09-06-2024"));
    dialogs.ClearAsked();
    dialogs.AnswerButton(TDlgButton::OK);
    dialogs.AnswerFile(QDir(dir.path()).filePath(QStringLiteral("archief")));
    form.btnVerwijder->click();
    site.Db().checkForChanges();
    TTableOf<Tbl::Logboek> t(&site.Db());
    t.open();
    // Answered with OK: yesterday's entry is archived and deleted, and today's three stay.
    EXPECT_EQ(t.recordCount(), 3);
    QFile archive(QDir(dir.path()).filePath(QStringLiteral("archief.CSV")));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    EXPECT_EQ(archive.readAll().count("\r\n"), 2);
}

TEST_F(LogboekTest, TheSettingsExportWritesTheTickedSections)
{
    site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, "Storing"}});
    Open();
    menu->NieuweOperator(QStringLiteral("Beheer"));
    QTemporaryDir dir;
    TfrmSettingsExport form(*dm);
    // All three sections start ticked. Unticking two leaves only the middle one.
    EXPECT_TRUE(form.cbAlarm->isChecked() && form.cbServ->isChecked() && form.cbMeld->isChecked());
    form.cbAlarm->setChecked(false);
    form.cbMeld->setChecked(false);
    dialogs.AnswerFile(QDir(dir.path()).filePath(QStringLiteral("inst")));
    form.btnOKClick();
    QFile file(QDir(dir.path()).filePath(QStringLiteral("inst.CSV")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with a CRLF, text 321 and another CRLF, and text 325 does not appear in it.
    EXPECT_TRUE(bytes.startsWith("\r\n" + dm->Taal().TaalTekst(321).toLatin1() + "\r\n"));
    EXPECT_FALSE(bytes.contains(dm->Taal().TaalTekst(325).toLatin1()));

    // Without the right nothing is asked and nothing written.
    menu->NieuweOperator(QStringLiteral("Wacht"));
    dialogs.ClearAsked();
    TfrmSettingsExport refused(*dm);
    // Without the right the OK button neither asks for a file nor writes.
    refused.btnOKClick();
    EXPECT_TRUE(dialogs.Asked().isEmpty());
}

TEST_F(LogboekTest, SystemInformationListsAndPrintsItsLines)
{
    Open();
    // A manual path that does not exist; only the system information button is used.
    TAboutBox about(*dm, QStringLiteral("/geen/Kuv5.pdf"));
    QStringList shown;
    QStringList printed;
    // While system information is open, the answer reads its lines, prints them onto a page and
    // closes the about box for idle logout.
    dialogs.AnswerDialog([&](QDialog *d) {
        auto *info = qobject_cast<TfrmSysInfo *>(d);
        shown = info->Lines();
        TQRPage page;
        TfrmSysInfo::PrintLines(page, shown);
        printed = PictureTexts(page);
        // The idle logout closes both.
        EXPECT_TRUE(about.CloseForIdleLogout());
        return info->result();
    });
    about.btnSysInfoClick();
    // At least 13 lines: the first starts with text 356, the second is empty, and one names the
    // database's data directory.
    ASSERT_GE(shown.size(), 13);
    EXPECT_TRUE(shown.at(0).startsWith(dm->Taal().TaalTekst(356)));
    EXPECT_EQ(shown.at(1), QString());
    EXPECT_TRUE(shown.contains(QStringLiteral("KUVdatabase ") + dm->Taal().TaalTekst(340) + ": " + site.DataDir()));
    QStringList nonEmpty = shown;
    nonEmpty.removeAll(QString());
    // The printed page holds the same lines in the same order, without the empty ones.
    EXPECT_EQ(printed, nonEmpty);
    EXPECT_EQ(about.result(), QDialog::Rejected);
}

// With every filter on, Tab goes through the viewer as it reads: each filter's box and then the
// values it filters on, the memo, the buttons.
TEST_F(LogboekTest, TabGoesFromEachFilterToItsValues)
{
    Fixture();
    OpenViewer();
    // The alarm input is enabled only once both the location filter and the alarm filter are on.
    for (QCheckBox *box : {form->cbFiltered1, form->cbFiltered2, form->cbFiltered3, form->cbFiltered4})
        Click(box);
    ASSERT_TRUE(form->edAlarm->isEnabled());
    const FormAccess::TTabWalk walk = FormAccess::WalkTab(form.get());
    QStringList order;
    for (QWidget *w : walk.visited)
        order << w->objectName();
    EXPECT_EQ(order.join(u' ').toStdString(),
              "DBGrid1 cbFiltered1 dtmpVan dtmpTot cbFiltered2 meVan meTot cbFiltered3 "
              "DBLookupComboBox1 cbFiltered4 edAlarm cbVerbergTeksten dbmMemo");
}

// Each column shows its title and its values whole (times and numbers are digits, wider than the
// average letter), and the viewer asks for the width that shows all six.
TEST_F(LogboekTest, TheColumnsShowTheirTitlesAndValuesWhole)
{
    // A five-digit number makes the number column as wide as a value can get.
    Add(today, 28888, 1, "pomp vandaag");
    Open();
    menu->NieuweOperator(QStringLiteral("Beheer"));
    form = std::make_unique<TfrmLogboek>(*dm, menu.get());
    form->FormShow();
    QTableView *grid = form->DBGrid1;
    int columns = 0;
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c))
            << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        if (c < 3) { // the date, the time and the number
            // sizeHintForColumn is protected in QTableView but public in QAbstractItemView. The
            // cast allows the call, and the virtual call still reaches the table's own version.
            EXPECT_GE(grid->columnWidth(c), static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(c))
                << form->CellText(0, c).toStdString();
        }
        columns += grid->columnWidth(c);
    }
    // The viewer is at least as wide as its six columns together.
    EXPECT_GE(form->width(), columns);
}

TEST_F(LogboekTest, TheFormsWorkFromTheKeyboardWithNamedInputs)
{
    Fixture();
    OpenViewer();
    {
        SCOPED_TRACE("viewer");
        FormAccess::ExpectKeyboardAndNames(form.get());
    }
    // The other forms are built directly, each from the same data module; the export form is built
    // on the viewer's pages.
    TfrmExport exportForm(*dm, form->Pages());
    TfrmOnderhoud maintenance(*dm);
    TfrmSettingsExport settings(*dm);
    TAboutBox about(*dm, QString());
    TfrmSysInfo info(*dm, QString());
    // System information fills its lines in FormShow, so they exist for the check.
    info.FormShow();
    for (QWidget *w : std::initializer_list<QWidget *>{&exportForm, &maintenance, &settings, &about, &info}) {
        SCOPED_TRACE(w->objectName().toStdString());
        FormAccess::ExpectKeyboardAndNames(w);
    }
}

// Another program deletes logbook entries while the viewer shows them, filtered or not: the entry
// shown stays current when it is still there (whether the view is read anew by the timer, by a move
// or by a click of the operator), and when it is gone nothing is current and the operator is told;
// never the entry that took its place.
TEST_F(LogboekTest, AnEntryAnotherProgramDeletesIsNeverReplacedByItsNeighbour)
{
    struct TCase {
        const char *what;
        bool filtered;
        const char *deleted; // the event text of the entry another program deletes
        std::function<void(TfrmLogboek &)> reread;
        const char *current; // the entry current afterwards; empty: none
    };
    // The three ways the view is read anew: the refresh tick, a Down key in the grid and a click
    // on row 2.
    const auto tick = [](TfrmLogboek &f) { f.tmrRefreshTimer(); };
    const auto down = [](TfrmLogboek &f) { QTest::keyClick(f.DBGrid1, Qt::Key_Down); };
    // A click on the row that showed "niveau vandaag" before the delete.
    const auto clickNiveau = [](TfrmLogboek &f) {
        const QModelIndex index = f.DBGrid1->model()->index(2, 0);
        // Checks that row 2 still shows "niveau vandaag" at the moment of the click.
        ASSERT_EQ(f.DBGrid1->model()->index(2, 5).data().toString(), QStringLiteral("niveau vandaag"));
        QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, f.DBGrid1->visualRect(index).center());
    };
    const TCase cases[] = {
        {"an older one, at the tick", false, "gisteren", tick, "pomp vandaag"},
        {"an older one, filtered, at the tick", true, "gisteren", tick, "pomp vandaag"},
        {"an older one, a row down", false, "gisteren", down, "niveau vandaag"},
        {"an older one, filtered, a row down", true, "gisteren", down, "niveau vandaag"},
        {"an older one, a click", false, "gisteren", clickNiveau, "niveau vandaag"},
        {"an older one, filtered, a click", true, "gisteren", clickNiveau, "niveau vandaag"},
        {"the one shown, at the tick", false, "pomp vandaag", tick, ""},
        {"the one shown, filtered, at the tick", true, "pomp vandaag", tick, ""},
        {"the one shown, a row down", false, "pomp vandaag", down, ""},
        {"the one shown, filtered, a row down", true, "pomp vandaag", down, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty logbook, written around the viewer with plain SQL.
        QSqlQuery(site.Db().connection()).exec(QStringLiteral("DELETE FROM Logboek"));
        Fixture();
        OpenViewer();
        form->show();
        if (c.filtered) {
            Click(form->cbFiltered2);
            // From 1 on, all four entries pass the filter; the size check below confirms it.
            form->meVan->setValue(1); // every alarm number: the same rows, through the filtered view
        }
        const QStringList before = Shown();
        ASSERT_EQ(before.size(), 4);
        form->SetCurrentRow(1);
        ASSERT_EQ(form->CurrentEntry()->gebeurtenis, QStringLiteral("pomp vandaag"));
        dialogs.ClearAsked();
        // The deletion goes straight through SQL, as another program would do it, with no notice
        // to the viewer.
        ASSERT_TRUE(QSqlQuery(site.Db().connection())
                        .exec(QStringLiteral("DELETE FROM Logboek WHERE Gebeurtenis = '%1'")
                                  .arg(QString::fromLatin1(c.deleted))));
        EXPECT_NO_THROW(c.reread(*form));
        if (*c.current) {
            ASSERT_NE(form->CurrentEntry(), nullptr);
            EXPECT_EQ(form->CurrentEntry()->gebeurtenis, QString::fromLatin1(c.current));
            EXPECT_TRUE(dialogs.Asked().isEmpty());
        } else {
            // When the shown entry is gone nothing is current, the row is -1, the memo is empty
            // and the row-gone text is shown once.
            EXPECT_EQ(form->CurrentEntry(), nullptr);
            EXPECT_EQ(form->CurrentRow(), -1);
            EXPECT_TRUE(form->dbmMemo->toPlainText().isEmpty());
            ASSERT_EQ(dialogs.Asked().size(), 1);
            EXPECT_EQ(dialogs.Asked().first().text, dm->Taal().TaalTekst(TextNr::kRowGone));
        }
        QStringList after = before;
        after.removeAll(QString::fromLatin1(c.deleted));
        // Every other entry stays, in the same order.
        EXPECT_EQ(Shown(), after);
        form.reset();
    }
}

// A memo is written only to the entry it was typed for, and only while that holds the memo shown:
// an entry another program deleted or whose memo it changed is refused and said, the database held
// by another program is said, and in no case does another entry get the memo.
TEST_F(LogboekTest, AMemoGoesToItsOwnEntryOrIsRefusedAndSaid)
{
    struct TCase {
        const char *what;
        const char *sql; // empty: another program holds the database
        int told;
        const char *memoAfter; // the memo of "pomp vandaag" afterwards; nullptr: the entry is gone
    };
    // Deleted gives the row-gone text and removes the entry; changed gives the row-changed text
    // and keeps the other program's memo. When locked, text 1138 is shown and the memo stays
    // empty.
    const TCase cases[] = {
        {"deleted", "DELETE FROM Logboek WHERE Gebeurtenis = 'pomp vandaag'", TextNr::kRowGone, nullptr},
        {"changed", "UPDATE Logboek SET Memo = 'van een ander' WHERE Gebeurtenis = 'pomp vandaag'", TextNr::kRowChanged,
         "van een ander"},
        {"locked", "", 1138, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        QSqlQuery(site.Db().connection()).exec(QStringLiteral("DELETE FROM Logboek"));
        Fixture();
        OpenViewer();
        // With no busy wait, a held write lock fails at once instead of stalling the write.
        dm->Database().setBusyTimeout(0);
        form->SetCurrentRow(1);
        ASSERT_EQ(form->CurrentEntry()->gebeurtenis, QStringLiteral("pomp vandaag"));
        form->dbmMemo->setPlainText(QStringLiteral("getypt"));
        std::optional<HeldWriteLock> lock;
        // With no SQL the case holds a write lock on the data directory instead.
        if (*c.sql)
            ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QString::fromLatin1(c.sql)));
        else
            ASSERT_TRUE(lock.emplace(site.DataDir()).Held());
        dialogs.ClearAsked();
        // Up leaves "pomp vandaag", which is when its typed memo would be written.
        EXPECT_NO_THROW(QTest::keyClick(form->DBGrid1, Qt::Key_Up));
        // The lock is released before the checks read the database.
        lock.reset();
        ASSERT_EQ(dialogs.Asked().size(), 1);
        EXPECT_EQ(dialogs.Asked().first().text, dm->Taal().TaalTekst(c.told));
        site.Db().checkForChanges();
        TTableOf<Tbl::Logboek> t(&site.Db());
        t.open();
        // No other entry may have received the typed memo.
        for (t.first(); !t.eof(); t.next()) {
            const QString event = t.value(Tbl::Logboek::Gebeurtenis).toString();
            const QString memo = t.value(Tbl::Logboek::Memo).toString();
            if (event == QStringLiteral("pomp vandaag"))
                EXPECT_EQ(memo, QString::fromLatin1(c.memoAfter));
            else
                EXPECT_TRUE(memo.isEmpty()) << event.toStdString();
        }
        // With no memo expected, the entry must be gone from the table.
        EXPECT_TRUE(c.memoAfter || !t.locate(Tbl::Logboek::Gebeurtenis, {QStringLiteral("pomp vandaag")}));
        form.reset();
    }
}

} // namespace
