// The manifest SMS rules without a window: placeholder expansion, the send
// time within the SMS hours, the request form, the template list order and
// file form, and the export sheet read back by the sheet reader.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "model/TListJob.h"
#include "platform/SheetWriter.h"
#include "platform/XlsxRead.h"
#include "screens/manifest/ManifestSMSRules.h"
#include "screens/manifest/ManifestSMSTemplates.h"

#include "RawXml.h"
#include "screens/messaging/SmsMessage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test starts from one filled-in job and hands it, or a small table of variations on it,
// straight to the rule functions. The results also depend on global settings, which the tests set
// themselves. TearDown puts the reference, restriction and window defaults back, while the
// operator and login names are reset at the end of the tests that change them. Requests and
// template files are built as XML in memory and checked attribute by attribute, order included;
// the export sheet goes through a real temporary file.
class ManifestSmsRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        job.book = 1720;
        job.bday = 1261225;
        job.tosub = QStringLiteral("Fitzroy");
        job.fromsub = QStringLiteral("Dandenong");
        job.fname = QStringLiteral("Acme Engineering");
        job.tname = QStringLiteral("Bluegum Florists");
        job.cref1 = QStringLiteral("PO-1");
        job.cref2 = QStringLiteral("R2");
        job.cref4 = QStringLiteral("TRK9");
        job.caller = QStringLiteral("Mary");
        // A day below ten tells the two date forms apart: {DATE} is expected as 5/12/2026 and
        // {DATE2} as 05/12.
        job.time = EncodeDateTime(2026, 12, 5, 9, 30);
        job.brand = QStringLiteral("BrandX");
        // The blanks around the link are deliberate: {TRACKING} must expand to the link without
        // them.
        job.url = QStringLiteral("  https://t.example/1720 ");
        job.sms = QStringLiteral("0412000720");
    }
    // Runs after a failed assertion too, so a flag changed inside a case table cannot leak into
    // the next test.
    void TearDown() override
    {
        Ref4IsTracking = false;
        PrefManRestrictSMSTime = false;
        UsaSettings = false;
        // Hours times 100 plus minutes. A job whose own window is zero falls back on these, so 900
        // and 1700 become "9:00am-5:00pm" in the window test.
        PrefManifestDefaultStart = 900;
        PrefManifestDefaultFinish = 1700;
    }
    TListJob job;
};

TEST_F(ManifestSmsRules, PlaceholdersExpandForDeliveriesAndPickups)
{
    struct Case {
        const char *text;
        bool pickup;
        bool ref4Tracking;
        const char *expected;
    };
    // The last row shows the limits of matching: names are case-sensitive, and an unknown name or
    // a missing closing brace leaves the text as typed instead of blanking it.
    const Case cases[] = {
        {"{JOBNO} {JOBNO}", false, false, "1720 1720"},
        {"{SUBURB}/{PUADDRESS1}", false, false, "Fitzroy/Acme Engineering"},
        {"{SUBURB}/{PUADDRESS1}", true, false, "Dandenong/Bluegum Florists"},
        {"{REFERENCE1} {REFERENCE2}", false, false, "PO-1 R2"},
        {"{REFERENCE4} {TRACKINGNO}", false, false, "TRK9 {TRACKINGNO}"},
        {"{REFERENCE4} {TRACKINGNO}", false, true, "{REFERENCE4} TRK9"},
        {"{DATE} {DATE2}", false, false, "5/12/2026 05/12"},
        {"{CALLER} {PICKUP/DEL}", false, false, "Mary del"},
        {"{PICKUP/DEL}", true, false, "pick up"},
        {"{BRAND}|{TRACKING}|", false, false, "BrandX|https://t.example/1720|"},
        {"{jobno} {UNKNOWN} {JOBNO", false, false, "{jobno} {UNKNOWN} {JOBNO"},
    };
    for (const Case &c : cases) {
        // Only the y differs, so it alone makes the job a pickup. That swaps tosub for fromsub and
        // fname for tname, and turns "del" into "pick up".
        job.bflags = c.pickup ? QStringLiteral("cy") : QStringLiteral("c");
        // The fourth reference answers to one placeholder at a time. With the flag on,
        // {TRACKINGNO} gives TRK9 and {REFERENCE4} stays unexpanded; with it off, the reverse
        // holds.
        Ref4IsTracking = c.ref4Tracking;
        EXPECT_EQ(ExpandSMSTemplate(QString::fromLatin1(c.text), job), QString::fromLatin1(c.expected)) << c.text;
    }
}

TEST_F(ManifestSmsRules, WindowDefaultsAndHostileValues)
{
    struct Case {
        int dws, dwf;
        const char *expected;
    };
    // Each end of the window falls back by itself: 845 with a finish of 0 keeps 8:45am and takes
    // only the finish from the default.
    for (const Case &c : {Case{0, 0, "9:00am-5:00pm"}, Case{830, 1230, "8:30am-12:30pm"}, Case{845, 0, "8:45am-5:00pm"}}) {
        job.mandws = c.dws;
        job.mandwf = c.dwf;
        EXPECT_EQ(ExpandSMSTemplate(QStringLiteral("{WINDOW}"), job), QString::fromLatin1(c.expected));
    }
    // A caller whose name looks like a placeholder is copied as it stands.
    job.caller = QStringLiteral("{TRACKING}{JOBNO}");
    // Inserted values must not be scanned again. Replacing one placeholder after another over the
    // whole text would expand the braces that came from the caller's name.
    EXPECT_EQ(ExpandSMSTemplate(QStringLiteral("{CALLER}-{JOBNO}"), job), QStringLiteral("{TRACKING}{JOBNO}-1720"));
    EXPECT_EQ(ExpandSMSTemplate(QStringLiteral("at {TIMESTAMP}"), job), QStringLiteral("at ") + TimeStampText(Now()));
}

TEST_F(ManifestSmsRules, CountsTakeLineBreaksAsTwo)
{
    EXPECT_EQ(SmsLength(QString(160, QLatin1Char('a'))), 160);
    // The string holds 158 + 1 + 1 = 160 characters, but the line break counts as two, which makes
    // 161.
    EXPECT_EQ(SmsLength(QString(158, QLatin1Char('a')) + QLatin1Char('\n') + QLatin1Char('b')), 161);
}

TEST_F(ManifestSmsRules, SendTimeWithinTheSmsHours)
{
    PrefManSMSStart = EncodeTime(8, 0);
    PrefManSMSFinish = EncodeTime(18, 0);
    const TDateTime day = EncodeDate(2026, 12, 25);
    struct Case {
        bool restricted;
        int h, m;
        bool held;
        TDateTime at;
        bool red;
    };
    // Both ends of the hours belong to them: 8:00 and 18:00 go at once. Before the start a message
    // waits for 8:00 the same day, after the finish for 8:00 the next day. Without the restriction
    // nothing is held, yet 21:00 is still shown as outside the hours.
    const Case cases[] = {
        {true, 6, 15, true, day + EncodeTime(8, 0), true},
        {true, 8, 0, false, 0, false},
        {true, 12, 0, false, 0, false},
        {true, 18, 0, false, 0, false},
        {true, 19, 30, true, day + 1 + EncodeTime(8, 0), true},
        {false, 21, 0, false, 0, true},
    };
    for (const Case &c : cases) {
        PrefManRestrictSMSTime = c.restricted;
        const TDateTime now = day + EncodeTime(c.h, c.m);
        // Starting from 0 shows that the function sets the time in both outcomes: a message that
        // is not held gets `now`.
        TDateTime at = 0;
        EXPECT_EQ(ManifestSmsHeld(now, at), c.held) << c.h << ":" << c.m;
        // The times are floating-point day counts, so they are compared with a tolerance, here
        // under a tenth of a millisecond.
        EXPECT_NEAR(at, c.held ? c.at : now, 1e-9) << c.h << ":" << c.m;
        // The label is red by the time of day of `now` when the message goes at once.
        EXPECT_EQ(OutsideSmsHours(now), c.red) << c.h << ":" << c.m;
        if (c.held) {
            EXPECT_FALSE(OutsideSmsHours(at)) << "a held message goes at the start, in white";
        }
    }
    EXPECT_EQ(SmsSendTimeText(day + 1 + EncodeTime(8, 0), false), QStringLiteral("SMS will be sent at 26/12/2026 08:00"));
    EXPECT_EQ(SmsSendTimeText(0, true), QStringLiteral("SMS will be sent instantly"));
}

TEST_F(ManifestSmsRules, RequestFormInTheServersOrder)
{
    OperatorName = QStringLiteral(" sarah ");
    job.caller = QStringLiteral(" Mary ");
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    // Trimming differs by field. Reply address, caller and operator lose their outer blanks, while
    // text and subject keep theirs; the lone line feed in the text becomes a carriage return and
    // line feed.
    AppendManifestSms(root, job, {QStringLiteral("Hi {JOBNO}\nbye "), QStringLiteral(" a@b.c "), QStringLiteral(" S {JOBNO}")},
                      EncodeDateTime(2026, 12, 26, 8, 0));
    // A zero time means no earliest time, and the attribute is then left out rather than written
    // empty.
    AppendManifestSms(root, job, {QStringLiteral("x"), QString(), QString()}, 0);
    pugi::xml_node first = root.first_child();
    QStringList names;
    for (pugi::xml_attribute a : first.attributes())
        names << QString::fromLatin1(a.name());
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("phone,text,replyTo,subjectLine,book,bday,caller,optr,setcontacted,addnote,smstype,"
                             "earliesttime"));
    EXPECT_STREQ(first.attribute("text").value(), "Hi 1720\r\nbye ");
    EXPECT_STREQ(first.attribute("replyTo").value(), "a@b.c");
    EXPECT_STREQ(first.attribute("subjectLine").value(), " S 1720");
    EXPECT_STREQ(first.attribute("caller").value(), "Mary");
    EXPECT_STREQ(first.attribute("optr").value(), "sarah");
    EXPECT_STREQ(first.attribute("smstype").value(), "manifest");
    EXPECT_STREQ(first.attribute("earliesttime").value(), "261220260800");
    EXPECT_FALSE(first.next_sibling().attribute("earliesttime"));
    OperatorName = QStringLiteral("auto");
}

TEST_F(ManifestSmsRules, TemplatesSortTrimAndDefault)
{
    TTemplateList list;
    auto make = [](const char *title) {
        ttemplate t;
        t.Title = QString::fromLatin1(title);
        return t;
    };
    InsertSmsTemplate(list, make("Alpha"));
    InsertSmsTemplate(list, make("Beta"));
    // The return value is the index at which the template was placed.
    EXPECT_EQ(InsertSmsTemplate(list, make("Zeta")), 2);
    // Sorting ignores case. By character code the lower-case "aardvark" would come after "Zeta"
    // instead of first.
    EXPECT_EQ(InsertSmsTemplate(list, make("aardvark")), 0);
    EXPECT_EQ(InsertSmsTemplate(list, make("beta")), 3) << "a duplicate title goes after its equals";

    ttemplate t = make("  Gamma ");
    // Outer line breaks and blanks are expected to go, while the break between the two lines
    // stays.
    t.Text = QStringLiteral("\r\n\r\nLine one\r\nLine two\r\n ");
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    WriteSmsTemplates(root, {t});
    // An element of another name between the templates must be skipped, so two templates are read
    // back and not three.
    root.append_child("other");
    // With only a title present, the creator and creation date must come back as "n/a".
    pugi::xml_node old = root.append_child("template");
    old.append_attribute("title") = "Old";
    const TTemplateList back = ReadSmsTemplates(root);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].Title, QStringLiteral("Gamma"));
    EXPECT_EQ(back[0].Text, QStringLiteral("Line one\r\nLine two"));
    EXPECT_EQ(back[1].createdby, QStringLiteral("n/a"));
    EXPECT_EQ(back[1].created, QStringLiteral("n/a"));
    QStringList names;
    for (pugi::xml_attribute a : root.first_child().attributes())
        names << QString::fromLatin1(a.name());
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("replyTo,subjectLine,text,title,createdBy,created"));

    // What was read and not changed is written as read, blanks and all.
    pugi::xml_document file;
    ASSERT_TRUE(file.load_string(R"(<qiv><template replyTo=" desk@example" subjectLine="Late " text=" On its way" )"
                                 R"(title=" Gamma" createdBy="tom " created=" 25122026"/></qiv>)"));
    pugi::xml_document again;
    pugi::xml_node written = again.append_child("qiv");
    WriteSmsTemplates(written, ReadSmsTemplates(file.document_element()));
    // Compares the raw XML, so a changed blank or attribute order fails here, although the first
    // round trip gave back a trimmed title.
    EXPECT_EQ(RawXml(written), RawXml(file.document_element()));

    // The stamp runs day, month, year, hour, minute: 25 12 2026 08 15.
    EXPECT_EQ(SmsTemplatesBackupName(EncodeDateTime(2026, 12, 25, 8, 15)),
              QStringLiteral("despatchSMSTemplates.251220260815.xml"));
    // The login name wins when there is one; the operator name is the fallback.
    LoginUserName.clear();
    OperatorName = QStringLiteral("sarah");
    EXPECT_EQ(SmsTemplateAuthor(), QStringLiteral("sarah"));
    LoginUserName = QStringLiteral("Sarah.Jones");
    EXPECT_EQ(SmsTemplateAuthor(), QStringLiteral("Sarah.Jones"));
    LoginUserName.clear();
    OperatorName = QStringLiteral("auto");
}

TEST_F(ManifestSmsRules, ExportSheetReadsBack)
{
    ttemplate t;
    t.Title = QStringLiteral("Arrival");
    t.replyTo = QStringLiteral("ops@example.com");
    t.subjectLine = QStringLiteral("Job {JOBNO}");
    t.Text = QStringLiteral("Due {WINDOW}\r\nThanks");
    t.created = QStringLiteral("01/12/2026 08:00");
    t.createdby = QStringLiteral("admin");
    TSheetWriter sheet;
    FillSmsTemplatesSheet(sheet, {t});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    ASSERT_TRUE(sheet.Save(path));
    // Save and read are separate code, so this checks a real workbook and not just the writer's
    // own memory.
    const TXlsxContent c = ReadXlsx(path);
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(c.Cell(QStringLiteral("A1")), QStringLiteral("Template Name"));
    EXPECT_EQ(c.Cell(QStringLiteral("F1")), QStringLiteral("Created by"));
    EXPECT_TRUE(c.Bold(QStringLiteral("D1")));
    EXPECT_FALSE(c.Bold(QStringLiteral("E1")));
    EXPECT_EQ(c.Cell(QStringLiteral("A2")), QStringLiteral("Arrival"));
    EXPECT_EQ(c.Cell(QStringLiteral("C2")), QStringLiteral("Job {JOBNO}"));
    // Only the start is compared, which leaves open how the line break comes back from the cell.
    EXPECT_TRUE(c.Cell(QStringLiteral("D2")).startsWith(QStringLiteral("Due {WINDOW}")));
    EXPECT_EQ(c.Cell(QStringLiteral("F2")), QStringLiteral("admin"));
}

} // namespace
