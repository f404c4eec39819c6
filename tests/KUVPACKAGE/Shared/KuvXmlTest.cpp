// The definitions file of locations and alarms: what is written, what is taken, and what is refused.
#include "KuvXml.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray Doc(const char *body) { return QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") + body; }

// The codes and names read, as "L1 name: A2 name, A3 name; L4 ...".
QString Summary(const TKuvXmlDefinitions &d)
{
    QStringList locations;
    for (const TKuvXmlLocation &l : d.locations) {
        QStringList alarms;
        for (const TKuvXmlAlarm &a : l.alarms)
            alarms << QStringLiteral("A%1 %2").arg(a.code).arg(a.name);
        // A location without alarms still gets its colon, so it ends in ": ", as in "L9999
        // Systeem: " below.
        locations << QStringLiteral("L%1 %2: %3").arg(l.code).arg(l.name, alarms.join(QStringLiteral(", ")));
    }
    return locations.join(QStringLiteral("; "));
}

TEST(KuvXmlTest, NamesOutsideLatin1AreReferencesAndComeBackWhole)
{
    TKuvXmlDefinitions d;
    d.locations.push_back({12, QStringLiteral("Gemaal Café"), {}, {{1, QStringLiteral("Kosten € 5 & <meer>"), {}}}});
    d.locations.push_back({13, QStringLiteral("Tab\there \"x\" \U0001F525"), {}, {{2, QStringLiteral("Łódź"), {}}}});
    const QByteArray bytes = TKuvXml::Write(d);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("Caf\xE9\"")) << "é is the one byte 0xE9";
    // € is U+20AC, which is 8364 in decimal.
    EXPECT_TRUE(bytes.contains("&#8364;")) << "€ is a character reference";
    // U+1F525 is 128293, so the writer must emit the whole code point rather than one reference
    // per surrogate.
    EXPECT_TRUE(bytes.contains("&#128293;")) << "a character beyond 16 bits is one reference";
    EXPECT_TRUE(bytes.contains("&amp; &lt;meer&gt;"));
    // 0xC3 is the UTF-8 lead byte of é, so its absence shows é was not encoded as UTF-8.
    EXPECT_FALSE(bytes.contains("\xC3")) << "nothing is written as UTF-8";

    const TKuvXmlRead read = TKuvXml::Read(bytes);
    ASSERT_TRUE(read.Ok()) << read.message.toStdString();
    EXPECT_EQ(Summary(read.definitions), Summary(d));
    // An XML reader turns a literal tab in an attribute into a space, so this check requires Write
    // to escape the tab.
    EXPECT_EQ(read.definitions.locations.at(1).name, d.locations.at(1).name) << "tab and quotes survive";
}

TEST(KuvXmlTest, TakesOnlyElementsWithBothAttributesAndCodesInRange)
{
    // Kept are alarms 1 and 999, and " 7 " under an element of any name, its spaces trimmed.
    // Dropped are alarms 0, 1000 and the one without a name, the Deeper element, and locations 0,
    // 10000 and the nameless one, with their alarms.
    const QByteArray doc = Doc(R"(<KuvDefinitions>
  <Location Code="1" Name="Een">
    <Alarm Code="0" Name="nul"/>
    <Alarm Code="1" Name="een"/>
    <Alarm Code="999" Name="laatste"/>
    <Alarm Code="1000" Name="te groot"/>
    <Alarm Code="5"/>
    <Other Code=" 7 " Name="any element name"><Deeper Code="8" Name="too deep to be an alarm"/></Other>
  </Location>
  <Location Code="0" Name="nul"><Alarm Code="2" Name="under a location passed over"/></Location>
  <Location Code="10000" Name="te groot"><Alarm Code="3" Name="x"/></Location>
  <Location Code="4"><Alarm Code="4" Name="under a location without a name"/></Location>
  <Location Code="9999" Name="Systeem"/>
</KuvDefinitions>)");
    const TKuvXmlRead read = TKuvXml::Read(doc);
    ASSERT_TRUE(read.Ok()) << read.message.toStdString();
    // Locations and alarms come out in document order.
    EXPECT_EQ(Summary(read.definitions),
              QStringLiteral("L1 Een: A1 een, A999 laatste, A7 any element name; L9999 Systeem: "));
    EXPECT_EQ(read.definitions.locations.at(0).at.line, 3);

    // The field interface takes alarms up to 99 only.
    const TKuvXmlRead field = TKuvXml::Read(doc, {9999, 99});
    ASSERT_TRUE(field.Ok());
    EXPECT_EQ(Summary(field.definitions), QStringLiteral("L1 Een: A1 een, A7 any element name; L9999 Systeem: "));
}

TEST(KuvXmlTest, RefusesFilesThatAreNotDefinitions)
{
    const struct {
        const char *what;
        QByteArray bytes;
        TKuvXmlError error;
        qint64 line; // 0: not checked
    } cases[] = {
        {"root in another case", Doc("<kuvdefinitions/>"), TKuvXmlError::WrongRoot, 2},
        {"another root", Doc("<Definitions><Location Code=\"1\" Name=\"x\"/></Definitions>"), TKuvXmlError::WrongRoot,
         2},
        {"a comment before the root", Doc("<!-- x --><KuvDefinitions/>"), TKuvXmlError::WrongRoot, 2},
        {"a code that is no number",
         Doc("<KuvDefinitions>\n<Location Code=\"1\" Name=\"a\">\n<Alarm Code=\"12a\" Name=\"b\"/>"
             "</Location></KuvDefinitions>"),
         TKuvXmlError::BadCode, 4},
        {"a code beyond any number",
         Doc("<KuvDefinitions><Location Code=\"99999999999\" Name=\"a\"/></KuvDefinitions>"), TKuvXmlError::BadCode, 2},
        {"cut off", Doc("<KuvDefinitions>\n<Location Code=\"1\" Name=\"a\">\n"), TKuvXmlError::NotWellFormed, 0},
        {"not XML", QByteArray("Lokatie;1;Een\n"), TKuvXmlError::NotWellFormed, 0},
        {"empty", QByteArray(), TKuvXmlError::NotWellFormed, 0},
        {"an undeclared entity", Doc("<KuvDefinitions><Location Code=\"1\" Name=\"&xxe;\"/></KuvDefinitions>"),
         TKuvXmlError::NotWellFormed, 2},
    };
    // Every refusal must leave no partial definitions behind.
    for (const auto &c : cases) {
        const TKuvXmlRead read = TKuvXml::Read(c.bytes);
        EXPECT_EQ(read.error, c.error) << c.what << ": " << read.message.toStdString();
        EXPECT_TRUE(read.definitions.locations.empty()) << c.what;
        // Where a line is given, the message must name it in the form "line N, column".
        if (c.line > 0) {
            EXPECT_EQ(read.at.line, c.line) << c.what;
            EXPECT_TRUE(read.message.contains(QStringLiteral("line %1, column").arg(c.line))) << c.what;
        }
    }
}

TEST(KuvXmlTest, RefusesHostileFilesWithoutReadingWhatTheyPointAt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("geheim");
    secret.close();
    const QByteArray external = Doc("<!DOCTYPE KuvDefinitions [<!ENTITY xxe SYSTEM \"file://") +
        secret.fileName().toUtf8() + "\">]>\n<KuvDefinitions><Location Code=\"1\" Name=\"&xxe;\"/></KuvDefinitions>";
    // l0 holds 20 characters and each level repeats the one below ten times, so l12 would expand
    // to 20 × 10^12 characters.
    QByteArray laughs = Doc("<!DOCTYPE KuvDefinitions [\n<!ENTITY l0 \"hahahahahahahahahaha\">\n");
    for (int i = 1; i <= 12; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">\n")
                      .arg(i)
                      .arg(i - 1)
                      .toLatin1();
    laughs += "]>\n<KuvDefinitions><Location Code=\"1\" Name=\"&l12;\"/></KuvDefinitions>";
    // Port 1 on the loopback address, so even an attempt to fetch the DTD would not reach a real
    // server.
    const QByteArray externalDtd =
        Doc("<!DOCTYPE KuvDefinitions SYSTEM \"http://127.0.0.1:1/kuv.dtd\">\n<KuvDefinitions/>");
    // 100,000 nested elements must be refused as too deep rather than read.
    QByteArray nested = Doc("<KuvDefinitions>");
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    for (int i = 0; i < 100000; ++i)
        nested += "</a>";
    nested += "</KuvDefinitions>";

    const struct {
        const char *what;
        // A reference avoids copying the large buffers; the referenced arrays outlive this table.
        const QByteArray &bytes;
        TKuvXmlError error;
    } cases[] = {
        {"external entity", external, TKuvXmlError::DocumentType},
        {"entities that expand without end", laughs, TKuvXmlError::DocumentType},
        {"external document type", externalDtd, TKuvXmlError::DocumentType},
        {"100,000 nested elements", nested, TKuvXmlError::TooDeep},
    };
    for (const auto &c : cases) {
        const TKuvXmlRead read = TKuvXml::Read(c.bytes);
        EXPECT_EQ(read.error, c.error) << c.what << ": " << read.message.toStdString();
        EXPECT_FALSE(read.message.isEmpty()) << c.what;
        EXPECT_GT(read.at.line, 0) << c.what;
        EXPECT_TRUE(read.definitions.locations.empty()) << c.what;
        // The secret text must not appear in the message, which shows the entity was never
        // expanded into it.
        EXPECT_FALSE(read.message.contains(QStringLiteral("geheim"))) << c.what;
    }
}

TEST(KuvXmlTest, RefusesAHugeFileBeforeReadingIt)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("huge.xml"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Doc("<KuvDefinitions>"));
    // A sparse file: its size counts, not what is in it.
    ASSERT_TRUE(file.resize(TKuvXml::kMaxBytes + 1));
    file.close();
    const TKuvXmlRead read = TKuvXml::ReadFile(name);
    EXPECT_EQ(read.error, TKuvXmlError::TooLarge);
    // The message states the limit in megabytes.
    EXPECT_TRUE(read.message.contains(QStringLiteral("64 MB"))) << read.message.toStdString();

    // A missing path and a directory both count as not found.
    EXPECT_EQ(TKuvXml::ReadFile(dir.filePath(QStringLiteral("none.xml"))).error, TKuvXmlError::NotFound);
    EXPECT_EQ(TKuvXml::ReadFile(dir.path()).error, TKuvXmlError::NotFound) << "a folder is no file";
}

// The console writes the bytes whole or not at all (its export file, tested with its export).
TEST(KuvXmlTest, WritesAFileThatReadsBack)
{
    QTemporaryDir dir;
    // The name contains spaces, so the path must be handled as a whole.
    const QString name = dir.filePath(QStringLiteral("Kuv Export Alarms.xml"));
    TKuvXmlDefinitions d;
    d.locations.push_back({1, QStringLiteral("Een"), {}, {{1, QStringLiteral("a"), {}}, {2, QStringLiteral("b"), {}}}});
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TKuvXml::Write(d));
    file.close();
    const TKuvXmlRead read = TKuvXml::ReadFile(name);
    ASSERT_TRUE(read.Ok()) << read.message.toStdString();
    EXPECT_EQ(Summary(read.definitions), QStringLiteral("L1 Een: A1 a, A2 b"));
}

TEST(KuvXmlTest, ParsesCodesAsWholeNumbers)
{
    const struct {
        const char *text;
        bool ok;
        int code;
    } cases[] = {
        {"12", true, 12},  {" 12 ", true, 12}, {"+3", true, 3},  {"-4", true, -4},
        {"0", true, 0},    {"", false, 0},     {"-", false, 0},  {"1.5", false, 0},
        {"1e3", false, 0}, {"0x10", false, 0}, {"١٢", false, 0}, {"2147483648", false, 0},
    };
    for (const auto &c : cases) {
        // -99 only marks the variable; its value is checked only when parsing succeeds.
        int code = -99;
        EXPECT_EQ(TKuvXml::ParseCode(QString::fromUtf8(c.text), code), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.text;
        }
    }
}

} // namespace
