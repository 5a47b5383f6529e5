// The driver modifications' requests, reply reading, kind texts, the job page
// lines and the printed list, without a server.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "platform/Clock.h"
#include "reports/QRDriverMods.h"
#include "screens/drivermods/DriverModsRules.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Googletest looks up PrintTo by argument type, so this overload has to sit in the same namespace
// as QString, which these macros open when Qt is built inside one. With it a failed comparison
// prints the quoted text instead of a dump of the object.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Parses a literal and hands the document over by value. Callers must keep the result in a named
// variable, because pugi nodes are only handles into the document and dangle once it is gone. A
// literal that does not parse fails the test but does not stop it.
pugi::xml_document Parse(const char *text)
{
    pugi::xml_document d;
    EXPECT_TRUE(d.load_string(text));
    return d;
}

// Serialises one node for string comparison. format_raw adds no indentation or line breaks, so the
// expected text must match to the character, the order of attributes and children included.
QString Xml(const pugi::xml_node &n)
{
    std::ostringstream s;
    n.print(s, "", pugi::format_raw);
    return QString::fromStdString(s.str());
}

} // namespace

// Checks the three request shapes, which share one field list. Dates travel as years since 1900
// followed by month and day: 2026-03-10 gives 126, 03, 10, hence 1260310. The one-day form
// brackets that date between id 0 and id 9999999, so the id range rather than the date separates
// the two keys.
TEST(DriverModsRules, SearchFormsForOneDayAllDaysAndTheNextPage)
{
    const QString fields = QStringLiteral(
        "<filterfields><field name=\"id\"/><field name=\"date\"/><field name=\"stamp\"/><field name=\"drno\"/>"
        "<field name=\"doc\"/><field name=\"docday\"/><field name=\"sig\"/><field name=\"kind\"/><field name=\"amt\"/>"
        "<field name=\"abbrev\"/><field name=\"value\"/><field name=\"signame\"/><field name=\"desc\"/>"
        "<field name=\"froms\"/><field name=\"tos\"/><field name=\"clno\"/><field name=\"serv\"/>"
        "<field name=\"price\"/></filterfields>");
    // `all` drops the date bounds and walks by id with empty keys. `next` changes the command to
    // "read" and carries no key at all, only the seek direction, the count and the fields.
    struct Case { bool all; bool next; QString expected; } cases[] = {
        {false, false,
         QStringLiteral("<drivmods command=\"search\" key=\"date\" seek=\"gteq\" resultcount=\"500\">"
                        "<fromkey><date value=\"1260310\"/><id value=\"0\"/></fromkey>"
                        "<tokey><date value=\"1260310\"/><id value=\"9999999\"/></tokey>") + fields + QStringLiteral("</drivmods>")},
        {true, false,
         QStringLiteral("<drivmods command=\"search\" key=\"id\" seek=\"first\" resultcount=\"500\"><fromkey/><tokey/>") +
             fields + QStringLiteral("</drivmods>")},
        {true, true,
         QStringLiteral("<drivmods command=\"read\" seek=\"next\" resultcount=\"500\">") + fields + QStringLiteral("</drivmods>")},
    };
    for (const Case &c : cases) {
        pugi::xml_document d;
        pugi::xml_node root = d.append_child("qiv");
        // The builder appends its request under the node it is given, which is why the comparison
        // takes the root's first child.
        BuildDriverModsSearch(root, c.all, EncodeDate(2026, 3, 10), c.next);
        EXPECT_EQ(Xml(root.first_child()), c.expected) << c.all << c.next;
    }
}

// Covers both readers of a "drivmods" reply: the one that fills the list, and the one that judges
// a delete and words the reason for a refusal.
TEST(DriverModsRules, RepliesAreReadInOrderOnlyOnSuccess)
{
    // The stamp is day, month, year, hour, minute run together: 100320260815 is 10 March 2026
    // 08:15, unlike docday's 1260310 form. The 26-letter abbrev is there to overrun its field,
    // which keeps the first 20 characters, A to T. The <other/> element must be skipped, and the
    // ids fall from 7 to 5 so that a sorted result would show.
    const auto ok = Parse("<qiv><drivmods status=\"success\">"
                          "<record id=\"7\" stamp=\"100320260815\" drno=\"12\" doc=\"1015\" docday=\"1260310\" sig=\"3\""
                          " kind=\"4\" amt=\"12\" abbrev=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\" value=\"2\" desc=\"late\""
                          " signame=\"Kim\" froms=\"Mascot\" tos=\"Ryde\" clno=\"BLUE\" serv=\"HR\"/>"
                          "<other/><record id=\"5\" kind=\"99\"/></drivmods></qiv>");
    std::vector<TDrivMods> mods;
    // Both assertions are fatal because the lines below index the first two entries.
    ASSERT_TRUE(ReadDriverModsReply(ok.document_element(), &mods));
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[0].id, 7);
    EXPECT_EQ(mods[1].id, 5);
    EXPECT_EQ(QString(mods[0].abbrev), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(mods[0].docday, EncodeDate(2026, 3, 10));
    EXPECT_EQ(mods[0].stamp, EncodeDateTime(2026, 3, 10, 8, 15));
    EXPECT_EQ(DriverModRowTexts(mods[0]),
              (QStringList{"12", "10/03/2026", "1015", "Cancel", "2", "Mascot", "Ryde"}));
    // An unknown kind leaves its text empty and the columns in place.
    EXPECT_EQ(DriverModRowTexts(mods[1]), (QStringList{"0", "", "0", "", "", "", ""}));

    // A status other than success refuses the whole reply even when it holds a record, and the
    // output list stays empty. A reply without the section is refused as well.
    for (const char *refused : {"<qiv><drivmods status=\"EOF\"><record id=\"1\"/></drivmods></qiv>", "<qiv/>"}) {
        const auto d = Parse(refused);
        std::vector<TDrivMods> none;
        EXPECT_FALSE(ReadDriverModsReply(d.document_element(), &none)) << refused;
        EXPECT_TRUE(none.empty());
    }
    QString why;
    // When a refused section has a description, that text becomes the reason as it stands.
    const auto failed = Parse("<qiv><drivmods status=\"Failure\" description=\"gone\"/></qiv>");
    EXPECT_FALSE(DriverModsDeleted(failed.document_element(), &why));
    EXPECT_EQ(why, QStringLiteral("gone"));
    // Every "drivmods" section is judged, by its lower-case `status`; a
    // refusal word in the other spelling refuses too, a success there says
    // nothing.
    const struct {
        const char *reply;
        bool done;
        const char *why;
    } deletes[] = {
        {"<qiv><drivmods status=\"Success\"/></qiv>", true, ""},
        {"<qiv><drivmods status=\"Success\"/><drivmods status=\"success\"/></qiv>", true, ""},
        {"<qiv><drivmods STATUS=\"SUCCESS\"/></qiv>", false, "the server's reply to \"drivmods\" gave no status"},
        {"<qiv><drivmods status=\"Success\" STATUS=\"SUCCESS\"/></qiv>", true, ""},
        {"<qiv><drivmods status=\"Success\"/><drivmods status=\"Failure\" description=\"13602 signed\"/></qiv>", false,
         "13602 signed"},
        {"<qiv><drivmods status=\"Success\" STATUS=\"LOCKED\"/></qiv>", false, "the server answered \"LOCKED\""},
        {"<qiv><drivmods command=\"ERROR\" status=\"Success\"/></qiv>", false,
         "the server could not carry out \"drivmods\""},
        {"<qiv><drivmods/></qiv>", false, "the server's reply to \"drivmods\" gave no status"},
        {"<qiv/>", false, "the server's reply has no \"drivmods\" section"},
    };
    for (const auto &d : deletes) {
        const auto reply = Parse(d.reply);
        // The starting text proves that the reason is written on every path: a successful delete
        // must clear it to an empty string, not leave the caller's old text behind.
        QString said = QStringLiteral("untouched");
        EXPECT_EQ(DriverModsDeleted(reply.document_element(), &said), d.done) << d.reply;
        EXPECT_EQ(said, QString::fromLatin1(d.why)) << d.reply;
    }
    // A null node stands for no reply at all and gets its own reason, distinct from that of a
    // reply which arrived without the section.
    EXPECT_FALSE(DriverModsDeleted(pugi::xml_node(), &why));
    EXPECT_EQ(why, NoReplyReason());
}

// The same kind is worded separately for the list, the details and the printed report, so the
// three functions are checked side by side. Kinds 6 and 7 share their wordings. Kinds 4, 8 and 9
// are worded differently on the report than in the list, for example 8 is "Completed Time" in the
// list but "Job Time" in print.
TEST(DriverModsRules, EveryKindHasItsThreeWordings)
{
    // Numbers outside 0 to 11, negative ones included, give an empty text from all three
    // functions, so a row with an unknown kind can still be shown.
    struct Case { int kind; const char *list, *details, *report; } cases[] = {
        {0, "Extra Weight", "Extra Weight Charge", "Extra Weight"},
        {1, "Extra Pieces", "Extra Pieces Charge", "Extra Pieces"},
        {2, "Phone", "Phone Charge", "Phone"},
        {3, "Toll", "Toll Charge", "Toll"},
        {4, "Cancel", "Cancel Charge", "Cancelation"},
        {5, "Extra Fee", "Extra Fee", "Extra Fee"},
        {6, "Waiting Time", "Waiting Time Charge", "Waiting Time"},
        {7, "Waiting Time", "Waiting Time Charge", "Waiting Time"},
        {8, "Completed Time", "Completed Time Charge", "Job Time"},
        {9, "Hand Unload", "Hand Load / Unload Charge", "Hand Load/Unload"},
        {10, "Service Change", "Service Change", "Service Change"},
        {11, "Extra Man", "Extra Man", "Extra Man"},
        {12, "", "", ""},
        {15, "", "", ""},
        {-1, "", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DrivModKindCaption(c.kind), QLatin1String(c.list)) << c.kind;
        EXPECT_EQ(DrivModDetailsCaption(c.kind), QLatin1String(c.details)) << c.kind;
        EXPECT_EQ(DrivModReportCaption(c.kind), QLatin1String(c.report)) << c.kind;
    }
}

// Text is escaped and its line breaks become <BR>. From "Signature ID:" onwards everything is
// dropped, but only if a line break or a "<" follows the number, so in the third case the later
// line "more" goes too. A number that runs to the end of the text counts as unclosed and stays.
TEST(DriverModsRules, TextToHtmlLinesBreaksLinesAndCutsASignatureOnlyWhenClosed)
{
    struct Case { const char *in, *out; } cases[] = {
        {"one\ntwo", "one<BR>two"},
        {"a & <b>", "a &amp; &lt;b&gt;"},
        {"left\nSignature ID: 12\nmore", "left<BR>"},
        {"left Signature ID: 12<x", "left "},
        {"left Signature ID: 12", "left Signature ID: 12"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextToHtmlLines(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A stay is the distance between two times with the sign dropped and the fraction of a minute cut
// off: 1.9 gives 1 and -15 gives 15. Less than a whole minute gives an empty text, so no "(0
// mins)" appears, and exactly one is worded in the singular.
TEST(DriverModsRules, StaysCountWholeMinutesEitherWay)
{
    const TDateTime t = EncodeDateTime(2026, 3, 10, 9, 0);
    struct Case { double minutes; const char *text; } cases[] = {
        {0, ""}, {0.9, ""}, {1, "(1 min)"}, {1.9, "(1 min)"}, {2, "(2 mins)"}, {-15, "(15 mins)"}, {125, "(125 mins)"}};
    // Times count in days, so minutes are divided by 1440. The sum is rounded in floating point
    // and the difference may come out a hair under a whole minute, yet 1 must still read "(1 min)"
    // and 2 "(2 mins)".
    for (const Case &c : cases)
        EXPECT_EQ(StayMinutesText(t, t + c.minutes / 1440.0), QLatin1String(c.text)) << c.minutes;
}

// Fixture for output that depends on process-wide state. It fixes the local time and the two
// display preferences, then puts the preferences back, so the tests give the same result on any
// machine and in any order.
class DriverModsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Save before overwriting. TearDown also runs after a fatal assertion, so a test may
        // change these globals midway without leaking the change into later tests.
        savedHour = Pref24Hour;
        savedUsa = UsaSettings;
        Pref24Hour = true;
        UsaSettings = false;
    }
    void TearDown() override
    {
        Pref24Hour = savedHour;
        UsaSettings = savedUsa;
    }
    // Noon on 10 March 2026 is "now" for the page. Arrival and departure times on that day print
    // as the time alone, while those of 9 March gain a date, as in "14:00 9/3".
    ScopedLocalClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0))};
    bool savedHour = false, savedUsa = false;
};

// The booking below is built so that its two stops take different paths through the page builder,
// and the whole page is compared line by line, spaces included.
TEST_F(DriverModsPageTest, JobPageLinesAreExact)
{
    // The first stop has its times as attributes and its address in <addr>; the second has its
    // times in <stoptime> children and its address as plain text. With no leavepu, departure from
    // the pick-up falls back to ptime, 09:30, and with leavedrp empty the first stop's falls back
    // to its stoptime, 10:15. The postcode "0" counts as none. The first note has a code, the
    // second a blank one and a closed signature.
    const auto d = Parse(
        "<qiv><booking book=\"1015\" cust=\"BLUE\" name=\"Bluegum &amp; Co\" caller=\"Kim\" ref1=\"R1\" ref2=\"\""
        " userno=\"U9\" ptime=\"20260310093000\" arrivepu=\"20260310091500\" fee=\"$100.00\" gst=\"10\""
        " btime=\"20260310080000\" fortime=\"20260310080000\" etatime=\"\" atime=\"20260310081000\">"
        "<puaddress suburb=\"Mascot\" postcode=\"2020\">1 Main St\nGate 2</puaddress>"
        "<stopaddress suburb=\"Botany\" postcode=\"0\" stoptime=\"20260310101500\" arrivedrp=\"20260310100000\""
        " leavedrp=\"\"><service code=\"HR\"/><addr>5 Dock Rd</addr></stopaddress>"
        "<stopaddress suburb=\"Ryde\"><stoptime type=\"arrivestop\" time=\"20260309140000\"/>"
        "<stoptime type=\"leavestop\" time=\"20260309140100\"/>9 Hill St</stopaddress>"
        "<note time=\"20260310083000\" code=\"GEN\">Call &lt;first&gt;</note>"
        "<note time=\"20260310084500\" code=\" \">Left at door\nSignature ID: 7001\n</note>"
        "</booking></qiv>");
    // The second argument goes into the page unchanged as its second line, so the caller must pass
    // finished markup.
    const QStringList lines = BuildDriverModJobPage(d.document_element().first_child(), QStringLiteral("SIG"));
    // Points worth tracing: the first stop sits beside the pick-up and the next one gets its own
    // ONTO row; fee 100.00 and gst 10 give PRICE INC 110.00; fortime equals btime, so an empty row
    // takes the place of BOOKED FOR; the empty etatime leaves no ETD row. The blank note code
    // drops its NOTE CODE line, and the signature number is cut after "Left at door<BR>".
    const QStringList expected = {
        "<HTML><STYLE><!--BODY,TD,TR { font-family: Arial, sans_serif; font-size: 12; }//--></STYLE><BODY>",
        "SIG",
        "<TABLE border=0 width=\"100%\"><TBODY>",
        "<TR>",
        "<TD valign=\"center\" align=\"right\"><FONT size=6><B>1015</B></FONT><BR><FONT size=3><B>HR</B></FONT></TD>",
        "<TD><TABLE border=0>",
        "<TR>",
        "<TD align=\"right\"><B>CLNO:</B></TD><TD>BLUE</TD>",
        "<TD align=\"right\"><B>REF&nbsp;1:</B></TD><TD>R1</TD>",
        "</TR>",
        "<TR>",
        "<TD align=\"right\"><B>CUSTNAME:</B></TD><TD>Bluegum &amp; Co</TD>",
        "<TD align=\"right\"><B>REF&nbsp;2:</B></TD><TD></TD>",
        "</TR>",
        "<TR>",
        "<TD align=\"right\"><B>CALLER:</B></TD><TD>Kim</TD>",
        "<TD align=\"right\"><B>USER&nbsp;NO:</B></TD><TD>U9</TD>",
        "</TR>",
        "</TABLE>",
        "<HR size=1 width=\"100%\">",
        "</TR></TBODY></TABLE>",
        "<TABLE border=0 width=\"100%\"><TR><TD width=\"100%\" align=\"right\"><TABLE border=0 width=\"95%\" align=\"right\">",
        "<TR height=\"100%\">",
        "<TD width=\"300\" valign=top><TABLE width=\"100%\" valign=top><TR height=\"100%\" valign=top><TD style=\"border: 0px solid black\"><TABLE width=\"100%\" border=0>",
        "<TR><TD><FONT size=2><B>Mascot 2020</B></FONT></TD></TR>",
        "<TR><TD>1 Main St<BR>Gate 2</TD></TR>",
        "<TR valign=bottom><TD><B>PICKED UP: </B>09:30 am</TD></TR>",
        "<TR valign=\"top\"><TD><B>Arrived: </B>09:15  <B>Departed: </B>09:30  (15 mins)</TD></TR>",
        "</TABLE></TD></TR></TABLE></TD>",
        "<TD width=\"50%\" height=\"100%\" valign=\"top\"><TABLE width=\"100%\" height=\"100%\"><TR height=\"100%\" valign=\"top\"><TD style=\"border: 0px solid black\" height=\"100%\" valign=\"top\"><TABLE width=\"100%\" border=0>",
        "<TR><TD><FONT size=2><B>Botany</B></FONT></TD></TR>",
        "<TR><TD>5 Dock Rd</TD></TR>",
        "<TR valign=\"bottom\"><TD><B>STOP DONE: </B>10:15 am</TD></TR>",
        "<TR><TD><B>Arrived: </B>10:00  <B>Departed: </B>10:15 (15 mins)</TD></TR>",
        "</TABLE></TD></TR></TABLE></TD>",
        "</TR>",
        "<TR height=\"100%\"><TD width=\"50%\" align=\"right\" valign=\"top\"><FONT size=1><B>ONTO:</B></FONT></TD>",
        "<TD width=\"50%\" height=\"100%\" valign=\"top\"><TABLE width=\"100%\" height=\"100%\"><TR height=\"100%\" valign=\"top\"><TD style=\"border: 0px solid black\" height=\"100%\" valign=\"top\"><TABLE width=\"100%\" border=0>",
        "<TR><TD><FONT size=2><B>Ryde</B></FONT></TD></TR>",
        "<TR><TD>9 Hill St</TD></TR>",
        "<TR valign=\"top\"><TD><B>Arrived: </B>14:00 9/3   <B>Departed: </B>14:01 9/3   (1 min)</TD></TR>",
        "</TABLE></TD></TR></TABLE></TD>",
        "</TR>",
        "</TABLE></TD></TR></TABLE>",
        "<BR>",
        "<TABLE border=0 width=\"100%\"><TR><TD><TABLE width=\"70%\" align=right border=0><TBODY><TR valign=top>",
        "<TD valign=top width=\"50%\"><TABLE border=0>",
        "<TR><TD colspan=2 align=center><FONT size=3><B>PRICE</B></FONT></TD></TR>",
        "<TR><TD align=right><B>PRICE INC:</B></TD><TD>110.00</TD></TR>",
        "<TR><TD align=right><B>PRICE EX:</B></TD><TD>100.00</TD></TR>",
        "<TR><TD align=right><B>GST:</B></TD><TD>10.00</TD></TR>",
        "</TABLE></TD>",
        "<TD><TABLE border=0>",
        "<TR><TD colspan=2 align=center><FONT size=3><B>TIMES</B></FONT></TD></TR>",
        "<TR><TD align=right width=\"40%\"><B>BOOKED:</B></TD><TD>08:00 am</TD></TR>",
        "<TR><TD></TD><TD></TD></TR>",
        "<TR><TD align=right width=\"40%\"><B>ALLOCATED:</B></TD><TD>08:10 am</TD></TR>",
        "</TABLE></TD>",
        "</TR></TBODY></TABLE></TD></TR></TABLE>",
        "<TABLE width=\"80%\" align=right>",
        "<TR><TD><TABLE width=\"100%\"><TR><TD style=\"border: 1px solid black\"><TABLE width=\"100%\" border=0>",
        "<TR><TD><B>10/03/2026 08:30:00</B></TD></TR>",
        "<TR><TD><B>NOTE CODE: </B>GEN</TD></TR>",
        "<TR><TD>Call &lt;first&gt;</TD></TR>",
        "</TABLE></TD></TR></TABLE></TD></TR>",
        "<BR>",
        "<TR><TD><TABLE width=\"100%\"><TR><TD style=\"border: 1px solid black\"><TABLE width=\"100%\" border=0>",
        "<TR><TD><B>10/03/2026 08:45:00</B></TD></TR>",
        "<TR><TD>Left at door<BR></TD></TR>",
        "</TABLE></TD></TR></TABLE></TD></TR>",
        "</TABLE>",
        "</BODY></HTML>",
    };
    // Fatal, so that the loop cannot index past the shorter list; the whole page is printed
    // because a count alone would not show which line is extra or absent.
    ASSERT_EQ(lines.size(), expected.size()) << lines.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

TEST_F(DriverModsPageTest, PageVariantsOfTimesAndStays)
{
    // Departure from leavepu; pick-up time from the pick-up; BOOKED FOR when
    // it differs in more than case; ETD; a drop with only its arrival.
    const auto d = Parse(
        "<qiv><booking book=\"9\" arrivepu=\"20260310090000\" leavepu=\"20260310090100\" btime=\"20260310080000\""
        " fortime=\"20260311080000\" etatime=\"20260310110000\">"
        "<puaddress suburb=\"A\" ptime=\"20260310090500\"/>"
        "<stopaddress suburb=\"B\" arrivedrp=\"20260310100000\"/></booking></qiv>");
    // Joined into one string because this test looks for fragments anywhere in the page, not at
    // fixed positions.
    const QString page = BuildDriverModJobPage(d.document_element().first_child(), QString()).join(QLatin1Char('\n'));
    // leavepu gives the departure, 09:01, while PICKED UP still shows the pick-up's own ptime,
    // 09:05, so the two may differ. fortime lies one day after btime and prints with its weekday,
    // 11 March 2026 being a Wednesday. The drop has no departure time, so its line ends after the
    // arrival with no stay.
    for (const char *part : {"<TR valign=\"top\"><TD><B>Arrived: </B>09:00  <B>Departed: </B>09:01  (1 min)</TD></TR>",
                             "<TR valign=bottom><TD><B>PICKED UP: </B>09:05 am</TD></TR>",
                             "<B>BOOKED FOR:</B></TD><TD>08:00 am  Wed</TD>",
                             "<B>ETD:</B></TD><TD>11:00 am</TD>",
                             "<TR><TD><B>Arrived: </B>10:00</TD></TR>"})
        EXPECT_TRUE(page.contains(QLatin1String(part))) << part << "\n" << page.toStdString();
    // Neither label may appear without its data: this booking has no note and no atime.
    EXPECT_FALSE(page.contains(QLatin1String("NOTE CODE")));
    EXPECT_FALSE(page.contains(QLatin1String("ALLOCATED")));
    // An attacker's reply texts stay text.
    const auto evil = Parse("<qiv><booking book=\"9\" cust=\"&lt;script&gt;x()&lt;/script&gt;\" ref1=\"&quot;'\">"
                            "<puaddress suburb=\"&lt;img src=x&gt;\">&lt;b&gt;</puaddress></booking></qiv>");
    // The XML parser turns the entities back into real angle brackets and quotes, so the builder
    // receives live markup and has to escape it again.
    const QString e = BuildDriverModJobPage(evil.document_element().first_child(), QString()).join(QLatin1Char('\n'));
    EXPECT_FALSE(e.contains(QLatin1String("<script")));
    EXPECT_FALSE(e.contains(QLatin1String("<img")));
    // The search is case-sensitive and the page writes its own bold tags as <B>, so a lower-case
    // one could only have come from the reply.
    EXPECT_FALSE(e.contains(QLatin1String("<b>")));
    EXPECT_TRUE(e.contains(QLatin1String("&lt;script&gt;x()&lt;/script&gt;")));
    // Either numeric spelling of the apostrophe is accepted, since both mean the same character in
    // HTML.
    EXPECT_TRUE(e.contains(QLatin1String("&quot;&#39;")) || e.contains(QLatin1String("&quot;&#x27;")));
}

TEST(DriverModsRules, SignatureBlockNamesTheSignerTwice)
{
    EXPECT_EQ(DriverModSignatureBlock(QStringLiteral("Kim & Co"), QStringLiteral("/tmp/x/modsig7.gif")),
              QStringLiteral("<font size=\"3\"><B>Authorised By: </B>Kim &amp; Co\nKim &amp; Co\n</font><BR>\n"
                             "<IMG src=\"file:///tmp/x/modsig7.gif\"/><BR><HR size=1 width=\"100%\">"));
    // A name of only blanks is written once after the label, and the second line with the name is
    // left out.
    EXPECT_EQ(DriverModSignatureBlock(QStringLiteral(" "), QStringLiteral("/f.gif")),
              QStringLiteral("<font size=\"3\"><B>Authorised By: </B> \n</font><BR>\n"
                             "<IMG src=\"file:///f.gif\"/><BR><HR size=1 width=\"100%\">"));
}

// Follows the same two rows through the report's cell texts, the composed page, the CSV and the
// plain text. The second row is almost unset, to show what defaults print.
TEST_F(DriverModsPageTest, PrintedListHasEveryRowInListOrder)
{
    TDrivMods a;
    a.id = 13600;
    a.doc = 1015;
    a.docday = EncodeDate(2026, 3, 9);
    a.drno = 12;
    a.clno = QStringLiteral("BLUE");
    a.froms = QStringLiteral("Mascot");
    a.tos = QStringLiteral("Ryde");
    a.serv = QStringLiteral("HR");
    a.stamp = EncodeDateTime(2026, 3, 8, 7, 5);
    a.kind = 8;
    a.value = QStringLiteral("45");
    a.desc = QStringLiteral("long, job");
    TDrivMods b;
    b.id = 3;
    b.kind = 42;
    // The created column puts the time first and has no year: 8 March 07:05 becomes "07:05 08/03".
    // Kind 8 takes the report wording, "Job Time".
    EXPECT_EQ(TFQRDriverMods::RowTexts(a), (QStringList{"1015", "09/03/26", "12", "BLUE", "Mascot", "Ryde", "HR",
                                                        "07:05 08/03", "Job Time", "13600", "45", "long, job"}));
    // The preference is read each time the texts are made, so switching it swaps day and month at
    // once in both date columns. It is switched back below because the CSV is expected day first.
    UsaSettings = true;
    EXPECT_EQ(TFQRDriverMods::RowTexts(a).at(1), QStringLiteral("03/09/26"));
    EXPECT_EQ(TFQRDriverMods::RowTexts(a).at(7), QStringLiteral("07:05 03/08"));
    UsaSettings = false;

    const TFQRDriverMods report({a, b});
    const TReportDocument doc = report.Compose();
    ASSERT_EQ(doc.pages.size(), 1u);
    const QString text = doc.Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Driver Modifications\n")));
    EXPECT_TRUE(text.contains(TFQRDriverMods::Headings().join(QLatin1Char('\n'))));
    // Each row gets one Detail band, so the number of bands is the number of rows printed.
    EXPECT_EQ(doc.Places(QStringLiteral("Detail")).size(), 2u);
    // Looks for the second row's id, 3, at the start of a line of the page text; it must come
    // after the first row's 13600, as the report keeps the order it was given.
    EXPECT_LT(text.indexOf(QLatin1String("13600")), text.lastIndexOf(QLatin1String("\n3")));
    // Page sizes are in millimetres; 210 is the width of upright A4.
    EXPECT_NEAR(doc.pages[0].size.width(), 210, 0.01);
    // Fields with a space or a comma are quoted, plain ones are not, and lines end in CR LF. In
    // the second row unset numbers print as 0, while the unset dates and the unknown kind 42 leave
    // their fields empty, so the commas still line up with the headings.
    EXPECT_EQ(QString::fromUtf8(report.Csv()),
              QStringLiteral("\"Job No\",Date,Driver,CustCode,From,To,Serv,Created,Modification,\"Conf ID\",Value,Description\r\n"
                             "1015,09/03/26,12,BLUE,Mascot,Ryde,HR,\"07:05 08/03\",\"Job Time\",13600,45,\"long, job\"\r\n"
                             "0,,0,,,,,,,3,,\r\n"));
    EXPECT_TRUE(report.PlainText().contains(QStringLiteral("1015\t09/03/26\t12")));

    // Empty: title and headings, no rows.
    const TReportDocument empty = TFQRDriverMods({}).Compose();
    // An empty list still composes one page instead of none.
    ASSERT_EQ(empty.pages.size(), 1u);
    EXPECT_TRUE(empty.Text().contains(QStringLiteral("Conf ID")));
    EXPECT_TRUE(empty.Places(QStringLiteral("Detail")).empty());
}

// Checks the page geometry: wrapped texts stay inside their columns and the second row is pushed
// down by the tallest text of the first.
TEST(DriverModsRules, APrintedRowShowsItsWholeTextsAndTheNextRowStartsBelowThem)
{
    // A driver's description is a sentence and suburbs can be long: each
    // text goes on within its column, on more lines, none cut at the edge.
    TDrivMods a;
    a.id = 13600;
    a.doc = 1012;
    a.drno = 12;
    a.kind = 0;
    a.value = QStringLiteral("25");
    a.froms = QStringLiteral("Dandenong South");
    a.tos = QStringLiteral("Port Melbourne");
    a.desc = QStringLiteral("Extra 25 kg on the second pallet, Supercalifragilisticexpialidocious");
    TDrivMods b;
    b.id = 13607;
    b.doc = 1013;
    b.desc = QStringLiteral("Waited");
    const TReportDocument doc = TFQRDriverMods({a, b}).Compose();
    ASSERT_EQ(doc.pages.size(), 1u);
    QStringList description;
    double firstRowBottom = 0;
    // 1e9 means that the second row has not been met yet. The loop below relies on it to tell
    // which row an item belongs to.
    double secondRowTop = 1e9;
    // Items are expected in row order with the job number first, so everything before "1013"
    // belongs to the first row.
    for (const TReportItem &item : doc.pages[0].items) {
        // Row texts are the regular 7 point ones; this filter leaves out the title, the headings
        // and items that are not text.
        if (item.kind != TReportItemKind::Text || item.font.points != 7 || item.font.bold)
            continue;
        EXPECT_LE(TextWidthMm(item.font, item.text), item.mm.width() + 0.01) << item.text.toStdString();
        // The printable area is 190 mm wide and starts 10 mm in, so no text may end beyond 200 mm,
        // with 0.01 allowed for rounding.
        EXPECT_LE(item.mm.right(), 190.01 + 10) << item.text.toStdString();
        if (item.text == QLatin1String("1013"))
            secondRowTop = item.mm.top();
        else if (secondRowTop == 1e9) {
            // A row is as deep as its deepest text, so the largest bottom edge is kept, not that
            // of the last item.
            firstRowBottom = std::max(firstRowBottom, item.mm.bottom());
            // The description column starts 173 mm into the printable area, 183 mm from the
            // paper's edge. Its pieces are gathered in order, one for each printed line.
            if (std::abs(item.mm.left() - (10 + 173)) < 0.01)
                description << item.text;
        }
    }
    EXPECT_GT(description.size(), 1);
    // Spaces are removed from both sides because a break may replace a space or fall inside the
    // over-long word, where the join adds one that was never there. What remains must match
    // exactly, so no letter is lost, repeated or moved.
    EXPECT_EQ(description.join(QLatin1Char(' ')).remove(QLatin1Char(' ')), QString(a.desc).remove(QLatin1Char(' ')));
    EXPECT_GE(secondRowTop, firstRowBottom);
}

// Runs without the fixture and expects dates day first, 11 December as 11/12/26, so it needs
// UsaSettings to be false on entry.
TEST(DriverModsRules, ExportsTheRowsAsCsvOrPlainTextByTheFileName)
{
    TDrivMods a;
    a.id = 16410;
    a.doc = 1862;
    a.docday = EncodeDate(2026, 12, 11);
    a.drno = 3;
    a.clno = QStringLiteral("ACME");
    a.froms = QStringLiteral("Port Melbourne");
    a.tos = QStringLiteral("Dandenong");
    a.serv = QStringLiteral("VAN");
    a.stamp = EncodeDateTime(2026, 12, 11, 14, 30);
    a.kind = 6;
    a.value = QStringLiteral("20");
    a.desc = QStringLiteral("Waited \"20\" mins");
    TDrivMods b;
    b.id = 16411;
    b.doc = 1863;
    b.drno = 5;
    b.kind = 15;
    const std::vector<TDrivMods> rows{a, b};
    const QString headings = QStringLiteral(
        "Job No\tDate\tDriver\tCustCode\tFrom\tTo\tServ\tCreated\tModification\tConf ID\tValue\tDescription\r\n");
    // An empty `content` means "the same as the first file", so mods.csv has to stay first. The
    // description with quotes tells the formats apart: CSV wraps it and doubles the inner quotes,
    // the tabbed text leaves it as typed. Kind 15 has no wording and leaves its column empty in
    // both.
    struct Case {
        const char *name;
        QString content;
    } const cases[] = {
        {"mods.csv", QStringLiteral("\"Job No\",Date,Driver,CustCode,From,To,Serv,Created,Modification,\"Conf ID\",Value,"
                                    "Description\r\n"
                                    "1862,11/12/26,3,ACME,\"Port Melbourne\",Dandenong,VAN,\"14:30 11/12\",\"Waiting Time\","
                                    "16410,20,\"Waited \"\"20\"\" mins\"\r\n"
                                    "1863,,5,,,,,,,16411,,\r\n")},
        {"MODS.CSV", QString()}, // the same CSV: the extension in any case
        {"mods.txt", headings + QStringLiteral("1862\t11/12/26\t3\tACME\tPort Melbourne\tDandenong\tVAN\t14:30 11/12\t"
                                               "Waiting Time\t16410\t20\tWaited \"20\" mins\r\n"
                                               "1863\t\t5\t\t\t\t\t\t\t16411\t\t\r\n")},
    };
    QTemporaryDir dir;
    QString csv;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        QString error;
        ASSERT_TRUE(SaveDriverMods(rows, path, &error)) << error.toStdString();
        // Opened without text mode so that the CR LF line ends reach the comparison unchanged on
        // every platform.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString got = QString::fromUtf8(f.readAll());
        // Only the first pass fills this, which makes the CSV case the reference for MODS.CSV.
        if (csv.isEmpty())
            csv = got;
        EXPECT_EQ(got, c.content.isEmpty() ? csv : c.content);
    }
    // The empty list: the headings alone.
    ASSERT_TRUE(SaveDriverMods({}, dir.filePath(QStringLiteral("empty.txt"))));
    QFile empty(dir.filePath(QStringLiteral("empty.txt")));
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(empty.readAll()), headings);
    // A file that cannot be written names itself.
    QString error;
    // The folder "missing" does not exist and saving does not create it, so the write fails; the
    // message must carry the full path.
    EXPECT_FALSE(SaveDriverMods(rows, dir.filePath(QStringLiteral("missing/mods.csv")), &error));
    EXPECT_TRUE(error.contains(dir.filePath(QStringLiteral("missing/mods.csv")))) << error.toStdString();
}
