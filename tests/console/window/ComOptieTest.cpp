// The settings dialog of one line-interface channel, on its rows of Optie.DB.
#include "ComOptie.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "FormAccess.h"
#include "HeldWriteLock.h"
#include "ReaderActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

using Rows = std::map<std::pair<int, int>, std::pair<int, QString>>;

class ComOptieTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 3}, {Tbl::Servman::Naam, "Jansen"}});
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 5}, {Tbl::Servman::Naam, "Pietersen"}});
    }
    void Put(int option, int field, int number, const QString &text = {})
    {
        site.Insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, option},
                                 {Tbl::Optie::VeldNummer, field},
                                 {Tbl::Optie::DataVeldNummeriek, number},
                                 {Tbl::Optie::DataVeldAlpha, text}});
    }
    Rows All()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Optie> t(&site.Db());
        t.open();
        Rows rows;
        for (t.first(); !t.eof(); t.next())
            rows[{t.fieldByName(Tbl::Optie::OptieNummer).asInteger(),
                  t.fieldByName(Tbl::Optie::VeldNummer).asInteger()}] = {
                t.fieldByName(Tbl::Optie::DataVeldNummeriek).asInteger(),
                t.fieldByName(Tbl::Optie::DataVeldAlpha).asString()};
        return rows;
    }
    std::unique_ptr<TfrmComInstel> Show(int channel)
    {
        auto form = std::make_unique<TfrmComInstel>(*dm);
        form->SetChannel(channel);
        form->show();
        return form;
    }
    // A channel that calls out and in, with acceptance, alarm and TDK, two rings, Jansen first.
    void UsualChannel(int channel)
    {
        Put(channel, 1, 3);
        Put(channel, 2, 2);
        Put(channel, 3, 11);
        Put(channel, 4, 3);
        Put(channel, 5, 0);
    }
};

TEST_F(ComOptieTest, ShowsTheChannelsRows)
{
    UsualChannel(2);
    Put(2, 6, 5);
    Put(2, 9, 0, "0031");
    Put(2, 10, 2);
    Open();
    auto form = Show(2);
    EXPECT_EQ(form->windowTitle(), dm->Taal().TaalTekst(304) + "2");
    EXPECT_EQ(form->cbVerbonden->text(), "Com 2 " + dm->Taal().TaalTekst(305));
    EXPECT_TRUE(form->cbVerbonden->isChecked());
    EXPECT_TRUE(form->cbUitbellen->isChecked());
    EXPECT_TRUE(form->cbInbellen->isChecked());
    EXPECT_EQ(form->spedRings->value(), 2);
    EXPECT_TRUE(form->cbAcceptatie->isChecked());
    EXPECT_TRUE(form->cbAlarm->isChecked());
    EXPECT_FALSE(form->cbModem->isChecked());
    EXPECT_TRUE(form->cbTDK->isChecked());
    EXPECT_FALSE(form->cbIDK->isChecked());
    EXPECT_FALSE(form->chkToeter->isChecked());
    EXPECT_EQ(form->lucbServman->currentText(), "Jansen");
    EXPECT_EQ(form->lucbServman2->currentText(), "Pietersen");
    EXPECT_EQ(form->lucbServman3->currentIndex(), -1); // no row: no choice
    EXPECT_EQ(form->lucbServman3->itemText(0), "--");
    EXPECT_EQ(form->ePrefix->text(), "0031");
    EXPECT_EQ(form->cbDeviceType->currentText(), "GSM");
    EXPECT_TRUE(form->cbModem->isEnabled());
    EXPECT_TRUE(form->ePrefix->isEnabled());
}

TEST_F(ComOptieTest, UncheckingConnectedStoresOnlyFieldOneAsFour)
{
    UsualChannel(3);
    Open();
    Rows expected = All();
    auto form = Show(3);
    form->cbVerbonden->click();
    EXPECT_FALSE(form->cbUitbellen->isEnabled());
    EXPECT_FALSE(form->cbModem->isEnabled());
    EXPECT_FALSE(form->ePrefix->isEnabled());
    form->btnOK->click();
    expected[{3, 1}] = {4, QString()};
    EXPECT_EQ(All(), expected);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(ComOptieTest, OkStoresThreeAndElevenAndAddsTheMissingRows)
{
    // Field 10 is missing: the dialog shows PSTN and OK creates the row with 1.
    UsualChannel(4);
    Open();
    auto form = Show(4);
    EXPECT_EQ(form->cbDeviceType->currentText(), "PSTN");
    form->btnOK->click();
    const Rows rows = All();
    EXPECT_EQ(rows.at({4, 1}).first, 3);
    EXPECT_EQ(rows.at({4, 2}).first, 2);
    EXPECT_EQ(rows.at({4, 3}).first, 11);
    EXPECT_EQ(rows.at({4, 4}).first, 3);
    EXPECT_EQ(rows.at({4, 6}).first, 0);
    EXPECT_EQ(rows.at({4, 9}).second, QString());
    EXPECT_EQ(rows.at({4, 10}).first, 1);
}

TEST_F(ComOptieTest, CheckingCallInChecksAllThreeWhenNoneIs)
{
    Put(5, 1, 1);
    Put(5, 2, 1);
    Put(5, 3, 8);
    Open();
    auto form = Show(5);
    // Loading a channel that takes no calls checks none of them.
    EXPECT_FALSE(form->cbAlarm->isChecked());
    EXPECT_FALSE(form->cbAlarm->isEnabled());
    form->cbInbellen->click();
    EXPECT_TRUE(form->cbAlarm->isChecked());
    EXPECT_TRUE(form->cbAcceptatie->isChecked());
    EXPECT_TRUE(form->cbModem->isChecked());
    EXPECT_TRUE(form->cbModem->isEnabled());
    // Once one is unchecked, checking call in again leaves the choice alone.
    form->cbModem->click();
    form->cbInbellen->click();
    form->cbInbellen->click();
    EXPECT_FALSE(form->cbModem->isChecked());
    form->btnOK->click();
    EXPECT_EQ(All().at({5, 1}).first, 3);
    EXPECT_EQ(All().at({5, 3}).first, 11);
}

TEST_F(ComOptieTest, OneOfTheTwoPickupVariantsIsAlwaysChosen)
{
    UsualChannel(6);
    Open();
    auto form = Show(6);
    form->cbTDK->click(); // off, while IDK is off: back on
    EXPECT_TRUE(form->cbTDK->isChecked());
    EXPECT_FALSE(form->cbIDK->isChecked());
    form->cbIDK->click();
    EXPECT_TRUE(form->cbIDK->isChecked());
    EXPECT_FALSE(form->cbTDK->isChecked());
    form->cbIDK->click();
    EXPECT_TRUE(form->cbIDK->isChecked());
    form->btnOK->click();
    EXPECT_EQ(All().at({6, 3}).first, 3);
}

TEST_F(ComOptieTest, BackspaceClearsAnOptionalServicemanAndCancelStoresNothing)
{
    UsualChannel(7);
    Put(7, 7, 5);
    Open();
    const Rows before = All();
    auto form = Show(7);
    EXPECT_EQ(form->lucbServman3->currentText(), "Pietersen");
    form->lucbServman3->setFocus();
    QTest::keyClick(form->lucbServman3, Qt::Key_Backspace);
    EXPECT_EQ(form->lucbServman3->currentIndex(), -1);
    form->spedRings->stepBy(3);
    form->btnAnnuleer->click();
    EXPECT_EQ(All(), before);
    EXPECT_EQ(form->result(), QDialog::Rejected);

    auto again = Show(7);
    QTest::keyClick(again->lucbServman3, Qt::Key_Delete);
    again->btnOK->click();
    EXPECT_EQ(All().at({7, 7}).first, 0);
}

TEST_F(ComOptieTest, AChannelWithoutRowsOpensUnconnectedAndCanBeConnected)
{
    Open();
    auto form = Show(9);
    EXPECT_FALSE(form->cbVerbonden->isChecked());
    EXPECT_TRUE(form->cbVerbonden->isEnabled());
    EXPECT_FALSE(form->spedRings->isEnabled());
    form->cbVerbonden->click();
    EXPECT_TRUE(form->spedRings->isEnabled());
    EXPECT_TRUE(form->cbTDK->isChecked());
    form->cbUitbellen->click();
    form->lucbServman->setCurrentIndex(form->lucbServman->findText("Pietersen"));
    form->ePrefix->setText("0");
    form->btnOK->click();
    const Rows rows = All();
    EXPECT_EQ(rows.at({9, 1}).first, 1);
    EXPECT_EQ(rows.at({9, 2}).first, 1);
    EXPECT_EQ(rows.at({9, 3}).first, 8);
    EXPECT_EQ(rows.at({9, 4}).first, 5);
    EXPECT_EQ(rows.at({9, 9}).second, "0");
    EXPECT_EQ(rows.count({9, 5}), 0u);
}

TEST_F(ComOptieTest, WorksFromTheKeyboardWithEveryInputNamed)
{
    UsualChannel(1);
    Open();
    auto form = Show(1);
    FormAccess::ExpectKeyboardAndNames(form.get());
}

// The channel text is dialled before every number: only digits, *, # and the pause are stored;
// anything else is refused with a word and the dialog stays open with the operator's text.
TEST_F(ComOptieTest, TheChannelTextHoldsOnlyWhatCanBeDialled)
{
    struct Case {
        QString text;
        QString refused; // empty: stored
    };
    const Case cases[] = {
        {"0", ""},        {"0,", ""},    {"*31#", ""},  {"", ""},     {"0 ", " "},
        {"abc0a", "abc"}, {"0\"", "\""}, {"9+31", "+"}, {"0;1", ";"},
    };
    UsualChannel(1);
    Put(1, 9, 0, "0");
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        dialogs.ClearAsked();
        auto form = Show(1);
        form->ePrefix->setText(c.text);
        if (!c.refused.isEmpty())
            dialogs.AnswerButton(TDlgButton::OK);
        form->btnOK->click();
        QTest::qWait(0);
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(dialogs.Asked().isEmpty());
            EXPECT_EQ(form->result(), QDialog::Accepted);
            EXPECT_EQ((All()[{1, 9}].second), c.text);
            continue;
        }
        ASSERT_EQ(dialogs.Asked().size(), 1);
        EXPECT_TRUE(dialogs.Asked().at(0).text.contains(QLatin1Char('"') + c.refused + QLatin1Char('"')));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->ePrefix->text(), c.text);
        EXPECT_NE((All()[{1, 9}].second), c.text);
    }
    // Not connected: only field 1 is written, whatever the hidden text holds.
    auto form = Show(1);
    form->ePrefix->setText("x");
    form->cbVerbonden->setChecked(false);
    form->cbVerbondenClick();
    dialogs.ClearAsked();
    form->btnOK->click();
    EXPECT_TRUE(dialogs.Asked().isEmpty());
    EXPECT_EQ((All()[{1, 1}].first), 4);
}

// A screen reader toggles a box without a click; the dialog's rules follow the box all the same.
// Channels 2 and 3 start alike: the reader works on one, the mouse on the other, and both dialogs
// then show and store the same.
TEST_F(ComOptieTest, EachBoxToggledByAScreenReaderDoesWhatAClickDoes)
{
    struct Start {
        const char *name;
        int mode, device;
    };
    const Start starts[] = {{"calling out only", 1, 8}, {"calling out and in", 3, 11}, {"unconnected", 4, 0}};
    const char *const boxes[] = {"cbVerbonden", "cbUitbellen", "cbInbellen", "cbAcceptatie", "cbAlarm",
                                 "cbModem",     "chkToeter",   "cbTDK",      "cbIDK"};
    Open();
    int toggled = 0;
    for (const Start &start : starts) {
        for (const char *name : boxes) {
            SCOPED_TRACE(std::string(start.name) + ", " + name);
            for (int channel : {2, 3}) {
                site.SetOption(channel, 1, start.mode);
                site.SetOption(channel, 2, 2);
                site.SetOption(channel, 3, start.device);
                site.SetOption(channel, 4, 3);
            }
            dm->Database().checkForChanges();
            auto reader = Show(2);
            auto mouse = Show(3);
            auto *readerBox = reader->findChild<QCheckBox *>(name);
            auto *mouseBox = mouse->findChild<QCheckBox *>(name);
            ASSERT_TRUE(readerBox && mouseBox);
            ASSERT_EQ(ReaderActions::Shown(reader.get()), ReaderActions::Shown(mouse.get()));
            if (!readerBox->isEnabled())
                continue; // greyed: neither can change it
            ASSERT_TRUE(ReaderActions::Toggle(readerBox));
            mouseBox->click();
            ++toggled;
            EXPECT_EQ(readerBox->isChecked(), mouseBox->isChecked());
            EXPECT_EQ(ReaderActions::Shown(reader.get()), ReaderActions::Shown(mouse.get()));
            reader->btnOK->click();
            mouse->btnOK->click();
            const Rows rows = All();
            const auto stored = [&rows](int channel, int field) {
                const auto row = rows.find({channel, field});
                return row == rows.end() ? std::pair<int, QString>(-1, QStringLiteral("<none>")) : row->second;
            };
            for (int field = 1; field <= 10; ++field)
                EXPECT_EQ(stored(2, field), stored(3, field)) << "field " << field;
        }
    }
    EXPECT_GE(toggled, 12);
}

// The fault as a site met it: calling in ticked by a reader on a channel that only called out
// ticks the three call-in kinds beside TDK, as a click does.
TEST_F(ComOptieTest, CallingInTickedByAScreenReaderStoresTheCallInKinds)
{
    Put(3, 1, 1);
    Put(3, 3, 8);
    Open();
    auto form = Show(3);
    ASSERT_TRUE(ReaderActions::Toggle(form->cbInbellen));
    EXPECT_TRUE(form->cbAlarm->isEnabled());
    form->btnOK->click();
    EXPECT_EQ(All().at({3, 1}).first, 3);
    EXPECT_EQ(All().at({3, 3}).first, 15);
}

// OK on a channel whose rows another program deleted or changed since the dialog showed them, or
// while it holds the database: nothing of the channel is stored, the operator is told, no exception
// leaves the click, and the dialog stays open: with what is there now after another program's
// change, with the operator's own choices while the database was held. The next OK stores them.
TEST_F(ComOptieTest, OkOnAChannelAnotherProgramChangedOrHoldsStoresNothingAndIsTold)
{
    enum class Other { Deleted, Changed, Locked };
    struct Case {
        const char *what;
        Other other;
        int ringsShown; // afterwards
    } cases[] = {
        {"a row deleted", Other::Deleted, 0}, {"a row changed", Other::Changed, 9}, {"held", Other::Locked, 4}};
    Open();
    dm->Database().setBusyTimeout(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QStringLiteral("delete from Optie")));
        UsualChannel(3);
        UsualChannel(4);
        auto form = Show(3);
        ASSERT_EQ(form->spedRings->value(), 2);
        dialogs.ClearAsked();
        form->spedRings->setValue(4);
        form->chkToeter->click();
        std::unique_ptr<HeldWriteLock> lock;
        QSqlQuery other(site.Db().connection());
        switch (c.other) {
        case Other::Deleted:
            ASSERT_TRUE(other.exec(QStringLiteral("delete from Optie where OptieNummer = 3 and VeldNummer = 3")));
            break;
        case Other::Changed:
            ASSERT_TRUE(other.exec(
                QStringLiteral("update Optie set DataVeldNummeriek = 9 where OptieNummer = 3 and VeldNummer = 2")));
            break;
        case Other::Locked:
            lock = std::make_unique<HeldWriteLock>(site.DataDir());
            ASSERT_TRUE(lock->Held());
            break;
        }
        const Rows before = All();
        form->btnOK->click();
        lock.reset();
        EXPECT_EQ(All(), before) << "nothing of the channel was stored";
        ASSERT_EQ(dialogs.Asked().size(), 1);
        const QString told = dialogs.Asked()[0].text;
        const QString gone = dm->Taal().TaalTekst(TextNr::kRowGone);
        const QString changed = dm->Taal().TaalTekst(TextNr::kRowChanged);
        if (c.other == Other::Deleted)
            EXPECT_EQ(told, gone);
        else if (c.other == Other::Changed)
            EXPECT_EQ(told, changed);
        else
            EXPECT_TRUE(told != gone && told != changed) << told.toStdString();
        EXPECT_TRUE(form->isVisible()) << "the dialog stays open";
        if (c.other != Other::Deleted) {
            EXPECT_EQ(form->spedRings->value(), c.ringsShown);
        }
        EXPECT_EQ(form->chkToeter->isChecked(), c.other == Other::Locked) << "the operator's choice, or what is stored";
        // The next OK stores what the dialog shows, on this channel only.
        form->spedRings->setValue(5);
        form->btnOK->click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(All().at({3, 2}).first, 5);
        EXPECT_EQ(All().at({4, 2}).first, 2);
    }
}

} // namespace
