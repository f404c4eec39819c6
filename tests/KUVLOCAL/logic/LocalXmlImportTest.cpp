// KuvLocal's import of locations and alarms: its codes, questions, defaults and folder, on the
// shared reader and import.
#include "LocalXmlImport.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

using Lok = Tbl::Lokatie;
using Alm = Tbl::Alarm;

// Seeds service groups 2 "Zuid" and 5 "Noord", locations 1 and 2, and alarms (1,1) "Pomp" of type
// 3 and (2,4) "Deur". The ui callbacks record every text the import shows, so each test can check
// the exact wording and count.
class LocalXmlImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InsertRow<Tbl::Servgrp>(db.Db(), {{Tbl::Servgrp::ServiceGroepNummer, 2}, {Tbl::Servgrp::Naam, "Zuid"}});
        InsertRow<Tbl::Servgrp>(db.Db(), {{Tbl::Servgrp::ServiceGroepNummer, 5}, {Tbl::Servgrp::Naam, "Noord"}});
        InsertRow<Lok>(db.Db(), {{Lok::Lokatiecode, 1}, {Lok::Naam, "Gemaal"}});
        InsertRow<Lok>(db.Db(), {{Lok::Lokatiecode, 2}, {Lok::Naam, "Stuw"}});
        InsertRow<Alm>(db.Db(),
                       {{Alm::Lokatiecode, 1}, {Alm::Alarmcode, 1}, {Alm::Omschrijving, "Pomp"}, {Alm::AlarmType, 3}});
        InsertRow<Alm>(db.Db(), {{Alm::Lokatiecode, 2}, {Alm::Alarmcode, 4}, {Alm::Omschrijving, "Deur"}});
        // Answers the opening overwrite warning with confirmAnswer, which is true unless a test
        // clears it.
        ui.confirm = [this](const QString &text) {
            confirms << text;
            return confirmAnswer;
        };
        // Hands out the queued answers in order. A question beyond them fails the test and answers
        // No, so an unexpected question cannot stall the import.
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
        ui.tell = [this](const QString &text) { told << text; };
    }
    // Always writes to the same defs.xml, truncating it so that a shorter body leaves no tail of
    // an earlier one.
    QString File(const QByteArray &body)
    {
        const QString name = dir.filePath(QStringLiteral("defs.xml"));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
        return name;
    }
    // Wraps the body in an ISO-8859-1 declaration and the KuvDefinitions root; the root's exact
    // case matters, as the wrong-root test shows.
    static QByteArray Doc(const QByteArray &inner)
    {
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KuvDefinitions>" + inner + "</KuvDefinitions>\n";
    }
    QString LocationName(int code)
    {
        TTableOf<Lok> t(&db.Db());
        t.open();
        return t.findKey({code}) ? t.fieldByName(Lok::Naam).asString() : QStringLiteral("<none>");
    }
    QString AlarmName(int location, int code)
    {
        // The two-field index is set before open so that findKey matches location and alarm code
        // together.
        TTableOf<Alm> t(&db.Db());
        t.setIndexFieldNames({Alm::Lokatiecode, Alm::Alarmcode});
        t.open();
        return t.findKey({location, code}) ? t.fieldByName(Alm::Omschrijving).asString() : QStringLiteral("<none>");
    }
    int Rows(TSchemaTableName table)
    {
        TTable t(&db.Db(), table.FileName());
        t.open();
        return t.recordCount();
    }

    QTemporaryDir dir;
    TempDatabase db;
    TLocalXmlUi ui;
    QStringList confirms, questions, told;
    std::deque<TKuvXmlAnswer> answers;
    bool confirmAnswer = true;
};

// Locations 0 and 10000 are skipped, and so are their alarms; 9999 is kept. Under it, alarm codes
// 0 and 100 are skipped and 99 is kept. That gives 3 alarm rows: the two seeded ones plus 9999/99.
TEST_F(LocalXmlImport, CodesOutsideKuvLocalsRangesArePassedOver)
{
    const QString file = File(Doc("<Location Code=\"0\" Name=\"Nul\"><Alarm Code=\"1\" Name=\"a\"/></Location>"
                                  "<Location Code=\"10000\" Name=\"Te groot\"/>"
                                  "<Location Code=\"9999\" Name=\"Systeem\">"
                                  "<Alarm Code=\"100\" Name=\"Honderd\"/><Alarm Code=\"99\" Name=\"Negenennegentig\"/>"
                                  "<Alarm Code=\"0\" Name=\"Nul\"/></Location>"));
    ASSERT_TRUE(TLocalXmlImport::Import(db.Db(), file, ui)) << told.join('|').toStdString();
    EXPECT_EQ(confirms, QStringList{"Warning! Location and Alarmnames may be overwritten!\rContinue?"});
    EXPECT_EQ(LocationName(0), "<none>");
    EXPECT_EQ(LocationName(10000), "<none>");
    EXPECT_EQ(LocationName(9999), "Systeem");
    EXPECT_EQ(AlarmName(9999, 100), "<none>");
    EXPECT_EQ(AlarmName(9999, 0), "<none>");
    EXPECT_EQ(AlarmName(0, 1), "<none>");
    EXPECT_EQ(AlarmName(9999, 99), "Negenennegentig");
    EXPECT_EQ(Rows(Alm::Table), 3);
}

// The new alarm gets the fixed defaults checked below. Its service group is 5 because "Noord"
// sorts before "Zuid" by name, even though its number is higher.
TEST_F(LocalXmlImport, NewAlarmsGetTheirDefaultsAndTheFirstGroupByName)
{
    const QString file =
        File(Doc("<Location Code=\"3\" Name=\"Nieuw\"><Alarm Code=\"7\" Name=\"Hoog water\"/></Location>"));
    ASSERT_TRUE(TLocalXmlImport::Import(db.Db(), file, ui));
    EXPECT_EQ(LocationName(3), "Nieuw");
    TTableOf<Alm> t(&db.Db());
    t.setIndexFieldNames({Alm::Lokatiecode, Alm::Alarmcode});
    t.open();
    ASSERT_TRUE(t.findKey({3, 7}));
    EXPECT_EQ(t.fieldByName(Alm::Omschrijving).asString(), "Hoog water");
    EXPECT_EQ(t.fieldByName(Alm::AlarmType).asInteger(), 2);
    EXPECT_EQ(t.fieldByName(Alm::Operatormelding).asInteger(), 2);
    EXPECT_EQ(t.fieldByName(Alm::LokaalAlarm).asInteger(), 1);
    EXPECT_EQ(t.fieldByName(Alm::Oproep).asInteger(), 1);
    EXPECT_EQ(t.fieldByName(Alm::AantalMensen).asInteger(), 1);
    EXPECT_EQ(t.fieldByName(Alm::status_tonen).asInteger(), 1);
    EXPECT_EQ(t.fieldByName(Alm::status_rust).asInteger(), 0);
    EXPECT_EQ(t.fieldByName(Alm::status_verwijder).asInteger(), 0);
    EXPECT_EQ(t.fieldByName(Alm::rustmelding).asInteger(), 0);
    EXPECT_EQ(t.fieldByName(Alm::ServicegroepNummer).asInteger(), 5) << "\"Noord\" comes first by name";
}

// The name of location 1 differs, so the import asks once. YesToAll then covers location 2 and
// both alarms without another question.
TEST_F(LocalXmlImport, YesToAllAtTheFirstQuestionOverwritesEverythingWithoutAsking)
{
    const QString file =
        File(Doc("<Location Code=\"1\" Name=\"Gemaal Oost\"><Alarm Code=\"1\" Name=\"Pomp 1\"/></Location>"
                 "<Location Code=\"2\" Name=\"Stuw West\"><Alarm Code=\"4\" Name=\"Deur open\"/></Location>"));
    answers = {TKuvXmlAnswer::YesToAll};
    ASSERT_TRUE(TLocalXmlImport::Import(db.Db(), file, ui));
    EXPECT_EQ(questions,
              QStringList{"Warning! Location: \"Gemaal\" will be overwritten by: \"Gemaal Oost\"\rContinue?"});
    EXPECT_EQ(LocationName(1), "Gemaal Oost");
    EXPECT_EQ(LocationName(2), "Stuw West");
    EXPECT_EQ(AlarmName(1, 1), "Pomp 1");
    EXPECT_EQ(AlarmName(2, 4), "Deur open");
}

// Location 1 keeps its name, so the first question is about alarm (1,1) and names its location.
// NoToAll keeps "Stuw" and "Deur" unchanged without asking. Alarm 5 is new, so it is added without
// a question.
TEST_F(LocalXmlImport, TheAlarmQuestionNamesTheLocationAndNoToAllKeepsTheRest)
{
    const QString file = File(Doc("<Location Code=\"1\" Name=\"Gemaal\"><Alarm Code=\"1\" Name=\"Pomp 1\"/></Location>"
                                  "<Location Code=\"2\" Name=\"Stuw West\"><Alarm Code=\"4\" Name=\"Deur open\"/>"
                                  "<Alarm Code=\"5\" Name=\"Nieuw\"/></Location>"));
    answers = {TKuvXmlAnswer::NoToAll};
    ASSERT_TRUE(TLocalXmlImport::Import(db.Db(), file, ui));
    EXPECT_EQ(questions,
              QStringList{"Warning! Alarm: \"Pomp\" will be overwritten by \"Pomp 1\"\r(Location: "
                          "\"Gemaal\")\rContinue?"});
    EXPECT_EQ(AlarmName(1, 1), "Pomp");
    EXPECT_EQ(LocationName(2), "Stuw");
    EXPECT_EQ(AlarmName(2, 4), "Deur");
    EXPECT_EQ(AlarmName(2, 5), "Nieuw") << "a new alarm is added whatever the answer";
}

// Each file must fail with exactly one message and leave the 2 seeded locations and 2 alarms as
// they were. The fourth case shows that location 3, read before the bad code, is not kept either.
TEST_F(LocalXmlImport, AHostileOrBrokenFileChangesNothing)
{
    const QByteArray hostile[] = {
        // an external entity would read a file of this machine into a name
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KuvDefinitions [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
        "<KuvDefinitions><Location Code=\"3\" Name=\"&x;\"/></KuvDefinitions>",
        // entities that expand without end
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KuvDefinitions [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
        "<KuvDefinitions><Location Code=\"3\" Name=\"&b;\"/></KuvDefinitions>",
        // too deep
        Doc(QByteArray("<Location Code=\"3\" Name=\"x\">") + QByteArray("<a>").repeated(40) +
            QByteArray("</a>").repeated(40) + "</Location>"),
        // a code that is no number, after a location that would be added
        Doc("<Location Code=\"3\" Name=\"Eerst\"/><Location Code=\"vier\" Name=\"Dan\"/>"),
        // not whole
        Doc("<Location Code=\"3\" Name=\"Eerst\"/>").left(60),
    };
    for (const QByteArray &body : hostile) {
        // Cleared for each file, so the one-message check counts only this import.
        told.clear();
        EXPECT_FALSE(TLocalXmlImport::Import(db.Db(), File(body), ui)) << body.toStdString();
        ASSERT_EQ(told.size(), 1) << body.toStdString();
        EXPECT_FALSE(told.front().isEmpty());
        EXPECT_EQ(LocationName(3), "<none>") << body.toStdString();
        EXPECT_EQ(Rows(Lok::Table), 2);
        EXPECT_EQ(Rows(Alm::Table), 2);
    }
    // None of these files got as far as a question.
    EXPECT_TRUE(questions.isEmpty());
}

// A missing file and a root in the wrong case each end with one message and no confirmation. A No
// at the warning returns false with no message and adds nothing.
TEST_F(LocalXmlImport, AMissingFileAWrongRootAndNoAtTheWarningEndTheImport)
{
    EXPECT_FALSE(TLocalXmlImport::Import(db.Db(), dir.filePath("gone.xml"), ui));
    EXPECT_EQ(told, QStringList{"File not found: " + dir.filePath("gone.xml")});
    EXPECT_TRUE(confirms.isEmpty());

    told.clear();
    EXPECT_FALSE(TLocalXmlImport::Import(
        db.Db(), File("<?xml version=\"1.0\"?><kuvdefinitions><Location Code=\"3\" Name=\"x\"/></kuvdefinitions>"),
        ui));
    EXPECT_EQ(told, QStringList{"File has illegal content!"});

    confirmAnswer = false;
    told.clear();
    EXPECT_FALSE(TLocalXmlImport::Import(db.Db(), File(Doc("<Location Code=\"3\" Name=\"x\"/>")), ui));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(LocationName(3), "<none>");
}

TEST(LocalXmlFolder, BesideTheDataComponentElseInTheProgramFolder)
{
    // Sets ProgramFiles to /opt/kuv for the fallback. A data folder named DATA or data, with or
    // without a trailing slash, gives its sibling Xml; any other name gives Xml in the program
    // folder.
    TempKuvEnvironment env(QStringLiteral("[Paths]\nProgramFiles=/opt/kuv\n"));
    EXPECT_EQ(TLocalXmlImport::XmlFolder("/srv/Site/DATA"), "/srv/Site/Xml");
    EXPECT_EQ(TLocalXmlImport::XmlFolder("/srv/site/data/"), "/srv/site/Xml");
    EXPECT_EQ(TLocalXmlImport::XmlFolder("/srv/database"), "/opt/kuv/Xml");
}

} // namespace
