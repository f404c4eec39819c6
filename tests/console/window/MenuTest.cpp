// The main window: entries by rights, the caption, help and the idle logout.
#include "ConsoleForms.h"
#include "FakeClock.h"
#include "HeldWriteLock.h"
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
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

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

namespace {

class MenuFailureTest : public MenuTest {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        site.Insert<Tbl::Servgrp>(
            {{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, QStringLiteral("Storing")}});
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 1}, {Tbl::Servman::Naam, QStringLiteral("Man")}});
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 1},
                                   {Tbl::Servkrs::ServicermanNummer, 1},
                                   {Tbl::Servkrs::PlaatsInGroep, 1}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 5}, {Tbl::Lokatie::Naam, QStringLiteral("Gemaal")}});
        Open();
        menu->NieuweOperator(QStringLiteral("Beheer"));
    }
    QStringList Shown() const
    {
        QStringList forms;
        for (const TDlgRequest &q : dialogs.Asked())
            if (q.kind == TDlgKind::Modal)
                forms << q.text;
        return forms;
    }
    // An alarm's description, a group's name as stored; empty when there is none.
    QString Alarm(int code)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.open();
        return t.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {5, code})
            ? t.value(Tbl::Alarm::Omschrijving).toString()
            : QString();
    }
    QString Group(int number)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Servgrp> t(&site.Db());
        t.open();
        return t.findKey({number}) ? t.value(Tbl::Servgrp::Naam).toString() : QString();
    }
    QStringList Told() const
    {
        QStringList texts;
        for (const TDlgRequest &q : dialogs.Asked())
            if (q.kind == TDlgKind::Message)
                texts << q.text;
        return texts;
    }
};

// The openers, as MenuTest lists them.
struct TOpener {
    const char *form;
    void (TfrmMenu::*open)();
};
const TOpener kOpeners[] = {
    {"TfrmInstOperator", &TfrmMenu::OpenOperators},
    {"TfrmDienst", &TfrmMenu::OpenDienstrooster},
    {"TfrmInstLokaties", &TfrmMenu::OpenLokaties},
    {"TfrmInstServiceGroep", &TfrmMenu::OpenServicegroepen},
    {"TfrmStatAlarm", &TfrmMenu::OpenStatusLijst},
    {"TfrmInstOutputs", &TfrmMenu::OpenOutputs},
    {"TfrmmOutputs", &TfrmMenu::OpenSchakelen},
    {"TfrmLogboek", &TfrmMenu::OpenLogboek},
    {"TfrmOnderhoud", &TfrmMenu::OpenOnderhoud},
    {"TfrmSettingsExport", &TfrmMenu::OpenSettingsExport},
    {"TAboutBox", &TfrmMenu::OpenAbout},
    {"TfrmMailReport", &TfrmMenu::OpenEmail},
    {"TfrmLan", &TfrmMenu::OpenNudam},
    {"TfrmOpties", &TfrmMenu::OpenOpties},
    {"TfrmStatMap", &TfrmMenu::OpenPlattegrond},
};

// A form that cannot read its tables when it is made is told in the console's language and not shown;
// no place of the idle logout keeps it, and the console opens the next form as before.
TEST_F(MenuFailureTest, AFormThatCannotReadItsTablesIsToldAndNotShown)
{
    ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QStringLiteral("alter table Servkrs rename to ServkrsWeg")));
    dm->Database().checkForChanges();
    EXPECT_NO_THROW(menu->OpenDienstrooster());
    EXPECT_EQ(Shown(), QStringList());
    ASSERT_EQ(Told().size(), 1);
    EXPECT_TRUE(Told().at(0).contains(QStringLiteral("Servkrs"))) << Told().at(0).toStdString();
    for (int place = 0; place < TfrmMenu::kIdleFormCount; ++place)
        EXPECT_EQ(menu->IdleForm(TfrmMenu::TIdleForm(place)), nullptr) << place;
    dialogs.ClearAsked();
    menu->OpenStatusLijst();
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("TfrmStatAlarm")});
}

// Another program holds the database past the wait: whatever a form's making, filling or ending
// cannot store is told, never thrown out of the opener, and every form still opens or says why.
TEST_F(MenuFailureTest, UnderAHeldDatabaseEveryOpenerShowsItsFormOrSaysWhy)
{
    dm->Database().setBusyTimeout(0);
    HeldWriteLock other(site.DataDir());
    ASSERT_TRUE(other.Held());
    const QString held = dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString()));
    for (const TOpener &c : kOpeners) {
        dialogs.ClearAsked();
        EXPECT_NO_THROW((menu.get()->*c.open)()) << c.form;
        const bool shown = Shown() == QStringList{QString::fromLatin1(c.form)};
        EXPECT_TRUE(shown || Told().contains(held)) << c.form;
        for (int place = 0; place < TfrmMenu::kIdleFormCount; ++place)
            EXPECT_EQ(menu->IdleForm(TfrmMenu::TIdleForm(place)), nullptr) << c.form << " " << place;
    }
}

// A configuration form may leave a row half stored (an alarm without its description, a group without
// its name): once the form has closed, the repair completes them. Other forms leave the tables alone.
TEST_F(MenuFailureTest, TheRepairFollowsEachConfigurationFormWhenItCloses)
{
    const struct {
        const char *form;
        void (TfrmMenu::*open)();
        bool repairs;
        bool group; // the groups form keeps the groups' rows itself while it is open
    } cases[] = {
        {"locations", &TfrmMenu::OpenLokaties, true, true},
        {"outputs", &TfrmMenu::OpenOutputs, true, true},
        {"service groups", &TfrmMenu::OpenServicegroepen, true, false},
        {"roster", &TfrmMenu::OpenDienstrooster, true, true},
        {"status list", &TfrmMenu::OpenStatusLijst, false, true},
    };
    int code = 10;
    for (const auto &c : cases) {
        ++code;
        dialogs.AnswerDialog([&](QDialog *) {
            // What the form left when the operator closed it.
            site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 5}, {Tbl::Alarm::Alarmcode, code}});
            if (c.group)
                site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, code}});
            return int(QDialog::Rejected);
        });
        (menu.get()->*c.open)();
        EXPECT_EQ(Alarm(code), c.repairs ? dm->Taal().TaalTekst(169) + QStringLiteral(" %1").arg(code) : QString())
            << c.form;
        if (c.group) {
            EXPECT_EQ(Group(code), c.repairs ? dm->Taal().TaalTekst(68) + QStringLiteral(" %1").arg(code) : QString())
                << c.form;
        }
    }
}

// The repair cannot store while another program holds the database: it is logged, the console runs
// on, and the next configuration form's repair completes the rows.
TEST_F(MenuFailureTest, ARepairThatCannotStoreIsLoggedAndDoneAfterTheNextForm)
{
    dm->Database().setBusyTimeout(0);
    std::optional<HeldWriteLock> other;
    dialogs.AnswerDialog([&](QDialog *) {
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 5}, {Tbl::Alarm::Alarmcode, 20}});
        other.emplace(site.DataDir());
        return int(QDialog::Rejected);
    });
    EXPECT_NO_THROW(menu->OpenLokaties());
    ASSERT_TRUE(other && other->Held());
    EXPECT_EQ(Alarm(20), QString());
    QFile log(dm->ConsoleLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Database check after frmInstLokaties"));
    other.reset();
    menu->OpenServicegroepen();
    EXPECT_EQ(Alarm(20), dm->Taal().TaalTekst(169) + QStringLiteral(" 20"));
}

TEST_F(MenuFailureTest, TheRosterWithoutMembershipsSaysSoAndOpensNothing)
{
    ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QStringLiteral("delete from Servkrs")));
    dm->Database().checkForChanges();
    menu->OpenDienstrooster();
    EXPECT_EQ(Shown(), QStringList());
    EXPECT_EQ(Told(), QStringList{dm->Taal().TaalTekst(186) + QLatin1Char('\r') + dm->Taal().TaalTekst(187)});
}

} // namespace

namespace {

// An idle form that cannot close while the database is held by another program.
class TFailingForm : public QDialog, public TIdleClosable {
public:
    bool fail = true;
    int asked = 0;
    bool CloseForIdleLogout() override
    {
        ++asked;
        if (fail)
            throw EDBEngineError(DbErr::locked, QStringLiteral("database is locked"), QStringLiteral("Alarm"));
        close();
        return true;
    }
};

// A timer that fails at every tick while the database is held tells the operator once, not with a
// box a second; the other forms are still asked, no login comes while a form could not close, and a
// tick that runs through ends the episode, so the next one is told again.
TEST_F(IdleMenuTest, ATimerThatKeepsFailingIsToldOnceWhileItLasts)
{
    OpenWithIdle(1, 1);
    TFailingForm failing;
    TRefusingForm other;
    other.refuse = false;
    menu->RegisterIdleForm(TfrmMenu::kLogboek, &failing);
    menu->RegisterIdleForm(TfrmMenu::kStatusLijst, &other);
    menu->ApplicationDeactivated();
    clock.advanceSeconds(61);
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_NO_THROW(menu->LogoutCheckTimerTimer());
    const QString held = dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString()));
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().at(0).text, held);
    EXPECT_EQ(failing.asked, 3);
    EXPECT_EQ(other.asked, 3);
    EXPECT_FALSE(menu->LoginPending());
    failing.fail = false;
    menu->LogoutCheckTimerTimer();
    EXPECT_TRUE(menu->LoginPending());
    EXPECT_EQ(dialogs.Asked().size(), 1);
    // A new episode.
    menu->DoOperator->stop();
    failing.fail = true;
    menu->LogoutCheckTimerTimer();
    menu->LogoutCheckTimerTimer();
    EXPECT_EQ(dialogs.Asked().size(), 2);
}

} // namespace
