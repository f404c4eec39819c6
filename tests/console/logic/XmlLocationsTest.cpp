// The export and import of locations and alarms as a definitions file.
#include "XmlLocations.h"
#include "AlarmReport.h"
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "FileSizeLimit.h"
#include "InjectedFault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

using Lok = Tbl::Lokatie;
using Alm = Tbl::Alarm;

// A text with places to fill is the language file's Dutch one, so that what is told can be read;
// any other is its number.
QString Texts(int number)
{
    // Texts containing % are given in Dutch so tests can read the filled message. Others come back
    // as markers such as "T633", which the expected strings use.
    const QString dutch = TaalTekstZonderDatabase(number);
    return dutch.contains(QLatin1Char('%')) ? dutch : QStringLiteral("T%1").arg(number);
}

// The fixture has three locations, the third without alarms, and three alarms in service group 4.
// The ui callbacks record what the import confirms, asks, tells and logs, and they answer from the
// test's own values.
class XmlLocationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 4}, {Tbl::Servgrp::Naam, "Dienst"}});
        AddLocation(1, QStringLiteral("Gemaal Café"));
        AddLocation(2, QStringLiteral("Stuw €"));
        AddLocation(3, QStringLiteral("Zonder alarmen"));
        AddAlarm(1, 1, QStringLiteral("Pomp storing"));
        AddAlarm(1, 2, QStringLiteral("Hoog water"));
        AddAlarm(2, 5, QStringLiteral("Deur open"));
        // This is the warning before any change. confirmAnswer decides whether the import goes on.
        ui.confirm = [this](const QString &text) {
            confirms << text;
            return confirmAnswer;
        };
        // Answers are taken in order from the queue. Running out fails the test and answers No, so
        // the import still comes to an end.
        ui.ask = [this](const QString &text) {
            questions << text;
            if (answers.empty()) {
                ADD_FAILURE() << "asked more than the test answers: " << text.toStdString();
                return TKuvXmlAnswer::No;
            }
            const TKuvXmlAnswer a = answers.front();
            answers.pop_front();
            return a;
        };
        // told collects what the operator sees and logged collects the log. Tests compare the two
        // to keep the reader's English words out of told.
        ui.tell = [this](const QString &text) { told << text; };
        ui.log = [this](const QString &text) { logged << text; };
    }
    void AddLocation(int code, const QString &name)
    {
        site.Insert<Lok>(
            {{Lok::Lokatiecode, code}, {Lok::Naam, name}, {Lok::Adres, QStringLiteral("Dijk %1").arg(code)}});
    }
    void AddAlarm(int location, int code, const QString &name)
    {
        site.Insert<Alm>({{Alm::Lokatiecode, location},
                          {Alm::Alarmcode, code},
                          {Alm::Omschrijving, name},
                          {Alm::AlarmType, 3},
                          {Alm::Oproep, 5},
                          {Alm::ServicegroepNummer, 4}});
    }
    // Every location and alarm with every field, so that any change shows.
    QStringList Tables()
    {
        site.Db().checkForChanges();
        QStringList rows;
        TTableOf<Lok> l(&site.Db());
        l.open();
        for (l.first(); !l.eof(); l.next()) {
            QStringList values;
            for (int i = 0; i < l.fieldCount(); ++i)
                values << l.Untyped().field(i).asString();
            rows << values.join(QLatin1Char('|'));
        }
        TTableOf<Alm> a(&site.Db());
        a.open();
        for (a.first(); !a.eof(); a.next()) {
            QStringList values;
            for (int i = 0; i < a.fieldCount(); ++i)
                values << a.Untyped().field(i).asString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    // Bytes are written as they are, so a test controls the file's encoding exactly.
    QString File(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The default group is 4, the service group the fixture's alarms have.
    bool Import(const QString &file, int group = 4) { return TXmlLocations::Import(site.Db(), file, group, ui, Texts); }
    QString Name(int location)
    {
        site.Db().checkForChanges();
        TTableOf<Lok> l(&site.Db());
        l.open();
        return l.findKey({location}) ? l.fieldByName(Lok::Naam).asString() : QStringLiteral("(none)");
    }
    QString Description(int location, int alarm)
    {
        site.Db().checkForChanges();
        TTableOf<Alm> a(&site.Db());
        a.open();
        // The Alarm index keys on location and alarm code.
        a.setIndexName(Tbl::Alarm::Indexes::Alarm);
        return a.findKey({location, alarm}) ? a.fieldByName(Alm::Omschrijving).asString() : QStringLiteral("(none)");
    }

    ConsoleSite site;
    QTemporaryDir dir;
    TXmlImportUi ui;
    bool confirmAnswer = true;
    std::deque<TKuvXmlAnswer> answers;
    QStringList confirms, questions, told, logged;
};

TEST_F(XmlLocationsTest, ExportWritesEveryAlarmUnderItsLocationAndReimportChangesNothing)
{
    const QString file = dir.filePath(TXmlLocations::kDefaultFileName);
    QString error;
    ASSERT_TRUE(TXmlLocations::Export(site.Db(), file, &error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file declares ISO-8859-1. "é" fits and is written as the byte E9, while "€" falls
    // outside that set and is written as a character reference.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    EXPECT_TRUE(bytes.contains("<Location Code=\"1\" Name=\"Gemaal Caf\xE9\">")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<Location Code=\"2\" Name=\"Stuw &#8364;\">")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("Zonder alarmen")) << "a location without alarms is not written";
    EXPECT_LT(bytes.indexOf("Pomp storing"), bytes.indexOf("Hoog water"));
    EXPECT_LT(bytes.indexOf("Hoog water"), bytes.indexOf("Deur open"));

    // Reimporting the same names asks nothing and changes no field. The only thing shown is the
    // warning, texts 633 and 634 joined by a carriage return.
    const QStringList before = Tables();
    EXPECT_TRUE(Import(file));
    EXPECT_EQ(Tables(), before);
    EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(confirms, QStringList{QStringLiteral("T633\rT634")});
}

// A disk that fills up while the file is written: the export fails with the file's reason, the
// file the name held stays as it was, and no empty or half file is left, beside it or in its place.
TEST_F(XmlLocationsTest, AnExportThatCannotBeWrittenWholeLeavesTheNameAsItWas)
{
    // The 190 extra alarms (codes 10 to 199) make the file larger than the 4096-byte limit below.
    for (int code = 10; code < 200; ++code)
        AddAlarm(1, code, QStringLiteral("Alarm %1 met een lange omschrijving").arg(code));
    const QString older = File(QStringLiteral("vorige.xml"), "vorige export\n");
    const QString fresh = dir.filePath(QStringLiteral("nieuw.xml"));
    // The export runs once over an existing file and once to a new name. After each, only
    // vorige.xml is in the folder, so no temporary or partial file remains.
    for (const QString &file : {older, fresh}) {
        SCOPED_TRACE(file.toStdString());
        QString error;
        bool exported = true;
        {
            // The limit ends with its block, before the export that must succeed.
            FileSizeLimit full(4096);
            exported = TXmlLocations::Export(site.Db(), file, &error);
        }
        EXPECT_FALSE(exported);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("vorige.xml")});
    }
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("vorige export\n"));

    // With room on the disk the same export is whole.
    QString error;
    ASSERT_TRUE(TXmlLocations::Export(site.Db(), fresh, &error)) << error.toStdString();
    const TKuvXmlRead read = TKuvXml::ReadFile(fresh);
    ASSERT_TRUE(read.Ok()) << read.message.toStdString();
    // Location 1 has alarms 1 and 2 plus the 190 added, which gives 192.
    EXPECT_EQ(read.definitions.locations.at(0).alarms.size(), 192u);
}

// Location 7 and its alarm are new, and alarm 9 is new under location 1. Location 1's name in the
// file equals the stored "Gemaal Café", so nothing is asked. The new alarms take the group passed
// to Import, which is 6.
TEST_F(XmlLocationsTest, NewLocationsAndAlarmsGetTheirDefaults)
{
    const QString file = File(QStringLiteral("new.xml"), R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<KuvDefinitions>
  <Location Code="7" Name="Nieuw"><Alarm Code="3" Name="Druk"/></Location>
  <Location Code="1" Name="Gemaal Caf&#233;"><Alarm Code="9" Name="Nieuw alarm"/></Location>
</KuvDefinitions>)");
    EXPECT_TRUE(Import(file, 6));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(Name(7), QStringLiteral("Nieuw"));
    site.Db().checkForChanges();
    TTableOf<Alm> a(&site.Db());
    a.open();
    a.setIndexName(Tbl::Alarm::Indexes::Alarm);
    for (const auto &[location, code, name] :
         {std::tuple{7, 3, QStringLiteral("Druk")}, std::tuple{1, 9, QStringLiteral("Nieuw alarm")}}) {
        ASSERT_TRUE(a.findKey({location, code})) << location << "/" << code;
        EXPECT_EQ(a.fieldByName(Alm::Omschrijving).asString(), name);
        EXPECT_EQ(a.value(Alm::AlarmType).toInt(), 2);
        EXPECT_EQ(a.value(Alm::Operatormelding).toInt(), 2);
        EXPECT_EQ(a.value(Alm::LokaalAlarm).toInt(), 1);
        EXPECT_EQ(a.value(Alm::Oproep).toInt(), 1);
        EXPECT_EQ(a.value(Alm::status_tonen).toInt(), 1);
        EXPECT_EQ(a.value(Alm::status_rust).toInt(), 0);
        EXPECT_EQ(a.value(Alm::status_verwijder).toInt(), 0);
        EXPECT_EQ(a.value(Alm::rustmelding).toInt(), 0);
        EXPECT_EQ(a.value(Alm::AantalMensen).toInt(), 1);
        EXPECT_EQ(a.value(Alm::ServicegroepNummer).toInt(), 6);
        EXPECT_GT(a.value(Alm::AlarmSysNr).toInt(), 0);
    }
    // Importing into group 6 leaves FirstServiceGroup at 4.
    EXPECT_EQ(TKuvXmlImport::FirstServiceGroup(site.Db()), 4);
}

// A file that renames all three locations and all three alarms.
const QByteArray kRenames = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<KuvDefinitions>
  <Location Code="1" Name="L1 nieuw"><Alarm Code="1" Name="A1 nieuw"/><Alarm Code="2" Name="A2 nieuw"/></Location>
  <Location Code="2" Name="L2 nieuw"><Alarm Code="5" Name="A5 nieuw"/></Location>
  <Location Code="3" Name="L3 nieuw"/>
</KuvDefinitions>)";

// Questions come in file order: L1, A1, A2, L2, A5, L3. A to-all answer settles every later
// question, so the number asked equals the number of answers. That is one for either to-all at the
// start, six when each is answered alone, and two for No followed by Yes to all.
TEST_F(XmlLocationsTest, TheAnswersToAllHoldForTheRestAndAPlainAnswerEndsThem)
{
    using A = TKuvXmlAnswer;
    const struct {
        const char *what;
        std::vector<A> answers;
        QStringList names; // L1 A1 A2 L2 A5 L3 afterwards
    } cases[] = {
        {"Yes to all at the first",
         {A::YesToAll},
         {"L1 nieuw", "A1 nieuw", "A2 nieuw", "L2 nieuw", "A5 nieuw", "L3 nieuw"}},
        {"No to all at the first",
         {A::NoToAll},
         {"Gemaal Café", "Pomp storing", "Hoog water", "Stuw €", "Deur open", "Zonder alarmen"}},
        {"each on its own",
         {A::Yes, A::No, A::Yes, A::No, A::Yes, A::No},
         {"L1 nieuw", "Pomp storing", "A2 nieuw", "Stuw €", "A5 nieuw", "Zonder alarmen"}},
        {"No, then Yes to all",
         {A::No, A::YesToAll},
         {"Gemaal Café", "A1 nieuw", "A2 nieuw", "L2 nieuw", "A5 nieuw", "L3 nieuw"}},
    };
    const QString file = File(QStringLiteral("renames.xml"), kRenames);
    const QStringList original = Tables();
    for (const auto &c : cases) {
        // Back to the original names: through the import itself, with Yes to all.
        answers = {c.answers.begin(), c.answers.end()};
        questions.clear();
        EXPECT_TRUE(Import(file)) << c.what;
        EXPECT_TRUE(answers.empty()) << c.what << ": not every answer was asked for";
        EXPECT_EQ(questions.size(), qsizetype(c.answers.size())) << c.what;
        EXPECT_EQ(QStringList({Name(1), Description(1, 1), Description(1, 2), Name(2), Description(2, 5), Name(3)}),
                  c.names)
            << c.what;
        // Back to the original names, through the import itself.
        TKuvXmlDefinitions names;
        // The original names are written by TKuvXml::Write and imported with Yes to all. Location
        // 3 is listed with no alarms so that its name is restored too.
        names.locations.push_back({1,
                                   QStringLiteral("Gemaal Café"),
                                   {},
                                   {{1, QStringLiteral("Pomp storing"), {}}, {2, QStringLiteral("Hoog water"), {}}}});
        names.locations.push_back({2, QStringLiteral("Stuw €"), {}, {{5, QStringLiteral("Deur open"), {}}}});
        names.locations.push_back({3, QStringLiteral("Zonder alarmen"), {}, {}});
        answers = {A::YesToAll};
        EXPECT_TRUE(Import(File(QStringLiteral("orig.xml"), TKuvXml::Write(names))));
        // Answers and questions are cleared so the next case counts only its own questions.
        answers.clear();
        questions.clear();
        EXPECT_EQ(Tables(), original) << c.what << " (restored)";
    }
}

TEST_F(XmlLocationsTest, QuestionsNameTheStoredAndTheNewName)
{
    // One Yes covers the renamed location and the other covers its renamed alarm.
    answers = {TKuvXmlAnswer::Yes, TKuvXmlAnswer::Yes};
    const QString file = File(QStringLiteral("one.xml"), R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<KuvDefinitions><Location Code="2" Name="Stuw &#8364; 2"><Alarm Code="5" Name="Deur dicht"/></Location></KuvDefinitions>)");
    EXPECT_TRUE(Import(file));
    // The location question names the stored name, then the new one (T635, T636), and ends with
    // T634. The alarm question also names its location by the file's new name, under T638.
    EXPECT_EQ(questions,
              QStringList({QStringLiteral("T635 \"Stuw €\" T636 \"Stuw € 2\"\rT634"),
                           QStringLiteral("T637 \"Deur open\" T636 \"Deur dicht\"\r(T638: \"Stuw € 2\")\rT634")}));
    EXPECT_EQ(Name(2), QStringLiteral("Stuw € 2"));
    EXPECT_EQ(Description(2, 5), QStringLiteral("Deur dicht"));
}

TEST_F(XmlLocationsTest, AFileThatIsRefusedChangesNothing)
{
    // The file starts with a new location 8, so the unchanged tables show that an earlier part of
    // a refused file does not remain.
    const QByteArray addsFirst = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KuvDefinitions>\n"
                                 "<Location Code=\"8\" Name=\"Acht\"><Alarm Code=\"1\" Name=\"x\"/></Location>\n";
    // line is the line the message must name, or 0 when only the message count is checked. told,
    // when set, must match the message whole.
    const struct {
        const char *what;
        QByteArray bytes;
        QString told; // empty: only checked to name the line
        int line;
    } cases[] = {
        {"root in another case", "<?xml version=\"1.0\"?><kuvdefinitions/>", QStringLiteral("T639"), 0},
        {"not XML", "Geen XML, maar een notitie.",
         QStringLiteral("Het bestand is geen geldige XML (regel 1, kolom 1)."), 1},
        {"a bad code half way",
         addsFirst +
             "<Location Code=\"9\" Name=\"Negen\">\n<Alarm Code=\"x1\" Name=\"y\"/>"
             "</Location></KuvDefinitions>",
         QString(), 5},
        {"cut off half way", addsFirst + "<Location Code=\"9\" Name=\"Negen\">\n", QString(), 0},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE KuvDefinitions [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
         "<KuvDefinitions><Location Code=\"9\" Name=\"&e;\"/></KuvDefinitions>",
         QString(), 2},
    };
    const QStringList before = Tables();
    for (const auto &c : cases) {
        told.clear();
        EXPECT_FALSE(Import(File(QStringLiteral("bad.xml"), c.bytes))) << c.what;
        EXPECT_EQ(Tables(), before) << c.what;
        EXPECT_TRUE(questions.isEmpty()) << c.what;
        ASSERT_EQ(told.size(), 1) << c.what;
        if (!c.told.isEmpty()) {
            EXPECT_EQ(told.first(), c.told) << c.what;
        }
        if (c.line > 0) {
            EXPECT_TRUE(told.first().contains(QStringLiteral("(regel %1, kolom").arg(c.line)))
                << told.first().toStdString();
        }
    }

    told.clear();
    confirms.clear();
    // A missing file is told as T631 with its path, and this comes before the warning is shown.
    EXPECT_FALSE(Import(dir.filePath(QStringLiteral("missing.xml"))));
    EXPECT_EQ(told, QStringList{QStringLiteral("T631 ") + dir.filePath(QStringLiteral("missing.xml"))});
    // Every refusal is told in Dutch; the reader's own English words go to the log only.
    for (const QString &text : logged)
        EXPECT_FALSE(told.join(u'|').contains(text)) << text.toStdString();
    EXPECT_TRUE(confirms.isEmpty()) << "a missing file is told before the warning";

    // Answering No at the warning makes Import return false, tell nothing and change nothing.
    confirmAnswer = false;
    told.clear();
    EXPECT_FALSE(Import(File(QStringLiteral("renames.xml"), kRenames)));
    EXPECT_EQ(confirms.size(), 1);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(Tables(), before) << "No at the warning";
}

// The fault fails the insert of alarm 7 under location 1. The unchanged tables afterwards show
// that none of the file's other changes remained: location 8, its alarm, the rename of location 1,
// and alarm 6.
TEST_F(XmlLocationsTest, AWriteThatFailsHalfWayLeavesEverythingAsItWasAndNamesTheElement)
{
    const QString file = File(QStringLiteral("fails.xml"), R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<KuvDefinitions>
  <Location Code="8" Name="Acht"><Alarm Code="1" Name="Een"/></Location>
  <Location Code="1" Name="Gemaal hernoemd">
    <Alarm Code="6" Name="Zes"/>
    <Alarm Code="7" Name="Zeven"/>
  </Location>
</KuvDefinitions>)");
    const QStringList before = Tables();
    answers = {TKuvXmlAnswer::YesToAll};
    {
        InjectedFault fault(site.Db(), Alm::Table.FileName(), QStringLiteral("INSERT"),
                            QStringLiteral("NEW.Alarmcode = 7"));
        ASSERT_TRUE(fault.Armed());
        EXPECT_FALSE(Import(file));
        EXPECT_EQ(fault.Hits(), 1);
    }
    EXPECT_EQ(Tables(), before);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("T1136\rFout bij regel 6, kolom")))
        << told.first().toStdString();
    // The log keeps which change of the file failed.
    EXPECT_TRUE(logged.join(u'|').contains(QStringLiteral("alarm 7 of location 1"))) << logged.join(u'|').toStdString();

    // Once the fault is gone the same file goes in whole.
    told.clear();
    // The answers are loaded again because the failed import used up the Yes to all.
    answers = {TKuvXmlAnswer::YesToAll};
    EXPECT_TRUE(Import(file));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(Name(8), QStringLiteral("Acht"));
    EXPECT_EQ(Name(1), QStringLiteral("Gemaal hernoemd"));
    EXPECT_EQ(Description(1, 7), QStringLiteral("Zeven"));
}

TEST_F(XmlLocationsTest, ANameLongerThanTheFieldIsComparedAsItWouldBeStored)
{
    // The name has 45 characters, against a stored name of 40.
    const QString longName = QString(45, QLatin1Char('x'));
    const QString file = File(QStringLiteral("long.xml"),
                              QByteArray("<?xml version=\"1.0\"?><KuvDefinitions><Location Code=\"5\" Name=\"") +
                                  longName.toLatin1() + "\"/></KuvDefinitions>");
    EXPECT_TRUE(Import(file));
    EXPECT_EQ(Name(5), longName.left(40));
    // The second import compares the file's name, cut to 40, with the stored one, finds them
    // equal, and asks nothing.
    EXPECT_TRUE(Import(file));
    EXPECT_TRUE(questions.isEmpty()) << "the second import finds the same name";
}

} // namespace
