// The three windows that write a file of their own (the logbook's export, its archive and the
// settings export) when the file cannot be written whole, or the database is held by another
// program: the operator is told, the window stays for another choice, nothing half is left.
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "Export.h"
#include "FileSizeLimit.h"
#include "HeldWriteLock.h"
#include "LogbookPages.h"
#include "SettingsExp.h"
#include "ondrhoud.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QDate kLoggedDay(2024, 6, 3);

class ExportFormsTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AddUsualOperators();
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Pomp"}});
        for (int i = 1; i <= 40; ++i)
            site.Insert<Tbl::Logboek>({{Tbl::Logboek::Datum, kLoggedDay},
                                       {Tbl::Logboek::Tijd, QTime(10, 0)},
                                       {Tbl::Logboek::AlarmVolgnummer, i},
                                       {Tbl::Logboek::AlarmSysNr, 1},
                                       {Tbl::Logboek::SysActieNummer, 9},
                                       {Tbl::Logboek::Gebeurtenis, QStringLiteral("pomp %1 draait niet").arg(i)}});
        Open();
        menu->NieuweOperator(QStringLiteral("Beheer"));
        pages = std::make_unique<TLogbookPages>(dm->Database());
        pages->SetFilter({});
    }

    // One window that writes a file: how it is made, what it asks before the file, its button.
    struct TWindow {
        const char *name;
        std::function<std::unique_ptr<QDialog>(ExportFormsTest &)> make;
        std::function<void(ExportFormsTest &)> answerBeforeTheFile;
        std::function<void(QDialog &)> press;
        const char *extension;
    };
    static std::vector<TWindow> Windows()
    {
        return {
            {"the logbook's export", [](ExportFormsTest &t) { return std::make_unique<TfrmExport>(*t.dm, *t.pages); },
             [](ExportFormsTest &) {}, [](QDialog &d) { static_cast<TfrmExport &>(d).btnExporteer->click(); }, ".csv"},
            {"the logbook's archive",
             [](ExportFormsTest &t) {
                 auto form = std::make_unique<TfrmOnderhoud>(*t.dm);
                 form->dtmpLogBoek->setDate(kLoggedDay);
                 return form;
             },
             [](ExportFormsTest &t) { t.dialogs.AnswerButton(TDlgButton::OK); },
             [](QDialog &d) { static_cast<TfrmOnderhoud &>(d).btnVerwijder->click(); }, ".CSV"},
            {"the settings export", [](ExportFormsTest &t) { return std::make_unique<TfrmSettingsExport>(*t.dm); },
             [](ExportFormsTest &) {}, [](QDialog &d) { static_cast<TfrmSettingsExport &>(d).btnOK->click(); }, ".CSV"},
        };
    }
    // Presses the window's button with the file given; what was told last (empty when nothing).
    QString Run(const TWindow &w, QDialog &form, const QString &file)
    {
        dialogs.ClearAsked();
        w.answerBeforeTheFile(*this);
        dialogs.AnswerFile(file);
        w.press(form);
        const QList<TDlgRequest> asked = dialogs.Asked();
        return !asked.isEmpty() && asked.last().kind == TDlgKind::Message ? asked.last().text : QString();
    }
    QByteArray Read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    int LogbookRows()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Logboek> t(&site.Db());
        t.open();
        return t.recordCount();
    }

    QTemporaryDir dir;
    std::unique_ptr<TLogbookPages> pages;
};

// A file that cannot be written (its folder gone, a full disk) is told with its name and why, the
// window stays open with its button for another choice, an older file of the name stays as it was,
// no half or empty file is left beside it, and no logbook entry goes. Written elsewhere, it closes.
TEST_F(ExportFormsTest, AFileThatCannotBeWrittenIsToldAndTheWindowStaysForAnotherChoice)
{
    for (const TWindow &w : Windows()) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<QDialog> form = w.make(*this);
        form->show();
        const int rows = LogbookRows();

        const QString gone = QDir(dir.filePath(QStringLiteral("weg"))).filePath(QStringLiteral("uit"));
        EXPECT_EQ(Run(w, *form, gone).toStdString(),
                  dm->Taal().ExportFailed(gone + QLatin1String(w.extension)).toStdString());
        EXPECT_NE(form->result(), QDialog::Accepted);
        EXPECT_TRUE(form->isVisible());

        const QString kept = dir.filePath(QStringLiteral("vorige")) + QLatin1String(w.extension);
        {
            QFile older(kept);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("vorige\r\n");
        }
        QString told;
        {
            FileSizeLimit full(64);
            told = Run(w, *form, kept);
        }
        EXPECT_EQ(told.toStdString(), dm->Taal().ExportFailed(kept).toStdString());
        EXPECT_EQ(Read(kept), QByteArray("vorige\r\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(kept).fileName()});
        EXPECT_NE(form->result(), QDialog::Accepted);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(LogbookRows(), rows);

        QWidget *button = form->findChild<QPushButton *>();
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        const QString good = dir.filePath(QStringLiteral("goed"));
        EXPECT_EQ(Run(w, *form, good), QString());
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_FALSE(form->isVisible());
        EXPECT_GT(Read(good + QLatin1String(w.extension)).size(), 8);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

// The database held by another program while the archive deletes what it wrote: the operator
// reads that the database is in use, nothing is deleted, the console goes on and the window stays.
TEST_F(ExportFormsTest, AnArchiveWhileAnotherProgramHoldsTheDatabaseIsToldAndDeletesNothing)
{
    dm->Database().setBusyTimeout(0);
    TfrmOnderhoud form(*dm);
    form.show();
    form.dtmpLogBoek->setDate(kLoggedDay);
    QString told;
    {
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        told = Run(Windows().at(1), form, dir.filePath(QStringLiteral("archief")));
    }
    EXPECT_EQ(told.toStdString(), dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString())).toStdString());
    EXPECT_EQ(dialogs.Asked().last().icon, TDlgIcon::Error);
    EXPECT_EQ(LogbookRows(), 40);
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.isVisible());

    // Released: the same archive goes through.
    EXPECT_EQ(Run(Windows().at(1), form, dir.filePath(QStringLiteral("archief"))), QString());
    EXPECT_EQ(LogbookRows(), 0);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Cancelling the choice of the file closes the window, as before.
TEST_F(ExportFormsTest, ACancelledChoiceClosesTheWindowAndWritesNothing)
{
    for (const TWindow &w : Windows()) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<QDialog> form = w.make(*this);
        form->show();
        EXPECT_EQ(Run(w, *form, QString()), QString());
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(LogbookRows(), 40);
}

} // namespace
