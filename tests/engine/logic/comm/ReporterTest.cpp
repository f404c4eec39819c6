// The reporter composer against a real database: the built-in speech reporter, a numeric pager
// reporter, restore and slot programming, and texts from outside that try to break the line.
#include "../alarm/CallOutFixture.h"

#include "Taal.h"
#include "frmRep.h"

#include <QRegularExpression>

namespace {

class ReporterTest : public CallOutFixture {
protected:
    void SetUp() override
    {
        CallOutFixture::SetUp();
        Site().Location(5, "Pomp/Noord");
        Site().Alarm(5, 9, {{Tbl::Alarm::Omschrijving, "Druk/laag"}});
        // Serviceman 5 on the built-in test reporter (11), with call-back.
        Man(5, 11, 1, 0);
        Screen(5, 2, "0612345678");
        Screen(5, 9, "1234");
        // A numeric pager reporter 1 with a bare and a quoted item and a numeric message.
        ClearReporterFields(1);
        Field(1, 1, 2, 2);
        Field(1, 2, 11, 1);
        Field(1, 3, 99, 1);
        Man(6, 1, 0, 0);
        Screen(6, 2, "0201");
        Screen(6, 11, "77");
        // An internal serviceman on reporter 11.
        Man(7, 11, 1, 1);
        Screen(7, 2, "123");
        rep = std::make_unique<TReporter>(*data);
    }
    void Man(int nr, int reporter, int callBack, int intern)
    {
        Site().Serviceman(nr,
                          {{Tbl::Servman::ReporterID, reporter},
                           {Tbl::Servman::Terugbellen, callBack},
                           {Tbl::Servman::InternNummer, intern},
                           {Tbl::Servman::TerugBelTijd, 5}});
    }
    void Screen(int man, int screen, const QString &value)
    {
        Insert<Tbl::Servopr>({{Tbl::Servopr::ServicemanNummer, man},
                              {Tbl::Servopr::Schermnummer, screen},
                              {Tbl::Servopr::Schermdata, value}});
    }
    void Field(int reporter, int volg, int screen, int kind, const QString &fixed = {})
    {
        Insert<Tbl::REPVELD>({{Tbl::REPVELD::ReporterID, reporter},
                              {Tbl::REPVELD::VolgNummer, volg},
                              {Tbl::REPVELD::SchermNummer, screen},
                              {Tbl::REPVELD::VeldType, kind},
                              {Tbl::REPVELD::Fixed, fixed}});
    }
    std::unique_ptr<TReporter> rep;
};

struct Case {
    const char *name;
    int location, alarmCode, serviceman, alarmNumber, mode;
    const char *text;
    int restore, slot;
    const char *prefix;
    QString expected;
    QString spoken; // empty: not checked
};

TEST_F(ReporterTest, ComposesEveryKindAndScreen)
{
    const QString restore = TaalTekst(TReporter::kRestoreText);
    const QString unknown = QStringLiteral("Onbekende alarm-melding,");
    const Case cases[] = {
        {"speech reporter, alarm without text", 5, 9, 5, 7, 1, "", 0, 0, "",
         R"(1/0,3/6,2/"0612345678",6/0,9/"1234",10/"02",99/"(0507) Pomp-Noord. Druk-laag")", "Pomp/Noord. Druk/laag."},
        {"programmed into slot 2", 0, 0, 5, 0, 0, "", 0, 2, "", R"(1/2,3/6,2/"0612345678",6/0,9/"1234",10/"02")",
         unknown},
        {"interface text replaces the alarm names", 5, 9, 5, 12, 1, "  Brand hal 3 ", 0, 0, "",
         R"(1/0,3/6,2/"0612345678",6/0,9/"1234",10/"02",99/"(0512) Brand hal 3")", "Brand hal 3"},
        {"restore text message", 5, 9, 5, 7, 1, "", 1, 0, "",
         QString(R"(1/0,3/6,2/"0612345678",6/0,9/"1234",10/"02",99/"()") + restore + R"( Pomp-Noord. Druk-laag")",
         restore + "  Pomp/Noord. Druk/laag."},
        {"prefix on screen 2", 5, 9, 5, 7, 0, "", 0, 0, "0", R"(1/0,3/6,2/"00612345678",6/0,9/"1234",10/"02")",
         unknown},
        {"no prefix for an internal serviceman", 5, 9, 7, 7, 0, "", 0, 0, "0", R"(1/0,3/6,2/"123",6/0,9/"",10/"02")",
         unknown},
        {"numeric message without call-back", 5, 9, 6, 7, 1, "", 0, 0, "", R"(2/"0201",11/77,99/"000509")", ""},
        {"numeric message takes the text's leading digits", 5, 9, 6, 7, 1, "0612 rest", 0, 0, "",
         R"(2/"0201",11/77,99/"0612")", ""},
        {"at most 16 leading digits", 5, 9, 6, 7, 1, "12345678901234567890", 0, 0, "",
         R"(2/"0201",11/77,99/"1234567890123456")", ""},
        {"numeric restore", 5, 9, 6, 7, 1, "", 1, 0, "", R"(2/"0201",11/77,99/"0000000509")", ""},
        {"prefix on screen 11 is for kind 2 only", 5, 9, 6, 7, 0, "", 0, 0, "9", R"(2/"90201",11/77)", ""},
        {"alarm number 10000", 5, 9, 5, 10000, 1, "x", 0, 0, "",
         R"(1/0,3/6,2/"0612345678",6/0,9/"1234",10/"02",99/"(0500) x")", ""},
        {"unknown serviceman", 5, 9, 42, 7, 1, "", 0, 0, "", "", unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString got =
            rep->ComposeReporterString(c.location, c.alarmCode, c.serviceman, c.alarmNumber, c.mode,
                                       QString::fromUtf8(c.text), c.restore, c.slot, QString::fromUtf8(c.prefix));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(rep->ComposedText(), c.expected);
        if (!c.spoken.isEmpty()) {
            EXPECT_EQ(rep->SpokenText(), c.spoken);
        }
    }
}

TEST_F(ReporterTest, CallBackDigitsComeFirstAndMissingScreenDataIsEmpty)
{
    Site().Serviceman(3, {{Tbl::Servman::Naam, "M3"}, {Tbl::Servman::ReporterID, 1}, {Tbl::Servman::Terugbellen, 1}});
    EXPECT_EQ(rep->ComposeReporterString(5, 9, 3, 4, 1, "", 0, 0, ""), R"(2/"",11/,99/"0304000509")");
}

// Text from outside (an alarm text of the open interface, a mail) is put inside a quoted value of
// a "QX REP" line. Whatever it holds, the line keeps exactly the items of the reporter and no
// second command, and its length stays within the device's buffer.
TEST_F(ReporterTest, HostileTextsStayInsideTheirItem)
{
    const char *hostile[] = {
        "x\",98/\"1", // closes the quote and adds an item
        "a,b,c,99/\"evil\"", // commas make items
        "line\r2,QX RST", // a second line resetting the device
        "\n1,QX RST\r", //
        "ok CH TL: A", // a status key the router would split on
        "esc\x1b\x1b\x1b menu", // the device's menu escape
        "nul\x01\x7f tail", //
    };
    for (const char *h : hostile) {
        SCOPED_TRACE(h);
        const QString got = rep->ComposeReporterString(5, 9, 5, 7, 1, QString::fromLatin1(h), 0, 0, "");
        EXPECT_TRUE(got.startsWith(R"(1/0,3/6,2/"0612345678",6/0,9/"1234",10/"02",99/"(0507) )"));
        EXPECT_TRUE(got.endsWith('"'));
        EXPECT_EQ(got.count(','), 6) << qPrintable(got);
        EXPECT_EQ(got.count('"'), 8) << qPrintable(got);
        EXPECT_FALSE(got.contains("CH ")) << qPrintable(got);
        for (QChar ch : got)
            EXPECT_GE(ch.unicode(), 0x20) << qPrintable(got);
    }
}

TEST_F(ReporterTest, LongTextIsCutWithItsQuoteClosed)
{
    const QString longText(2000, QLatin1Char('a'));
    const QString got = rep->ComposeReporterString(5, 9, 5, 7, 1, longText, 0, 0, "");
    EXPECT_EQ(got.size(), TReporter::kMaxText);
    EXPECT_TRUE(got.endsWith('"'));
    EXPECT_EQ(got.count('"') % 2, 0);
    // A reporter line for the device is cut the same way.
    const QString line = TReporter::CutLine("QX REP " + got, 249);
    EXPECT_EQ(line.size(), 249);
    EXPECT_EQ(line.count('"') % 2, 0);
    EXPECT_TRUE(line.endsWith('"'));
    EXPECT_EQ(TReporter::CutLine("short", 249), "short");
}

// Every reporter a new database has, for a serviceman who filled its two entry fields: a call
// composes a "QX REP" line the device takes whole, with the items in the reporter's order and the
// message of its kind; the call-back digits (serviceman, alarm number) lead the message.
class ShippedReporterTest : public CallOutFixture {
protected:
    void SetUp() override
    {
        CallOutFixture::SetUp();
        Site().Location(5, "Pomp/Noord");
        Site().Alarm(5, 9, {{Tbl::Alarm::Omschrijving, "Druk/laag"}});
    }
};

TEST_F(ShippedReporterTest, EachComposesAValidReporterLine)
{
    struct Case {
        int reporter;
        const char *deviceKind;
        const char *message; // screen 99 of a call for serviceman MM (20 + the reporter), alarm number 7
    };
    const Case cases[] = {
        {1, "1", "\"MM07000509\""}, // then location 5 and alarm code 9 in digits
        {2, "2", "\"(MM07) Pomp-Noord. Druk-laag\""},
        {3, "3", "\"(MM07) Pomp-Noord. Druk-laag\""},
        {4, "4", "\"(MM07) Pomp-Noord. Druk-laag\""},
        {5, "5", "\"(MM07) Pomp-Noord. Druk-laag\""},
        {6, "7", "\"(MM07) Pomp-Noord. Druk-laag\""},
        {7, "8", "\"(MM07) Pomp-Noord. Druk-laag\""},
        {9, "6", "\"(MM07) Pomp-Noord. Druk-laag\""},
        {10, "6", "\"(MM07) Pomp-Noord. Druk-laag\""},
    };
    TReporter rep(*data);
    static const QRegularExpression item(QStringLiteral(R"(^(\d+)/(\d+|"[^",]*")$)"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reporter);
        const int man = 20 + c.reporter;
        Site().Serviceman(man,
                          {{Tbl::Servman::ReporterID, c.reporter},
                           {Tbl::Servman::Terugbellen, 1},
                           {Tbl::Servman::InternNummer, 0},
                           {Tbl::Servman::TerugBelTijd, 5}});
        // What the service groups form stores for the two entry fields.
        Insert<Tbl::Servopr>({{Tbl::Servopr::ServicemanNummer, man},
                              {Tbl::Servopr::Schermnummer, 2},
                              {Tbl::Servopr::Schermdata, "0612345678"}});
        Insert<Tbl::Servopr>({{Tbl::Servopr::ServicemanNummer, man},
                              {Tbl::Servopr::Schermnummer, 9},
                              {Tbl::Servopr::Schermdata, "1234"}});

        const QString items = QStringLiteral(R"(3/%1,2/"0612345678",6/0,9/"1234",10/"02")").arg(c.deviceKind);
        const QString call = rep.ComposeReporterString(5, 9, man, 7, 1, QString(), 0, 0, QString());
        EXPECT_EQ(call.toStdString(),
                  (QStringLiteral("1/0,") + items + QStringLiteral(",99/") +
                   QString::fromLatin1(c.message).replace(QStringLiteral("MM"), QString::number(man)))
                      .toStdString());
        // The line the channel sends: within the device's line, every item "screen/value".
        const QString line = QStringLiteral("QX REP ") + call;
        EXPECT_EQ(TReporter::CutLine(line, 249), line);
        QList<int> screens;
        for (const QString &i : call.split(QLatin1Char(','))) {
            const QRegularExpressionMatch m = item.match(i);
            ASSERT_TRUE(m.hasMatch()) << qPrintable(i);
            screens << m.captured(1).toInt();
        }
        EXPECT_EQ(screens, (QList<int>{1, 3, 2, 6, 9, 10, 99})) << call.toStdString();
        // Programmed into slot 2 of the device: the slot, and no message.
        EXPECT_EQ(rep.ComposeReporterString(0, 0, man, 0, 0, QString(), 0, 2, QString()).toStdString(),
                  (QStringLiteral("1/2,") + items).toStdString());
    }
}

TEST(ReporterHelpers, NumberFormsAndLeadingSet)
{
    EXPECT_EQ(TReporter::TwoDigits(0), "00");
    EXPECT_EQ(TReporter::TwoDigits(7), "07");
    EXPECT_EQ(TReporter::TwoDigits(42), "42");
    EXPECT_EQ(TReporter::TwoDigits(10000), "00");
    EXPECT_EQ(TReporter::FourDigits(5), "0005");
    EXPECT_EQ(TReporter::FourDigits(12), "0012");
    EXPECT_EQ(TReporter::FourDigits(123), "0123");
    EXPECT_EQ(TReporter::FourDigits(9999), "9999");
    EXPECT_EQ(TReporter::FourDigits(0), "0");
    EXPECT_EQ(TReporter::CopyWhileInSet("0612 34", "0123456789"), "0612");
    EXPECT_EQ(TReporter::CopyWhileInSet("x12", "0123456789"), "");
}

} // namespace
