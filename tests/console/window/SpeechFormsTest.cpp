// The speech interface's settings form and the pronunciation list form, on option 18 and Speech.DB.
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "FormAccess.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"
#include "OptionCatalogue.h"
#include "SpVoice.h"
#include "SpeechService.h"
#include "Spraak.h"
#include "audio/FakeWaveBackend.h"
#include "frmSAPI.h"
#include "frmWords.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

class SpeechFormsTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        wave->SetOutputs({{"out-a", QStringLiteral("Speakers")}, {"out-b", QStringLiteral("Line out")}});
        TSpeechService::Instance().SetWaveBackend(wave);
        AddUsualOperators();
    }
    void TearDown() override { TSpeechService::Instance().SetWaveBackend(nullptr); }

    void Put(int field, int number, const QString &text = {})
    {
        site.Insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, 18},
                                 {Tbl::Optie::VeldNummer, field},
                                 {Tbl::Optie::DataVeldNummeriek, number},
                                 {Tbl::Optie::DataVeldAlpha, text}});
    }
    std::optional<int> Number(int field)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Optie> t(&site.Db());
        return OptionCatalogue::FindNumeric(t, 18, field, OptionCatalogue::Console);
    }
    std::optional<QString> Text(int field)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Optie> t(&site.Db());
        return OptionCatalogue::FindAlpha(t, 18, field);
    }
    QStringList Words()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Speech> t(&site.Db());
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next())
            rows << t.fieldByName(Tbl::Speech::Word).asString() + "=" +
                    t.fieldByName(Tbl::Speech::Pronunciation).asString();
        return rows;
    }
    // The sound of what a voice says, once it has said everything.
    QByteArray LastSound(SpVoice &voice)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return voice.Status().RunningState() == SpeechRunDone; }, 20000));
        return wave->Plays().isEmpty() ? QByteArray() : wave->Plays().last().samples;
    }

    // The synthesiser's sound of one text varies by a few samples from one utterance to the next;
    // the same text gives the same length within a tenth, another text does not.
    static bool SameLength(const QByteArray &a, const QByteArray &b)
    {
        return !a.isEmpty() && std::abs(a.size() - b.size()) * 10 <= std::max(a.size(), b.size());
    }

    std::shared_ptr<TFakeWaveBackend> wave = std::make_shared<TFakeWaveBackend>();
};

TEST_F(SpeechFormsTest, AStoredVoiceOutsideTheListSelectsTheFirstAndStoresIt)
{
    Put(2, 100000, "gone");
    Put(6, 1);
    Open();
    TfrmSAPI form(*dm);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Microsoft SAPI");
    ASSERT_GT(form.cbVoices->count(), 1);
    EXPECT_EQ(form.cbVoices->currentIndex(), 0);
    const TSpObjectToken first = form.Voice().GetVoices().Item(0);
    EXPECT_EQ(form.Voice().Voice().Id(), first.Id());
    // The voice change ran once: the first voice is stored with its name.
    EXPECT_EQ(Number(2), 0);
    EXPECT_EQ(Text(2), first.GetAttribute("Name"));
    ASSERT_EQ(form.lstEngineInfo->count(), 4);
    EXPECT_EQ(form.lstEngineInfo->item(0)->text(), dm->Taal().TaalTekst(670) + ": " + first.GetAttribute("Name"));
    EXPECT_EQ(form.lstEngineInfo->item(1)->text(), dm->Taal().TaalTekst(671) + ": " + first.GetAttribute("Vendor"));
    // The stored output exists and is chosen.
    EXPECT_EQ(form.cbOutputs->currentIndex(), 1);
    EXPECT_EQ(form.Voice().AudioOutput().Id(), "out-b");
    EXPECT_EQ(form.tbVolume->value(), 100); // no row: full volume
    EXPECT_EQ(form.edTestTextMessage->text(), dm->Taal().TaalTekst(668));
}

TEST_F(SpeechFormsTest, MovingTheBarsStoresEachValueAtOnce)
{
    Put(4, 3);
    Put(5, 80);
    Open();
    TfrmSAPI form(*dm);
    form.show();
    EXPECT_EQ(form.tbRate->value(), 3);
    EXPECT_EQ(form.tbVolume->value(), 80);
    form.tbRate->setValue(-10);
    EXPECT_EQ(Number(4), -10);
    EXPECT_EQ(form.Voice().Rate(), -10);
    EXPECT_EQ(form.lblRate->text(), "-10");
    form.tbVolume->setFocus();
    QTest::keyClick(form.tbVolume, Qt::Key_PageDown);
    EXPECT_EQ(Number(5), 70);
    EXPECT_EQ(form.Voice().Volume(), 70);
    form.cbOutputs->setCurrentIndex(1);
    EXPECT_EQ(Number(6), 1);
    const int last = form.cbVoices->count() - 1;
    form.cbVoices->setCurrentIndex(last);
    EXPECT_EQ(Number(2), last);
    EXPECT_EQ(Text(2), form.Voice().GetVoices().Item(last).GetAttribute("Name"));
}

TEST_F(SpeechFormsTest, TheTestTextIsSpokenAsWrittenWhileTheListAppliesElsewhere)
{
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "KUV"}, {Tbl::Speech::Pronunciation, "koe uu vee alarmering"}});
    Open();
    TfrmSAPI form(*dm);
    form.show();
    form.edTestTextMessage->setText("KUV");
    form.sbtnPlay->click();
    const QByteArray played = LastSound(form.Voice());
    ASSERT_FALSE(played.isEmpty());

    TTableOf<Tbl::Optie> optie(&dm->Database());
    TTableOf<Tbl::Speech> words(&dm->Database());
    TSpraak spraak;
    spraak.SetSources(&optie, &words);
    SpVoice plain;
    plain.setVoice(form.Voice().Voice());
    plain.setAudioOutput(form.Voice().AudioOutput());
    plain.Speak("KUV", SpeakAsync);
    EXPECT_TRUE(SameLength(LastSound(plain), played));
    spraak.SpreekTekst(plain, "KUV");
    const QByteArray listed = LastSound(plain);
    EXPECT_GT(listed.size(), 2 * played.size());
    EXPECT_EQ(spraak.PronouncedText("KUV"), "koe uu vee alarmering");

    // An empty test text is replaced by the standard one.
    form.edTestTextMessage->clear();
    form.sbtnPlay->click();
    EXPECT_EQ(form.edTestTextMessage->text(), dm->Taal().TaalTekst(668));
}

TEST_F(SpeechFormsTest, TheSettingsFormWorksFromTheKeyboard)
{
    Open();
    TfrmSAPI form(*dm);
    form.show();
    FormAccess::ExpectKeyboardAndNames(&form);
}

TEST_F(SpeechFormsTest, TheWordListEditsAddsAndDeletesRows)
{
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "KUV"}, {Tbl::Speech::Pronunciation, "koe uu vee"}});
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "Gemaal"}, {Tbl::Speech::Pronunciation, "ge maal"}});
    Open();
    TfrmWords form(*dm);
    form.show();
    EXPECT_EQ(form.grdWords->horizontalHeaderItem(0)->text(), dm->Taal().TaalTekst(675));
    EXPECT_EQ(form.grdWords->horizontalHeaderItem(1)->text(), dm->Taal().TaalTekst(676));
    ASSERT_EQ(form.grdWords->rowCount(), 2);
    EXPECT_EQ(form.grdWords->item(1, 0)->text(), "Gemaal");

    form.grdWords->item(1, 1)->setText("gemaal pomp");
    EXPECT_EQ(Words(), QStringList({"KUV=koe uu vee", "Gemaal=gemaal pomp"}));
    // A text longer than the field (it comes past the editor's limit) is cut, the grid shows what
    // the table holds, and the operator is told.
    dialogs.ClearAsked();
    form.grdWords->item(0, 0)->setText(QString(40, 'w'));
    EXPECT_EQ(Words().first(), QString(30, 'w') + "=koe uu vee");
    EXPECT_EQ(form.grdWords->item(0, 0)->text(), QString(30, 'w'));
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_TRUE(dialogs.Asked().at(0).text.contains(QString(30, 'w') + '"'));
    EXPECT_TRUE(dialogs.Asked().at(0).text.contains("30"));

    form.btnInsert->click();
    ASSERT_EQ(form.grdWords->rowCount(), 3);
    form.grdWords->item(2, 0)->setText("Noord");
    form.grdWords->item(2, 1)->setText("nort");
    EXPECT_EQ(Words().last(), "Noord=nort");

    form.grdWords->setCurrentCell(0, 0);
    form.btnDelete->click();
    EXPECT_EQ(Words(), QStringList({"Gemaal=gemaal pomp", "Noord=nort"}));
    EXPECT_EQ(form.grdWords->rowCount(), 2);
}

// The editor of a cell types up to its field's length: nothing is cut when it is stored.
TEST_F(SpeechFormsTest, TheWordListsEditorsHoldWhatTheFieldsHold)
{
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "KUV"}, {Tbl::Speech::Pronunciation, "koe uu vee"}});
    Open();
    TfrmWords form(*dm);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        form.grdWords->setCurrentCell(0, column);
        form.grdWords->editItem(form.grdWords->item(0, column));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->maxLength(), column == 0 ? 30 : 60);
        QTest::keyClick(editor, Qt::Key_Escape);
    }
}

// Typed as a person does: the word, Tab, the pronunciation. Both are stored, in a new row as in a
// row that was there; the grid is not rebuilt under the open editor.
TEST_F(SpeechFormsTest, APronunciationTypedAfterTabIsStored)
{
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "KUV"}, {Tbl::Speech::Pronunciation, "koe uu vee"}});
    Open();
    TfrmWords form(*dm);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const auto type = [](const QString &text, Qt::Key after) {
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, after);
    };
    // A row that was there: its word edited, then its pronunciation.
    form.grdWords->setFocus();
    form.grdWords->setCurrentCell(0, 0);
    form.grdWords->editItem(form.grdWords->item(0, 0));
    type("KUVA", Qt::Key_Tab);
    type("koe uu vee aa", Qt::Key_Return); // the delegate commits on its next event
    EXPECT_TRUE(QTest::qWaitFor([&] { return Words() == QStringList({"KUVA=koe uu vee aa"}); }, 10000))
        << Words().join('|').toStdString();
    // A new row.
    form.btnInsert->click();
    type("Noord", Qt::Key_Tab);
    type("nort", Qt::Key_Tab);
    EXPECT_EQ(Words(), QStringList({"KUVA=koe uu vee aa", "Noord=nort"}));
    EXPECT_EQ(form.grdWords->item(1, 1)->text(), "nort");
    EXPECT_TRUE(dialogs.Asked().isEmpty());
}

// A row without a word is never stored: emptying a word is refused and said, and a new row left
// without one is not stored, also when its pronunciation was typed, which is said at the close.
TEST_F(SpeechFormsTest, ARowWithoutAWordIsRefusedAndSaid)
{
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "KUV"}, {Tbl::Speech::Pronunciation, "koe uu vee"}});
    Open();
    TfrmWords form(*dm);
    form.show();
    form.grdWords->item(0, 0)->setText("  ");
    EXPECT_EQ(Words(), QStringList({"KUV=koe uu vee"}));
    EXPECT_EQ(form.grdWords->item(0, 0)->text(), "KUV");
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_FALSE(dialogs.Asked().at(0).text.isEmpty());

    dialogs.ClearAsked();
    form.btnInsert->click();
    ASSERT_EQ(form.grdWords->rowCount(), 2);
    form.grdWords->item(1, 1)->setText("nort");
    EXPECT_EQ(Words(), QStringList({"KUV=koe uu vee"}));
    EXPECT_TRUE(dialogs.Asked().isEmpty()); // the word may still follow
    form.reject();
    EXPECT_EQ(Words(), QStringList({"KUV=koe uu vee"}));
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_TRUE(dialogs.Asked().at(0).text.contains("nort"));
}

TEST_F(SpeechFormsTest, PlaySpeaksTheRowsPronunciationThroughTheList)
{
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "A"}, {Tbl::Speech::Pronunciation, "B"}});
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "B"}, {Tbl::Speech::Pronunciation, "bee bee bee"}});
    Open();
    TfrmWords form(*dm);
    form.show();
    form.grdWords->setCurrentCell(0, 1);
    form.sbtnPlay->click();
    const QByteArray played = LastSound(form.Voice());
    ASSERT_FALSE(played.isEmpty());
    SpVoice plain;
    plain.setVoice(form.Voice().Voice());
    plain.Speak("bee bee bee", SpeakAsync);
    EXPECT_TRUE(SameLength(LastSound(plain), played));
    plain.Speak("B", SpeakAsync);
    EXPECT_GT(played.size(), 2 * LastSound(plain).size());
    // The grid's table stays usable after the list was read for the speech.
    form.grdWords->item(1, 1)->setText("bee");
    EXPECT_EQ(Words().last(), "B=bee");
}

TEST_F(SpeechFormsTest, TheWordListWorksFromTheKeyboard)
{
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "KUV"}, {Tbl::Speech::Pronunciation, "koe uu vee"}});
    Open();
    TfrmWords form(*dm);
    form.show();
    FormAccess::ExpectKeyboardAndNames(&form);
}

// A change the table refuses is not lost in silence: the operator is told and the console's log
// "KUVBEDIEN.LOG" holds a line naming what failed.
TEST_F(SpeechFormsTest, ARefusedChangeIsToldAndLoggedInTheConsolesLog)
{
    struct Case {
        const char *name;
        QString table, operation, prefix;
        std::function<void(TfrmWords &, TfrmSAPI &)> act;
    };
    const Case cases[] = {
        {"a word edited", Tbl::Speech::Table.FileName(), "UPDATE",
         "frmWords: ", [](TfrmWords &words, TfrmSAPI &) { words.grdWords->item(0, 1)->setText("koe uu vee alarm"); }},
        {"a word added", Tbl::Speech::Table.FileName(), "INSERT", "frmWords: ",
         [](TfrmWords &words, TfrmSAPI &) {
             // The new row goes into the table with its word.
             words.btnInsert->click();
             words.grdWords->item(1, 0)->setText("Noord");
         }},
        {"a word deleted", Tbl::Speech::Table.FileName(), "DELETE", "frmWords: ",
         [](TfrmWords &words, TfrmSAPI &) {
             words.grdWords->setCurrentCell(0, 0);
             words.btnDelete->click();
         }},
        {"the speech rate moved", Tbl::Optie::Table.FileName(), "UPDATE",
         "frmSAPI: ", [](TfrmWords &, TfrmSAPI &sapi) { sapi.tbRate->setValue(7); }},
    };
    site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "KUV"}, {Tbl::Speech::Pronunciation, "koe uu vee"}});
    Put(4, 3);
    Open();
    const QString logFile = QDir(site.DataDir()).filePath(QStringLiteral("KUVBEDIEN.LOG"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logFile);
        TfrmWords words(*dm);
        words.show();
        TfrmSAPI sapi(*dm);
        sapi.show();
        dialogs.ClearAsked();
        {
            InjectedFault fault(dm->Database(), c.table, c.operation, QStringLiteral("1"));
            ASSERT_TRUE(fault.Armed());
            c.act(words, sapi);
            EXPECT_EQ(fault.Hits(), 1);
        }
        ASSERT_EQ(dialogs.Asked().size(), 1);
        const QString told = dialogs.Asked().at(0).text;
        EXPECT_FALSE(told.isEmpty());
        QFile log(logFile);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Told in the console's language with the table's name; the store's own words are logged.
        EXPECT_TRUE(told.startsWith(QStringLiteral("De tabel ")) &&
                    told.contains(QFileInfo(c.table).baseName(), Qt::CaseInsensitive))
            << told.toStdString();
        const auto line =
            std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(';' + c.prefix); });
        EXPECT_NE(line, lines.end()) << lines.join('|').toStdString();
        EXPECT_TRUE(line == lines.end() || line->startsWith(QStringLiteral("KuvBedien;")));
        // Nothing was changed by the refused write.
        EXPECT_EQ(Words(), QStringList({"KUV=koe uu vee"}));
        EXPECT_EQ(Number(4), 3);
    }
}

// Another program deleted or changed the row the grid shows, or holds the database: a change or a
// delete of that row is refused and said, no other row is touched, and the grid shows the list as
// it is now.
TEST_F(SpeechFormsTest, AWordAnotherProgramDeletedOrChangedIsRefusedAndNoOtherTouched)
{
    struct TCase {
        const char *what;
        const char *sql; // empty: the database is held instead
        std::function<void(TfrmWords &)> act;
    };
    const auto edit = [](TfrmWords &form) { form.grdWords->item(1, 1)->setText("pomp gemaal"); };
    const auto remove = [](TfrmWords &form) {
        form.grdWords->setCurrentCell(1, 0);
        form.btnDelete->click();
    };
    const char *deleted = "DELETE FROM Speech WHERE Word = 'Gemaal'";
    const char *changed = "UPDATE Speech SET Pronunciation = 'ge maal!' WHERE Word = 'Gemaal'";
    const TCase cases[] = {{"deleted, edited", deleted, edit}, {"deleted, deleted", deleted, remove},
                           {"changed, edited", changed, edit}, {"changed, deleted", changed, remove},
                           {"locked, edited", "", edit},       {"locked, deleted", "", remove}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        QSqlQuery(site.Db().connection()).exec(QStringLiteral("DELETE FROM Speech"));
        site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "KUV"}, {Tbl::Speech::Pronunciation, "koe uu vee"}});
        site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "Gemaal"}, {Tbl::Speech::Pronunciation, "ge maal"}});
        site.Insert<Tbl::Speech>({{Tbl::Speech::Word, "Noord"}, {Tbl::Speech::Pronunciation, "nort"}});
        Open();
        dm->Database().setBusyTimeout(0);
        TfrmWords form(*dm);
        form.show();
        ASSERT_EQ(form.grdWords->rowCount(), 3);
        std::optional<HeldWriteLock> lock;
        if (*c.sql)
            ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QString::fromLatin1(c.sql)));
        else
            ASSERT_TRUE(lock.emplace(site.DataDir()).Held());
        const QStringList before = Words();
        dialogs.ClearAsked();
        EXPECT_NO_THROW(c.act(form));
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.Asked().size(), 1);
        EXPECT_EQ(dialogs.Asked().first().text,
                  *c.sql ? dm->Taal().TaalTekst(TextNr::kRowGone) : dm->Taal().TaalTekst(1138));
        lock.reset();
        EXPECT_EQ(Words(), before);
        QStringList shown;
        for (int row = 0; row < form.grdWords->rowCount(); ++row)
            shown << form.grdWords->item(row, 0)->text() + "=" + form.grdWords->item(row, 1)->text();
        EXPECT_EQ(shown, before);
    }
}

} // namespace
