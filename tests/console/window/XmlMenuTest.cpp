// The main menu's export and import of locations and alarms: rights, dialogs and answers.
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "FileSizeLimit.h"
#include "XmlLocations.h"

#include <QAction>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace OperatorRights;

// Fixture with the usual operators plus Xml, who has the kImpLoc right; two locations with one
// alarm each, and a single service group.
class XmlMenuTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        AddOperator(QStringLiteral("Xml"), QString(), kImpLoc);
        // Service group 3 is the only one, so an imported alarm has to get it.
        site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 3}, {Tbl::Servgrp::Naam, "Storing"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 1}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 2}, {Tbl::Lokatie::Naam, "Stuw"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 1}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Pomp"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 2}, {Tbl::Alarm::Alarmcode, 4}, {Tbl::Alarm::Omschrijving, "Deur"}});
        Open();
    }
    QString Text(int number) { return dm->Taal().TaalTekst(number); }
    // Returns the stored name of the location, or an empty string when it is not there.
    // checkForChanges is called first so the writes the console made are seen.
    QString Name(int location)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Lokatie> t(&site.Db());
        t.open();
        return t.findKey({location}) ? t.fieldByName(Tbl::Lokatie::Naam).asString() : QString();
    }
    // Writes bytes to name in the XML folder, creating the folder first; the QFile closes when it
    // goes out of scope, so the whole file is on disk before the path is used.
    QString Written(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(dm->XmlFolder());
        const QString path = QDir(dm->XmlFolder()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(XmlMenuTest, TheEntriesNeedTheRightAndCheckItThemselves)
{
    // Wacht lacks kImpLoc, so all three entries are hidden and disabled.
    menu->NieuweOperator(QStringLiteral("Wacht"));
    for (const char *entry : {"mnOndLoc", "mnExpLoc", "mnImpLoc"}) {
        EXPECT_FALSE(menu->EntryVisible(QString::fromLatin1(entry))) << entry;
        EXPECT_FALSE(menu->Action(QString::fromLatin1(entry))->isEnabled()) << entry;
    }
    // The click handlers are called directly to check that they test the right themselves and ask
    // nothing.
    menu->mnExpLocClick();
    menu->mnImpLocClick();
    EXPECT_TRUE(dialogs.Asked().isEmpty()) << "without the right nothing is asked";

    menu->NieuweOperator(QStringLiteral("Xml"));
    for (const char *entry : {"mnOndLoc", "mnExpLoc", "mnImpLoc"}) {
        EXPECT_TRUE(menu->EntryVisible(QString::fromLatin1(entry))) << entry;
        EXPECT_TRUE(menu->Action(QString::fromLatin1(entry))->isEnabled()) << entry;
    }
}

TEST_F(XmlMenuTest, ExportOffersTheDefaultFileInTheXmlFolderAndWritesIt)
{
    menu->NieuweOperator(QStringLiteral("Xml"));
    const QString target = QDir(dm->XmlFolder()).filePath(QStringLiteral("uit.xml"));
    // The folder is removed so the export has to create it again.
    QDir(dm->XmlFolder()).removeRecursively();
    dialogs.AnswerFile(target);
    menu->Action(QStringLiteral("mnExpLoc"))->trigger();
    ASSERT_EQ(dialogs.Asked().size(), 1);
    const TDlgRequest &save = dialogs.Asked().first();
    EXPECT_EQ(save.kind, TDlgKind::SaveFile);
    EXPECT_EQ(save.title, Text(TXmlLocations::kTextExportTitle));
    // The save dialog is given the default file in the XML folder as its starting path.
    EXPECT_EQ(save.text, QDir(dm->XmlFolder()).filePath(QStringLiteral("Kuv Export Alarms.xml")));
    EXPECT_EQ(save.filter, Text(TXmlLocations::kTextFilter));
    EXPECT_TRUE(QDir(dm->XmlFolder()).exists()) << "the folder is made when missing";
    const TKuvXmlRead read = TKuvXml::ReadFile(target);
    ASSERT_TRUE(read.Ok()) << read.message.toStdString();
    ASSERT_EQ(read.definitions.locations.size(), 2u);
    // Locations are exported in code order, so index 1 is location 2, whose alarm is Deur.
    EXPECT_EQ(read.definitions.locations.at(1).alarms.at(0).name, QStringLiteral("Deur"));

    // Cancel writes nothing.
    dialogs.ClearAsked();
    QFile::remove(target);
    // An empty file answer is a cancel.
    dialogs.AnswerFile(QString());
    menu->mnExpLocClick();
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(XmlMenuTest, ImportAsksWithFourButtonsAndWritesWhatWasAnswered)
{
    menu->NieuweOperator(QStringLiteral("Xml"));
    // The file renames both locations and adds alarm 2 to location 1.
    const QString file = Written(QStringLiteral("in.xml"), R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<KuvDefinitions>
  <Location Code="1" Name="Gemaal Noord"><Alarm Code="2" Name="Nieuw"/></Location>
  <Location Code="2" Name="Stuw Zuid"/>
</KuvDefinitions>)");
    dialogs.AnswerFile(file);
    // Answers are used in the order asked: the file, then the warning, then the first location
    // whose name differs.
    dialogs.AnswerButton(TDlgButton::Yes); // the warning
    dialogs.AnswerButton(TDlgButton::NoToAll); // the first name that differs
    menu->Action(QStringLiteral("mnImpLoc"))->trigger();
    const QList<TDlgRequest> &asked = dialogs.Asked();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.at(0).kind, TDlgKind::OpenFile);
    EXPECT_EQ(asked.at(0).text, dm->XmlFolder());
    EXPECT_EQ(asked.at(0).filter, Text(628) + QStringLiteral(";;") + Text(629));
    EXPECT_EQ(asked.at(1).buttons, TDlgButtons::YesNo);
    EXPECT_EQ(asked.at(1).icon, TDlgIcon::Warning);
    EXPECT_EQ(asked.at(2).buttons, TDlgButtons::YesNoNoToAllYesToAll);
    EXPECT_EQ(asked.at(2).text,
              TXmlLocations::Question({false, 1, 0, "Gemaal", "Gemaal Noord", {}}, [this](int n) { return Text(n); }));
    EXPECT_EQ(Name(1), QStringLiteral("Gemaal"));
    // NoToAll covers the second location as well, which is why only three dialogs were asked.
    EXPECT_EQ(Name(2), QStringLiteral("Stuw")) << "No to all holds for the later location";
    // The new alarm is in, with the first service group.
    site.Db().checkForChanges();
    TTableOf<Tbl::Alarm> a(&site.Db());
    a.open();
    a.setIndexName(Tbl::Alarm::Indexes::Alarm);
    // The key is location 1, alarm 2: the alarm that the file added.
    ASSERT_TRUE(a.findKey({1, 2}));
    EXPECT_EQ(a.value(Tbl::Alarm::ServicegroepNummer).toInt(), 3);

    // Yes to all at the warning's follow-up renames both.
    dialogs.ClearAsked();
    dialogs.AnswerFile(file);
    dialogs.AnswerButton(TDlgButton::Yes);
    dialogs.AnswerButton(TDlgButton::YesToAll);
    menu->mnImpLocClick();
    // YesToAll at the first name that differs renames the second location without asking again, so
    // again only three dialogs are asked.
    EXPECT_EQ(dialogs.Asked().size(), 3);
    EXPECT_EQ(Name(1), QStringLiteral("Gemaal Noord"));
    EXPECT_EQ(Name(2), QStringLiteral("Stuw Zuid"));
}

TEST_F(XmlMenuTest, ARefusedFileIsToldAndLogged)
{
    menu->NieuweOperator(QStringLiteral("Xml"));
    // 100000 nested elements that are never closed, far past the 32 levels the reader accepts.
    QByteArray deep = "<?xml version=\"1.0\"?>\n<KuvDefinitions>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const QString file = Written(QStringLiteral("deep.xml"), deep);
    dialogs.AnswerFile(file);
    dialogs.AnswerButton(TDlgButton::Yes);
    menu->mnImpLocClick();
    // Open file, warning, then a single OK message box that tells why the file was refused.
    ASSERT_EQ(dialogs.Asked().size(), 3);
    EXPECT_EQ(dialogs.Asked().at(2).buttons, TDlgButtons::OK);
    // Told in Dutch with the place in the file; the reader's English words go to the log only.
    EXPECT_TRUE(dialogs.Asked().at(2).text.startsWith(
        QStringLiteral("Het bestand nest elementen dieper dan 32 niveaus (regel 2, kolom")))
        << dialogs.Asked().at(2).text.toStdString();
    QFile log(dm->ConsoleLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_TRUE(logged.contains("deep.xml"));
    EXPECT_TRUE(logged.contains("deeper than 32")) << logged.toStdString();
}

// An export that cannot write its file says that the export failed, which file, and why.
TEST_F(XmlMenuTest, AFailedExportNamesTheFileAndWhy)
{
    menu->NieuweOperator(QStringLiteral("Xml"));
    // The folder weg is never created, so writing into it must fail.
    const QString folder = QDir(dm->XmlFolder()).filePath(QStringLiteral("weg"));
    const QString target = QDir(folder).filePath(QStringLiteral("uit.xml"));
    dialogs.AnswerFile(target);
    menu->mnExpLocClick();
    // The save dialog, then the failure message.
    ASSERT_EQ(dialogs.Asked().size(), 2);
    EXPECT_EQ(
        dialogs.Asked().at(1).text.toStdString(),
        QStringLiteral("De export is mislukt: het bestand %1 kan niet worden geschreven.\nDe map %2 bestaat niet.")
            .arg(target, folder)
            .toStdString());
    EXPECT_EQ(dialogs.Asked().at(1).title, Text(TXmlLocations::kTextExportTitle));
    EXPECT_FALSE(QFile::exists(target));
}

// A disk that fills up while the file is written: told as a failed export of that file, logged,
// and the file that was there stays as it was, with nothing half written beside it.
TEST_F(XmlMenuTest, AnExportOnAFullDiskIsToldAndLeavesTheOlderFileAsItWas)
{
    // 190 alarms with long descriptions make the export larger than the 4096-byte limit used
    // below.
    for (int code = 10; code < 200; ++code)
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 1},
             {Tbl::Alarm::Alarmcode, code},
             {Tbl::Alarm::Omschrijving, QStringLiteral("Alarm %1 met een lange omschrijving").arg(code)}});
    menu->NieuweOperator(QStringLiteral("Xml"));
    const QString target = Written(QStringLiteral("uit.xml"), "vorige export\n");
    dialogs.AnswerFile(target);
    {
        // The size limit exists only inside this block, so it applies to the export and is gone
        // again before the file and the log are read.
        FileSizeLimit full(4096);
        menu->mnExpLocClick();
    }
    ASSERT_EQ(dialogs.Asked().size(), 2);
    EXPECT_EQ(dialogs.Asked().at(1).text.toStdString(), dm->Taal().ExportFailed(target).toStdString());
    EXPECT_EQ(dialogs.Asked().at(1).icon, TDlgIcon::Error);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("vorige export\n"));
    // Only the earlier file is in the folder, so no partly written file was left beside it.
    EXPECT_EQ(QDir(dm->XmlFolder()).entryList(QDir::Files), QStringList{QStringLiteral("uit.xml")});
    QFile log(dm->ConsoleLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("XML export to " + target.toUtf8()));
}

} // namespace
