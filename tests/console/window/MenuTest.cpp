// The main window: entries by rights, the caption, help and the idle logout.
#include "ConsoleForms.h"
#include "FakeClock.h"
#include "IdleClosable.h"
#include "InstLok.h"
#include "dialogs/StandardTexts.h"
#include "operator.h"
#include "prev2_32.h"
#include "report/QRPreview.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace OperatorRights;

const QStringList kRightsEntries{"mnLogboek",    "mnOnderhoud", "mnOndLoc",     "mntmAlarm",        "mntMap",
                                 "mnInstellen",  "mnLokaties",  "mnOutputs",    "mnServicegroepen", "mnDienstrooster",
                                 "Email1",       "mnOperators", "mnOpties",     "sbtLogboek",       "sbtDienstr",
                                 "spdbtnStatus", "spdbtnMap",   "spdbtnSwitch", "mnExport"};

class MenuTest : public ::testing::Test, public ConsoleForms { };

TEST_F(MenuTest, EveryEntryFollowsTheRightsMask)
{
    struct Case {
        quint32 mask;
        QStringList visible;
    } cases[] = {
        {0, {}},
        {kLokaties, {"mnInstellen", "mnLokaties", "mnOutputs", "spdbtnSwitch"}},
        // E-mail alone shows its entry, but the submenu it sits in stays hidden.
        {kMail, {"Email1"}},
        {kImpLoc, {"mnOndLoc"}},
        {kLogboek, {"mnLogboek", "mnOnderhoud", "sbtLogboek"}},
        {kToonStat | kToonPlattegr, {"mntmAlarm", "mntMap", "spdbtnStatus", "spdbtnMap"}},
        {kOperators, {"mnInstellen", "mnOperators"}},
        {kServicegroepen | kDienstrooster,
         {"mnInstellen", "mnServicegroepen", "mnDienstrooster", "sbtDienstr", "mnExport"}},
        {kOpties | kExporteren | kAfsluiten, {"mnInstellen", "mnOpties", "mnExport"}},
    };
    for (const Case &c : cases)
        AddOperator(QStringLiteral("op%1").arg(c.mask), QString(), c.mask);
    Open();
    for (const Case &c : cases) {
        menu->NieuweOperator(QStringLiteral("op%1").arg(c.mask));
        ASSERT_EQ(menu->Rights(), c.mask);
        for (const QString &entry : kRightsEntries)
            EXPECT_EQ(menu->EntryVisible(entry), c.visible.contains(entry))
                << entry.toStdString() << " with rights " << std::hex << c.mask;
        for (const char *always :
             {"mnBestand", "mnAfsluiten", "mnHelp", "Contents", "About1", "sbtOperator", "sbtClose"})
            EXPECT_TRUE(menu->EntryVisible(QString::fromLatin1(always))) << always;
    }
}

// A screen reader or a shortcut reaches a hidden entry as well: what is hidden is disabled.
TEST_F(MenuTest, EveryEntryHiddenByRightsIsDisabledToo)
{
    AddUsualOperators();
    Open();
    for (const QString &name : {QStringLiteral("--"), QStringLiteral("Wacht")}) {
        menu->NieuweOperator(name);
        int hidden = 0;
        for (const QString &entry : kRightsEntries) {
            if (menu->EntryVisible(entry))
                continue;
            ++hidden;
            const bool enabled =
                menu->Action(entry) ? menu->Action(entry)->isEnabled() : menu->Button(entry)->isEnabled();
            EXPECT_FALSE(enabled) << entry.toStdString() << " for " << name.toStdString();
        }
        EXPECT_GT(hidden, 10) << name.toStdString();
    }
    // Given back with the rights, an entry whose form exists opens again.
    menu->NieuweOperator(QStringLiteral("Beheer"));
    for (const char *entry :
         {"mntmAlarm", "mnLokaties", "mnDienstrooster", "sbtDienstr", "spdbtnStatus", "mnOutputs", "spdbtnSwitch"})
        EXPECT_TRUE(menu->EntryVisible(QString::fromLatin1(entry)) &&
                    (menu->Action(QString::fromLatin1(entry)) ? menu->Action(QString::fromLatin1(entry))->isEnabled()
                                                              : menu->Button(QString::fromLatin1(entry))->isEnabled()))
            << entry;
}

// Each opener checks the operator's right itself, whatever reached it (a hidden button through the
// accessibility bus, a stale shortcut): without the right no form opens.
TEST_F(MenuTest, EachFormOpensOnlyForAnOperatorWithItsRight)
{
    AddUsualOperators();
    site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, QStringLiteral("Storing")}});
    site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 1}, {Tbl::Servman::Naam, QStringLiteral("Man")}});
    site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 1},
                               {Tbl::Servkrs::ServicermanNummer, 1},
                               {Tbl::Servkrs::PlaatsInGroep, 1}});
    Open();
    struct Case {
        const char *form;
        void (TfrmMenu::*open)();
    } cases[] = {
        {"TfrmInstOperator", &TfrmMenu::OpenOperators}, {"TfrmDienst", &TfrmMenu::OpenDienstrooster},
        {"TfrmInstLokaties", &TfrmMenu::OpenLokaties},  {"TfrmInstServiceGroep", &TfrmMenu::OpenServicegroepen},
        {"TfrmStatAlarm", &TfrmMenu::OpenStatusLijst},  {"TfrmInstOutputs", &TfrmMenu::OpenOutputs},
        {"TfrmmOutputs", &TfrmMenu::OpenSchakelen},     {"TfrmLogboek", &TfrmMenu::OpenLogboek},
        {"TfrmOnderhoud", &TfrmMenu::OpenOnderhoud},    {"TfrmSettingsExport", &TfrmMenu::OpenSettingsExport},
    };
    const auto opened = [this] {
        QStringList forms;
        for (const TDlgRequest &q : dialogs.Asked())
            if (q.kind == TDlgKind::Modal)
                forms << q.text;
        return forms;
    };
    // Rights that lie next to those of other forms: the logbook alone opens no account form.
    AddOperator(QStringLiteral("Lezer"), QString(), kLogboek);
    for (const QString &name :
         {QStringLiteral("--"), QStringLiteral("Wacht"), QStringLiteral("Lezer"), QStringLiteral("Beheer")}) {
        menu->NieuweOperator(name);
        for (const Case &c : cases) {
            dialogs.ClearAsked();
            (menu.get()->*c.open)();
            const QLatin1String form(c.form);
            const bool allowed = name == QLatin1String("Beheer") ||
                (name == QLatin1String("Wacht") && form == QLatin1String("TfrmStatAlarm")) ||
                (name == QLatin1String("Lezer") &&
                 (form == QLatin1String("TfrmLogboek") || form == QLatin1String("TfrmOnderhoud")));
            EXPECT_EQ(opened(), allowed ? QStringList{QString::fromLatin1(c.form)} : QStringList())
                << c.form << " for " << name.toStdString();
        }
    }
}

// Every opener runs its form the one way: while the form shows, the idle logout can reach it in the
// form's own place (the floor plans in none); once it has closed, no place holds it any longer.
TEST_F(MenuTest, EveryOpenerKeepsItsFormForTheIdleLogoutOnlyWhileItShows)
{
    AddUsualOperators();
    site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, QStringLiteral("Storing")}});
    site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 1}, {Tbl::Servman::Naam, QStringLiteral("Man")}});
    site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 1},
                               {Tbl::Servkrs::ServicermanNummer, 1},
                               {Tbl::Servkrs::PlaatsInGroep, 1}});
    Open();
    menu->NieuweOperator(QStringLiteral("Beheer"));
    constexpr int kNone = -1;
    struct Case {
        const char *form;
        void (TfrmMenu::*open)();
        int place;
    } cases[] = {
        {"TfrmInstOperator", &TfrmMenu::OpenOperators, TfrmMenu::kOperators},
        {"TfrmDienst", &TfrmMenu::OpenDienstrooster, TfrmMenu::kDienstrooster},
        {"TfrmInstLokaties", &TfrmMenu::OpenLokaties, TfrmMenu::kLokaties},
        {"TfrmInstServiceGroep", &TfrmMenu::OpenServicegroepen, TfrmMenu::kServicegroepen},
        {"TfrmStatAlarm", &TfrmMenu::OpenStatusLijst, TfrmMenu::kStatusLijst},
        {"TfrmInstOutputs", &TfrmMenu::OpenOutputs, TfrmMenu::kOutputs},
        {"TfrmmOutputs", &TfrmMenu::OpenSchakelen, TfrmMenu::kSchakelen},
        {"TfrmLogboek", &TfrmMenu::OpenLogboek, TfrmMenu::kLogboek},
        {"TfrmOnderhoud", &TfrmMenu::OpenOnderhoud, TfrmMenu::kOnderhoud},
        {"TfrmSettingsExport", &TfrmMenu::OpenSettingsExport, TfrmMenu::kExport},
        {"TAboutBox", &TfrmMenu::OpenAbout, TfrmMenu::kAbout},
        {"TfrmMailReport", &TfrmMenu::OpenEmail, TfrmMenu::kEmail},
        {"TfrmLan", &TfrmMenu::OpenNudam, TfrmMenu::kNudam},
        {"TfrmOpties", &TfrmMenu::OpenOpties, TfrmMenu::kOpties},
        {"TfrmStatMap", &TfrmMenu::OpenPlattegrond, kNone},
    };
    const auto places = [this](const QWidget *form) {
        QList<int> held;
        for (int place = 0; place < TfrmMenu::kIdleFormCount; ++place)
            if (form && menu->IdleForm(TfrmMenu::TIdleForm(place)) == form)
                held << place;
        return held;
    };
    for (const Case &c : cases) {
        QString shown;
        QList<int> heldWhileShown{-2};
        dialogs.AnswerDialog([&](QDialog *form) {
            shown = QString::fromLatin1(form->metaObject()->className());
            heldWhileShown = places(form);
            return int(QDialog::Rejected);
        });
        (menu.get()->*c.open)();
        EXPECT_EQ(shown, QString::fromLatin1(c.form));
        EXPECT_EQ(heldWhileShown, c.place == kNone ? QList<int>{} : QList<int>{c.place}) << c.form;
        for (int place = 0; place < TfrmMenu::kIdleFormCount; ++place)
            EXPECT_EQ(menu->IdleForm(TfrmMenu::TIdleForm(place)), nullptr) << c.form << " " << place;
    }
}

TEST_F(MenuTest, AnUnknownNameKeepsThePreviousRights)
{
    AddOperator(QStringLiteral("Anna"), QString(), kLogboek);
    Open();
    menu->NieuweOperator(QStringLiteral("anna"));
    menu->NieuweOperator(QStringLiteral("Nobody"));
    EXPECT_EQ(menu->Rights(), kLogboek);
    EXPECT_EQ(menu->windowTitle(), QStringLiteral("anna - KUV-bedien"));
}

TEST_F(MenuTest, TheNudamButtonShowsOnlyWhenModulesExistedAtStart)
{
    Open();
    EXPECT_FALSE(menu->EntryVisible(QStringLiteral("sbtNudam")));
    menu.reset();
    site.Insert<Tbl::ND_Mod>({{Tbl::ND_Mod::Locationcode, 1}, {Tbl::ND_Mod::Address, 2}});
    Open();
    EXPECT_TRUE(menu->EntryVisible(QStringLiteral("sbtNudam")));
}

TEST_F(MenuTest, HelpWithoutItsDocumentSaysInDutchWhichFileIsMissing)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    Open();
    menu->SetHelpFolder(empty.path());
    menu->Help();
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(
        dialogs.Asked().at(0).text,
        QStringLiteral("Het helpbestand %1 ontbreekt.").arg(QDir(empty.path()).filePath(QStringLiteral("Kuv5.pdf"))));
    EXPECT_EQ(dialogs.Asked().at(0).title, QStringLiteral("Help"));
}

// The build lays the help documents out in the program folder; F1 opens the one of the console's
// language, a PDF that holds the site's set-up.
TEST_F(MenuTest, HelpOpensTheDocumentOfTheConsolesLanguage)
{
    for (const auto &[english, name] : {std::pair{0, "Kuv5.pdf"}, std::pair{1, "Kuv5_en.pdf"}}) {
        menu.reset();
        dm.reset();
        site.SetOption(18, 1, english);
        Open();
        dialogs.ClearAsked();
        menu->Help();
        ASSERT_EQ(dialogs.Asked().size(), 1) << name;
        EXPECT_EQ(dialogs.Asked().at(0).kind, TDlgKind::OpenUrl);
        const QString file = QUrl(dialogs.Asked().at(0).text).toLocalFile();
        EXPECT_EQ(file, QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name)));
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_TRUE(pdf.read(5) == "%PDF-") << name;
        EXPECT_GT(pdf.size(), 4000) << name;
    }
    UseStandardTexts(true); // the other tests' language
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
}

// The first print of a freshly started console already opens the console's own preview, and the
// registration ends with the main window, which the preview looks at the data module through.
TEST_F(MenuTest, TheFirstPreviewOfAFreshConsoleIsTheConsolesOwn)
{
    AddUsualOperators();
    site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 1}, {Tbl::Lokatie::Naam, QStringLiteral("Gemaal")}});
    site.Insert<Tbl::Alarm>(
        {{Tbl::Alarm::Lokatiecode, 1}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, QStringLiteral("Pomp")}});
    Open();
    menu->NieuweOperator(QStringLiteral("Beheer"));
    QString preview;
    dialogs.AnswerDialog([&](QDialog *form) {
        auto *locations = qobject_cast<TfrmInstLokaties *>(form);
        if (!locations)
            return int(QDialog::Rejected);
        dialogs.AnswerDialog([&](QDialog *shown) {
            preview = QString::fromLatin1(shown->metaObject()->className());
            return int(QDialog::Rejected);
        });
        locations->btnPrintLok->click();
        return int(QDialog::Accepted);
    });
    menu->OpenLokaties();
    EXPECT_EQ(preview, QStringLiteral("TfrmQRPreview"));
    menu.reset();
    EXPECT_FALSE(PreviewRegistered());
}

class IdleMenuTest : public MenuTest {
protected:
    void OpenWithIdle(int on, int minutes)
    {
        site.SetOption(25, 1, on);
        site.SetOption(25, 2, minutes);
        Open();
    }
    FakeClock clock;
};

TEST_F(IdleMenuTest, InTheBackgroundTheLoginComesAfterTheLimit)
{
    OpenWithIdle(1, 5);
    ASSERT_TRUE(menu->IdleLogoutEnabled());
    ASSERT_EQ(menu->IdleLimit(), 300u);
    menu->ApplicationDeactivated();
    clock.advanceSeconds(300);
    menu->LogoutCheckTimerTimer();
    EXPECT_FALSE(menu->LoginPending());
    clock.advanceSeconds(1);
    menu->LogoutCheckTimerTimer();
    EXPECT_TRUE(menu->LoginPending());
}

TEST_F(IdleMenuTest, InputKeepsTheOperatorIn)
{
    OpenWithIdle(1, 1);
    menu->ApplicationActivated();
    for (int i = 0; i < 5; ++i) {
        clock.advanceSeconds(50);
        menu->NoteUserInput();
        menu->LogoutCheckTimerTimer();
    }
    EXPECT_FALSE(menu->LoginPending());
}

TEST_F(IdleMenuTest, AZeroOrMissingLimitIsOffNotOneSecond)
{
    struct Case {
        int on, minutes;
    } cases[] = {{1, 0}, {0, 5}, {1, -3}};
    for (const Case &c : cases) {
        site.SetOption(25, 1, c.on);
        site.SetOption(25, 2, c.minutes);
        Open();
        menu->ApplicationDeactivated();
        clock.advanceSeconds(5);
        menu->LogoutCheckTimerTimer();
        EXPECT_FALSE(menu->LoginPending()) << c.on << " " << c.minutes;
        menu.reset();
        dm.reset();
    }
}

TEST_F(IdleMenuTest, LimitsAreClampedToNineHundredNinetyNineMinutes)
{
    OpenWithIdle(1, 5000);
    EXPECT_EQ(menu->IdleLimit(), 999u * 60u);
}

class TRefusingForm : public QDialog, public TIdleClosable {
public:
    bool refuse = true;
    int asked = 0;
    bool CloseForIdleLogout() override
    {
        ++asked;
        if (!refuse)
            close();
        return !refuse;
    }
};

TEST_F(IdleMenuTest, AFormThatRefusesKeepsTheLoginAwayAndIsAskedAgain)
{
    OpenWithIdle(1, 1);
    TRefusingForm roster, status;
    menu->RegisterIdleForm(TfrmMenu::kDienstrooster, &roster);
    menu->RegisterIdleForm(TfrmMenu::kStatusLijst, &status);
    status.refuse = false;
    menu->ApplicationDeactivated();
    clock.advanceSeconds(61);
    menu->LogoutCheckTimerTimer();
    menu->LogoutCheckTimerTimer();
    EXPECT_FALSE(menu->LoginPending());
    EXPECT_EQ(roster.asked, 2);
    EXPECT_EQ(status.asked, 2); // asked even though an earlier one refused
    roster.refuse = false;
    menu->LogoutCheckTimerTimer();
    EXPECT_TRUE(menu->LoginPending());
}

TEST_F(IdleMenuTest, TheLoginAfterAnIdleLogoutIsShownOnce)
{
    OpenWithIdle(1, 1);
    int shown = 0;
    dialogs.AnswerDialog([&](QDialog *d) {
        ++shown;
        // While the login is open the check keeps running; it must not open a second one.
        clock.advanceSeconds(120);
        menu->LogoutCheckTimerTimer();
        menu->DoOperatorTimer();
        return d->result();
    });
    AddOperator(QStringLiteral("Admin"), QStringLiteral("x"), kAll);
    menu->ApplicationDeactivated();
    clock.advanceSeconds(61);
    menu->LogoutCheckTimerTimer();
    ASSERT_TRUE(menu->DoOperator->isActive());
    menu->DoOperatorTimer();
    EXPECT_EQ(shown, 1);
}

} // namespace
